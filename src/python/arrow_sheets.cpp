/*
 * Reads a list of sheet dicts into plain sheets. It first scans every dict for a "data" object
 * that more than one dict shares, then reads the dicts in order: the name by the chosen rule, the
 * Arrow data (told whether it is shared), and the dict's options, which are checked in strict mode
 * and have timestamp zones applied. Each sheet is appended before it is read, so on failure the
 * last sheet in `out` may be partly filled.
 */
#include "python/arrow_sheets.hpp"

#include <memory>
#include <string>
#include <unordered_set>

#include "python/arrow_input.hpp"
#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/options.hpp"
#include "python/strict_checks.hpp"
#include "python/time_zones.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

namespace {

// With ByPosition, a "name" that is absent or not a str falls back to "Sheet" plus the 1-based
// position (the third dict gives "Sheet3"), and the result is whatever reader.reading() reports
// after the lookup.
bool read_name(OptionReader& reader, size_t position, SheetNameRule rule, std::string& name) {
    if (rule == SheetNameRule::Required) return reader.required("name", convert_text, name);
    PyRef value = reader.find("name");
    if (value && PyUnicode_Check(value.get())) return convert_text(value.get(), name);
    name = "Sheet" + std::to_string(position);
    return reader.reading();
}

// "data" is looked up before the name, and imported after it.
bool read_sheet(PyObject* dict, size_t position, SheetNameRule name_rule,
                const std::unordered_set<PyObject*>& shared_data, package::Sheet& sheet) {
    OptionReader reader(dict, "sheet dict");
    PyRef data = reader.find_required("data");
    if (!data || !read_name(reader, position, name_rule, sheet.name)) return false;
    std::unique_ptr<xml::ArrowSheetColumns> columns =
        read_arrow_sheet_data(data.get(), shared_data.count(data.get()) > 0);
    if (!columns || !read_sheet_dict_options(dict, sheet.options) ||
        !check_strict_sheet(sheet.options, *columns) ||
        !apply_timestamp_zone(sheet.options, *columns)) {
        return false;
    }
    // The columns go into the sheet only after every check has passed.
    sheet.data = std::move(columns);
    return true;
}

// The objects that are the data of more than one sheet (looked up without running code).
std::unordered_set<PyObject*> data_of_several_sheets(const std::vector<PyRef>& dicts) {
    // A second successful lookup of the same object marks it as repeated. Entries that are not
    // dicts are skipped here.
    std::unordered_set<PyObject*> seen, repeated;
    for (const PyRef& dict : dicts) {
        if (!PyDict_Check(dict.get())) continue;
        PyObject* data = PyDict_GetItemString(dict.get(), "data");
        if (data && !seen.insert(data).second) repeated.insert(data);
    }
    return repeated;
}

}  // namespace

bool read_arrow_sheets(const std::vector<PyRef>& dicts, SheetNameRule name_rule,
                       std::vector<package::Sheet>& out) {
    out.reserve(dicts.size());
    const std::unordered_set<PyObject*> shared_data = data_of_several_sheets(dicts);
    for (size_t i = 0; i < dicts.size(); ++i) {
        out.emplace_back();
        // Positions count from 1, so the default names start at "Sheet1".
        if (!read_sheet(dicts[i].get(), i + 1, name_rule, shared_data, out.back())) return false;
    }
    return true;
}

}  // namespace brisk::python
