/*
 * Reads one data validation dict in order: the cell range, the type, the keys of that type, then
 * the optional dropdown flag and error texts. Each read runs only after the ones before it
 * succeeded. The dropdown flag lands in the rule only for a list, and only when every read passed.
 * finish then decides whether `out` gets the rule.
 */
#include "python/parse_data_validation.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "python/binding.hpp"
#include "python/option_reader.hpp"

namespace brisk::python {

namespace {

// A sequence other than `str` whose items are all `str`.
bool convert_items(PyObject* value, std::vector<std::string>& out) {
    // convert_sequence yields a list, so the items are read by index. A non-str item stops the
    // loop at once and leaves `out` partly filled behind the false.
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
bool read_bounds(OptionReader& reader, Convert convert, ValidationKind& kind) {
    // A missing "min" stops the reading before "max" is looked up. whole_number reads both bounds
    // as int64, decimal as reals and text_length as unsigned counts.
    Kind bounds;
    if (!reader.required("min", convert, bounds.min) ||
        !reader.required("max", convert, bounds.max))
        return false;
    kind = bounds;
    return true;
}

// Reads the keys of `type` itself.
bool read_kind(OptionReader& reader, std::string_view type, ValidationKind& kind) {
    if (type == "list") {
        ListValidation list;
        if (!reader.required("items", convert_items, list.items)) return false;
        kind = std::move(list);
        return true;
    }
    if (type == "whole_number")
        return read_bounds<WholeNumberValidation>(reader, convert_integer<int64_t>, kind);
    if (type == "decimal") return read_bounds<DecimalValidation>(reader, convert_real, kind);
    if (type == "text_length")
        return read_bounds<TextLengthValidation>(reader, convert_count, kind);
    return reader.reject();  // an unknown type
}

}  // namespace

bool parse_data_validation(PyObject* dict, std::optional<DataValidationRule>& out) {
    OptionReader reader(dict, "data validation");
    DataValidationRule rule;
    std::string type;
    // Stays true unless the dict gives the flag. For kinds other than list the flag is still
    // type-checked, but it is not stored.
    bool show_dropdown = true;
    if (reader.required("start_row", convert_count, rule.first_row) &&
        reader.required("start_col", convert_count, rule.first_col) &&
        reader.required("end_row", convert_count, rule.last_row) &&
        reader.required("end_col", convert_count, rule.last_col) &&
        reader.required("type", convert_text, type) && read_kind(reader, type, rule.kind) &&
        reader.strict("show_dropdown", convert_flag, show_dropdown) &&
        reader.strict("error_title", convert_text, rule.error_title) &&
        reader.strict("error_message", convert_text, rule.error_message)) {
        if (auto* list = std::get_if<ListValidation>(&rule.kind))
            list->show_dropdown = show_dropdown;
    }
    return reader.finish(rule, out);
}

}  // namespace brisk::python
