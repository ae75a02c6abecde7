#include "python/parse_data_validation.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "python/binding.hpp"
#include "python/dict_reader.hpp"

namespace brisk::python {

namespace {

// An int or an object with __index__ that fits a signed 64-bit integer.
bool convert_signed(PyObject* value, int64_t& out) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (!index) return false;
    long long number = PyLong_AsLongLong(index.get());
    if (number == -1 && PyErr_Occurred()) return false;
    out = number;
    return true;
}

// A sequence other than `str` whose items are all `str`.
bool convert_items(PyObject* value, std::vector<std::string>& out) {
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.resize(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i)
        if (!convert_text(PyList_GET_ITEM(items.get(), i), out[static_cast<size_t>(i)]))
            return false;
    return true;
}

// Reads the bounds of a numeric kind: "min", then "max".
template <class Kind, class Convert>
bool read_bounds(DictReader& reader, Convert convert, ValidationKind& kind) {
    Kind bounds;
    if (!reader.required("min", convert, bounds.min) ||
        !reader.required("max", convert, bounds.max))
        return false;
    kind = bounds;
    return true;
}

// Reads the keys of `type` itself; false stops the reading as DictReader does.
bool read_kind(DictReader& reader, std::string_view type, ValidationKind& kind) {
    if (type == "list") {
        ListValidation list;
        if (!reader.required("items", convert_items, list.items)) return false;
        kind = std::move(list);
        return true;
    }
    if (type == "whole_number")
        return read_bounds<WholeNumberValidation>(reader, convert_signed, kind);
    if (type == "decimal") return read_bounds<DecimalValidation>(reader, convert_real, kind);
    if (type == "text_length")
        return read_bounds<TextLengthValidation>(reader, convert_count, kind);
    return false;  // an unknown type rejects the dict
}

}  // namespace

bool parse_data_validation(PyObject* dict, std::optional<DataValidationRule>& out) {
    out.reset();
    DictReader reader(dict);
    DataValidationRule rule;
    std::string type;
    bool show_dropdown = true;
    bool read = reader.required("start_row", convert_count, rule.first_row) &&
                reader.required("start_col", convert_count, rule.first_col) &&
                reader.required("end_row", convert_count, rule.last_row) &&
                reader.required("end_col", convert_count, rule.last_col) &&
                reader.required("type", convert_text, type) &&
                read_kind(reader, type, rule.kind) &&
                reader.optional("show_dropdown", convert_flag, show_dropdown) &&
                reader.optional("error_title", convert_text, rule.error_title) &&
                reader.optional("error_message", convert_text, rule.error_message);
    if (!read) return !reader.failed();
    if (auto* list = std::get_if<ListValidation>(&rule.kind)) list->show_dropdown = show_dropdown;
    out = std::move(rule);
    return true;
}

}  // namespace brisk::python
