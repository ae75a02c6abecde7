/*
 * Writes a worksheet's dataValidations section: one dataValidation per rule, with its range, a
 * type chosen by the rule's variant, error attributes and one or two formulas. append_type and
 * append_formulas each visit the same variant, so a rule's type and its formulas always agree.
 * Whole-number, decimal and text-length rules all use the between operator with a min and a max.
 */
#include "xml/data_validations.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

// Any variant that is not list, whole or decimal falls to textLength.
void append_type(ByteBuffer& out, const ValidationKind& kind) {
    std::visit(
        [&out](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, ListValidation>) {
                // The attribute means "hide the drop-down", so it is the inverse of the option.
                out << (rule.show_dropdown ? "type=\"list\" showDropDown=\"0\""
                                           : "type=\"list\" showDropDown=\"1\"");
            } else if constexpr (std::is_same_v<Rule, WholeNumberValidation>) {
                out << "type=\"whole\" operator=\"between\"";
            } else if constexpr (std::is_same_v<Rule, DecimalValidation>) {
                out << "type=\"decimal\" operator=\"between\"";
            } else {
                out << "type=\"textLength\" operator=\"between\"";
            }
        },
        kind);
}

// A list item inside the formula's quoted text: a quote of its own is doubled, as in any
// formula string.
void append_list_item(ByteBuffer& out, std::string_view item) {
    // Each pass re-searches the remainder. For a"b the first pass writes a" and an extra quote,
    // and the rest writes b, giving a""b.
    for (size_t quote = item.find('"'); quote != std::string_view::npos; quote = item.find('"')) {
        put_text(out, item.substr(0, quote + 1));
        put_text(out, "\"");
        item.remove_prefix(quote + 1);
    }
    put_text(out, item);
}

void append_formulas(ByteBuffer& out, const ValidationKind& kind) {
    std::visit(
        [&out](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, ListValidation>) {
                // The whole list is a single quoted string with the items joined by commas.
                out << "<formula1>\"";
                for (size_t i = 0; i < rule.items.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    append_list_item(out, rule.items[i]);
                }
                out << "\"</formula1>";
            } else if constexpr (std::is_same_v<Rule, DecimalValidation>) {
                // Decimal bounds are formatted as floats. The else branch writes whole-number and
                // text-length bounds as integers.
                out << "<formula1>";
                format_float(out, rule.min);
                out << "</formula1><formula2>";
                format_float(out, rule.max);
                out << "</formula2>";
            } else {
                out << "<formula1>";
                format_integer(out, rule.min);
                out << "</formula1><formula2>";
                format_integer(out, rule.max);
                out << "</formula2>";
            }
        },
        kind);
}

}  // namespace

void write_data_validations(ByteBuffer& out, const SheetOptions& options) {
    const auto& rules = options.data_validations;
    // No rules means no section at all, not an empty one.
    if (rules.empty()) return;
    out << "<dataValidations count=\"";
    format_integer(out, uint64_t(rules.size()));
    out << "\">";
    for (const auto& rule : rules) {
        out << "<dataValidation sqref=\"";
        range_ref(out, rule.first_row, rule.first_col, rule.last_row, rule.last_col);
        out << "\" ";
        append_type(out, rule.kind);
        // Without the flag readers accept any entry silently and never show the message.
        out << " showErrorMessage=\"1\"";
        // The title and message are optional and are written as escaped attributes only when set.
        if (rule.error_title) put_attribute(out, "errorTitle", *rule.error_title);
        if (rule.error_message) put_attribute(out, "error", *rule.error_message);
        out << ">";
        append_formulas(out, rule.kind);
        out << "</dataValidation>";
    }
    out << "</dataValidations>";
}

}  // namespace brisk::xml
