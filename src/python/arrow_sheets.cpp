#include "python/arrow_sheets.hpp"

#include <string>

#include "python/arrow_input.hpp"
#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/options.hpp"

namespace brisk::python {

namespace {

bool read_name(OptionReader& reader, size_t position, SheetDictForm form, std::string& name) {
    if (form == SheetDictForm::Full) return reader.required("name", convert_text, name);
    // The reduced form falls back to the sheet's position for a missing or non-text name.
    PyRef value = reader.find("name");
    if (value && PyUnicode_Check(value.get())) return convert_text(value.get(), name);
    name = "Sheet" + std::to_string(position);
    return reader.reading();
}

bool read_sheet(PyObject* dict, size_t position, SheetDictForm form, package::ArrowSheet& sheet) {
    OptionReader reader(dict);
    if (form == SheetDictForm::Full) {
        // The full form looks "data" up before the name, and imports it after.
        PyRef data = reader.find_required("data");
        return data && read_name(reader, position, form, sheet.name) &&
               read_arrow_batches(data.get(), sheet.batches) &&
               read_sheet_dict_options(dict, sheet.options);
    }
    if (!read_name(reader, position, form, sheet.name)) return false;
    PyRef data = reader.find_required("data");
    return data && read_arrow_batches(data.get(), sheet.batches) &&
           read_reduced_sheet_dict_options(dict, sheet.options);
}

}  // namespace

bool read_arrow_sheets(const std::vector<PyRef>& dicts, SheetDictForm form,
                       std::vector<package::ArrowSheet>& out) {
    out.reserve(dicts.size());
    for (size_t i = 0; i < dicts.size(); ++i) {
        out.emplace_back();
        if (!read_sheet(dicts[i].get(), i + 1, form, out.back())) return false;
    }
    return true;
}

}  // namespace brisk::python
