#include "python/parse_conditional_format.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/binding.hpp"
#include "python/dict_lookup.hpp"
#include "python/parse_cell_style.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

// Turns a failed conversion into the entry's outcome: a wrong value drops the entry, any
// other Python failure ends the call.
EntryOutcome conversion_outcome() {
    if (!conversion_failed()) return EntryOutcome::Failed;
    PyErr_Clear();
    return EntryOutcome::Rejected;
}

bool convert_uint32(PyObject* value, uint32_t& out) {
    uint64_t number = 0;
    if (!convert_count(value, number)) return false;
    if (number > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<uint32_t>(number);
    return true;
}

// Reads the rule's keys one after another; the first one that does not read decides the
// outcome and the later ones are not looked at.
class RuleReader {
public:
    explicit RuleReader(PyObject* dict) : dict_(dict) {}

    bool ok() const { return outcome_ == EntryOutcome::Parsed; }
    EntryOutcome outcome() const { return outcome_; }

    template <class T, class Convert>
    void required(const char* key, T& out, Convert convert) {
        read(key, out, convert, true);
    }
    template <class T, class Convert>
    void optional(const char* key, T& out, Convert convert) {
        read(key, out, convert, false);
    }
    void optional_text(const char* key, std::optional<std::string>& out) {
        std::string text;
        if (read(key, text, convert_text, false)) out = std::move(text);
    }

    void reject() { outcome_ = EntryOutcome::Rejected; }

    // The style the rule applies: the caller's dict, or a red font when none is given.
    void style(StyleSpec& out) {
        if (!ok()) return;
        PyRef value;
        if (!lookup_key(dict_, "style", value)) {
            outcome_ = EntryOutcome::Failed;
            return;
        }
        if (!value) {
            out = StyleSpec{};
            out.font = FontSpec{};
            out.font->color = "FFFF0000";
            return;
        }
        if (!check_dict(value.get())) {
            outcome_ = conversion_outcome();
            return;
        }
        std::optional<StyleSpec> parsed = parse_style_dict(value.get());
        if (!parsed) {
            outcome_ = conversion_outcome();
            return;
        }
        out = std::move(*parsed);
    }

private:
    // True when the key was present and converted.
    template <class T, class Convert>
    bool read(const char* key, T& out, Convert convert, bool is_required) {
        if (!ok()) return false;
        PyRef value;
        if (!lookup_key(dict_, key, value)) {
            outcome_ = EntryOutcome::Failed;
            return false;
        }
        if (!value) {
            if (is_required) {
                raise_missing_key(key);
                outcome_ = EntryOutcome::Failed;
            }
            return false;
        }
        if (!convert(value.get(), out)) {
            outcome_ = conversion_outcome();
            return false;
        }
        return true;
    }

    PyObject* dict_;
    EntryOutcome outcome_ = EntryOutcome::Parsed;
};

ConditionalOperator operator_from(std::string_view text) {
    if (text == "equal") return ConditionalOperator::Equal;
    if (text == "between") return ConditionalOperator::Between;
    if (text == "less_than") return ConditionalOperator::LessThan;
    if (text == "not_equal") return ConditionalOperator::NotEqual;
    if (text == "less_than_or_equal") return ConditionalOperator::LessThanOrEqual;
    if (text == "greater_than_or_equal") return ConditionalOperator::GreaterThanOrEqual;
    return ConditionalOperator::GreaterThan;
}

void read_kind(RuleReader& reader, std::string_view rule_type, ConditionalKind& kind) {
    if (rule_type == "top10") {
        Top10Condition top;
        reader.required("rank", top.rank, convert_uint32);
        reader.optional("bottom", top.bottom, convert_flag);
        kind = top;
    } else if (rule_type == "data_bar") {
        DataBarCondition bar;
        reader.required("color", bar.color, convert_text);
        reader.optional("show_value", bar.show_value, convert_flag);
        kind = std::move(bar);
    } else if (rule_type == "cell_value") {
        CellValueCondition cell;
        std::string op;
        reader.required("operator", op, convert_text);
        reader.required("value", cell.formula, convert_text);
        cell.op = operator_from(op);
        kind = std::move(cell);
    } else if (rule_type == "color_scale") {
        ColorScaleCondition scale;
        reader.required("min_color", scale.min_color, convert_text);
        reader.required("max_color", scale.max_color, convert_text);
        reader.optional_text("mid_color", scale.mid_color);
        kind = std::move(scale);
    } else {
        reader.reject();  // an unknown rule type
    }
}

}  // namespace

EntryOutcome parse_conditional_format(PyObject* dict, ConditionalFormatRule& out) {
    RuleReader reader(dict);
    ConditionalFormatRule rule;
    std::string rule_type;
    reader.required("start_row", rule.first_row, convert_count);
    reader.required("start_col", rule.first_col, convert_count);
    reader.required("end_row", rule.last_row, convert_count);
    reader.required("end_col", rule.last_col, convert_count);
    reader.required("rule_type", rule_type, convert_text);
    reader.optional("priority", rule.priority, convert_uint32);
    if (reader.ok()) read_kind(reader, rule_type, rule.kind);
    reader.style(rule.style);
    if (reader.ok()) out = std::move(rule);
    return reader.outcome();
}

}  // namespace brisk::python
