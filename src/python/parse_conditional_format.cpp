/*
 * Reads one conditional format dict through an OptionReader in a fixed order: the cell range,
 * rule_type and priority, then the keys of that rule type, then an optional style. Each read runs
 * only when the ones before it succeeded, so the first missing or wrong key ends the reading.
 * finish alone then decides whether `out` receives the rule.
 */
#include "python/parse_conditional_format.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/parse_cell_style.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

// Maps the operator text to its enum. Any text not listed here, "greater_than" and an unknown word
// alike, gives GreaterThan; the rule is not rejected.
ConditionalOperator operator_from(std::string_view text) {
    if (text == "equal") return ConditionalOperator::Equal;
    if (text == "between") return ConditionalOperator::Between;
    if (text == "less_than") return ConditionalOperator::LessThan;
    if (text == "not_equal") return ConditionalOperator::NotEqual;
    if (text == "less_than_or_equal") return ConditionalOperator::LessThanOrEqual;
    if (text == "greater_than_or_equal") return ConditionalOperator::GreaterThanOrEqual;
    return ConditionalOperator::GreaterThan;
}

// The keys of the kind named by `rule_type`; false stops the reading (an unknown type too).
bool read_kind(OptionReader& reader, std::string_view rule_type, ConditionalKind& kind) {
    // Each branch fills a local value and stores it in `kind` only after all of its keys were
    // read, so a failed read leaves `kind` as it was.
    if (rule_type == "top10") {
        Top10Condition top;
        if (!reader.required("rank", convert_integer<uint32_t>, top.rank) ||
            !reader.strict("bottom", convert_flag, top.bottom))
            return false;
        kind = top;
        return true;
    }
    if (rule_type == "data_bar") {
        DataBarCondition bar;
        if (!reader.required("color", convert_color, bar.color) ||
            !reader.strict("show_value", convert_flag, bar.show_value))
            return false;
        kind = std::move(bar);
        return true;
    }
    if (rule_type == "cell_value") {
        CellValueCondition cell;
        std::string op;
        if (!reader.required("operator", convert_text, op) ||
            !reader.required("value", convert_text, cell.formula))
            return false;
        cell.op = operator_from(op);
        kind = std::move(cell);
        return true;
    }
    if (rule_type == "color_scale") {
        ColorScaleCondition scale;
        if (!reader.required("min_color", convert_color, scale.min_color) ||
            !reader.required("max_color", convert_color, scale.max_color) ||
            !reader.strict("mid_color", convert_color, scale.mid_color))
            return false;
        kind = std::move(scale);
        return true;
    }
    return reader.reject();
}

// A style dict; a value that is not a dict, or that the style reader refuses, rejects the rule.
bool convert_style(PyObject* value, Style& out) {
    std::optional<Style> style;
    // parse_style_dict is called only on a dict. A non-dict leaves `style` empty and ends in the
    // same false as a style the reader refuses.
    if (check_dict(value)) style = parse_style_dict(value);
    if (!style) return false;
    out = std::move(*style);
    return true;
}

}  // namespace

bool parse_conditional_format(PyObject* dict, std::optional<ConditionalFormatRule>& out) {
    OptionReader reader(dict, "conditional format");
    ConditionalFormatRule rule;
    // Without a style the rule applies a red font.
    rule.style.font = Font{};
    rule.style.font->color = Color::parse("FFFF0000");
    std::string rule_type;
    // The chain's result is unused, because the reader keeps the outcome for finish. The order
    // matters: read_kind needs `rule_type` already read. A given style replaces the whole default,
    // red font included.
    reader.required("start_row", convert_count, rule.first_row) &&
        reader.required("start_col", convert_count, rule.first_col) &&
        reader.required("end_row", convert_count, rule.last_row) &&
        reader.required("end_col", convert_count, rule.last_col) &&
        reader.required("rule_type", convert_text, rule_type) &&
        reader.strict("priority", convert_integer<uint32_t>, rule.priority) &&
        read_kind(reader, rule_type, rule.kind) &&
        reader.strict("style", convert_style, rule.style);
    return reader.finish(rule, out);
}

}  // namespace brisk::python
