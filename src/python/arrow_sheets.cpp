#include "python/arrow_sheets.hpp"

#include <memory>
#include <string>

#include "python/arrow_input.hpp"
#include "python/binding.hpp"
#include "python/dict_lookup.hpp"
#include "python/options.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

namespace {

bool read_name(PyObject* dict, size_t position, SheetDictForm form, std::string& name) {
    PyRef value;
    if (!lookup_key(dict, "name", value)) return false;
    if (form == SheetDictForm::Full) {
        if (!value) {
            raise_missing_key("name");
            return false;
        }
        return convert_text(value.get(), name);
    }
    // The reduced form falls back to the sheet's position for a missing or non-text name.
    if (value && PyUnicode_Check(value.get())) return convert_text(value.get(), name);
    name = "Sheet" + std::to_string(position);
    return true;
}

bool lookup_data(PyObject* dict, PyRef& data) {
    if (!lookup_key(dict, "data", data)) return false;
    if (!data) {
        raise_missing_key("data");
        return false;
    }
    return true;
}

bool read_sheet(PyObject* dict, size_t position, SheetDictForm form, package::Sheet& sheet) {
    PyRef data;
    arrow::BatchList batches;
    if (form == SheetDictForm::Full) {
        if (!lookup_data(dict, data) || !read_name(dict, position, form, sheet.name) ||
            !read_arrow_batches(data.get(), batches))
            return false;
        sheet.data = std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
        return read_sheet_dict_options(dict, sheet.options);
    }
    if (!read_name(dict, position, form, sheet.name) || !lookup_data(dict, data) ||
        !read_arrow_batches(data.get(), batches))
        return false;
    sheet.data = std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
    return read_reduced_sheet_dict_options(dict, sheet.options);
}

}  // namespace

bool read_arrow_sheets(const std::vector<PyRef>& dicts, SheetDictForm form,
                       std::vector<package::Sheet>& out) {
    out.reserve(dicts.size());
    for (size_t i = 0; i < dicts.size(); ++i) {
        out.emplace_back();
        if (!read_sheet(dicts[i].get(), i + 1, form, out.back())) return false;
    }
    return true;
}

}  // namespace brisk::python
