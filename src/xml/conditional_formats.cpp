/*
 * Writes one conditionalFormatting element per rule, in list order, with the rule's cell range as
 * sqref. Inside it, RuleWriter is visited on the rule's condition variant and writes a single
 * cfRule. The rule's index in the list is the key into the dxf id map.
 */
#include "xml/conditional_formats.hpp"

#include <variant>

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

// GreaterThan, and any value not listed, falls through to "greaterThan".
std::string_view operator_name(ConditionalOperator op) {
    switch (op) {
        case ConditionalOperator::Equal: return "equal";
        case ConditionalOperator::Between: return "between";
        case ConditionalOperator::LessThan: return "lessThan";
        case ConditionalOperator::NotEqual: return "notEqual";
        case ConditionalOperator::LessThanOrEqual: return "lessThanOrEqual";
        case ConditionalOperator::GreaterThanOrEqual: return "greaterThanOrEqual";
        case ConditionalOperator::GreaterThan: break;
    }
    return "greaterThan";
}

// When the position has no entry, the attribute is omitted entirely rather than written empty.
void append_dxf_id(ByteBuffer& out, const std::unordered_map<uint64_t, uint32_t>& dxf_ids,
                   uint64_t position) {
    auto found = dxf_ids.find(position);
    if (found == dxf_ids.end()) return;
    out << " dxfId=\"";
    format_integer(out, found->second);
    out.push_back('"');
}

void append_color(ByteBuffer& out, const Color& color) {
    out << "<color";
    put_rgb_attribute(out, color);
    out << "/>";
}

// Holds references to the buffer, the rule and the id map, so it lives only for the one visit call
// per rule.
struct RuleWriter {
    ByteBuffer& out;
    const ConditionalFormatRule& rule;
    const std::unordered_map<uint64_t, uint32_t>& dxf_ids;
    uint64_t position;

    void priority() {
        out << " priority=\"";
        format_integer(out, rule.priority);
        out.push_back('"');
    }

    // Writes dxfId, operator and priority, then the formula escaped as element text.
    void operator()(const CellValueCondition& condition) {
        out << "<cfRule type=\"cellIs\"";
        append_dxf_id(out, dxf_ids, position);
        put_attribute(out, "operator", operator_name(condition.op));
        priority();
        out << "><formula>";
        put_text(out, condition.formula);
        out << "</formula></cfRule>";
    }

    // Writes two or three value points (a 50th percentile point only with a middle colour), then
    // the colours in the same min, mid, max order. Color scales carry no dxfId.
    void operator()(const ColorScaleCondition& scale) {
        out << "<cfRule type=\"colorScale\"";
        priority();
        out << "><colorScale><cfvo type=\"min\"/>";
        if (scale.mid_color) out << "<cfvo type=\"percentile\" val=\"50\"/>";
        out << "<cfvo type=\"max\"/>";
        append_color(out, scale.min_color);
        if (scale.mid_color) append_color(out, *scale.mid_color);
        append_color(out, scale.max_color);
        out << "</colorScale></cfRule>";
    }

    // showValue is written only to turn the value off. The bar always spans the column's min and
    // max.
    void operator()(const DataBarCondition& bar) {
        out << "<cfRule type=\"dataBar\"";
        priority();
        out << "><dataBar";
        if (!bar.show_value) out << " showValue=\"0\"";
        out << "><cfvo type=\"min\"/><cfvo type=\"max\"/>";
        append_color(out, bar.color);
        out << "</dataBar></cfRule>";
    }

    // The element is self-closing, and bottom is written only when set.
    void operator()(const Top10Condition& top) {
        out << "<cfRule type=\"top10\"";
        append_dxf_id(out, dxf_ids, position);
        priority();
        out << " rank=\"";
        format_integer(out, top.rank);
        out.push_back('"');
        if (top.bottom) out << " bottom=\"1\"";
        out << "/>";
    }
};

}  // namespace

void write_conditional_formats(ByteBuffer& out, const SheetOptions& options) {
    const auto& rules = options.conditional_formats;
    const auto& dxf_ids = options.conditional_format_dxf_ids;
    // The index is 64-bit to match the dxf id map's key type.
    for (uint64_t position = 0; position < rules.size(); ++position) {
        const ConditionalFormatRule& rule = rules[position];
        out << "<conditionalFormatting sqref=\"";
        range_ref(out, rule.first_row, rule.first_col, rule.last_row, rule.last_col);
        out << "\">";
        std::visit(RuleWriter{out, rule, dxf_ids, position}, rule.kind);
        out << "</conditionalFormatting>";
    }
}

}  // namespace brisk::xml
