/*
 * Writes one formula cell, with the formula stored without a leading '=' and, if the entry has a
 * cached value, that value typed from its text. TRUE and FALSE in any case become boolean 1 and 0,
 * and a finite number stays untyped. One of the seven error spellings becomes an error in the
 * canonical spelling, and any other text is typed as a string.
 */
#include "xml/formula_cell.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

// The error values a formula can result in, as the applications spell them.
constexpr std::array<std::string_view, 7> kErrorValues = {"#N/A",   "#DIV/0!", "#VALUE!", "#REF!",
                                                          "#NAME?", "#NUM!",   "#NULL!"};

// Only `text` has its ASCII letters raised, so `upper` must already be in capitals.
bool equals_ignoring_case(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool is_number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse as a double. "inf" and "nan" parse but fail the isfinite check,
    // and " 12" fails to parse, so each of these is typed as a string.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

void write_formula_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                        const FormulaEntry& entry) {
    // The file stores formulas without the leading "=" a caller may type.
    std::string_view formula = entry.formula;
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);

    std::string_view type;
    std::string_view value;
    if (entry.cached_value) {
        value = *entry.cached_value;
        if (equals_ignoring_case(value, "TRUE")) {
            type = "b", value = "1";
        } else if (equals_ignoring_case(value, "FALSE")) {
            type = "b", value = "0";
        } else if (!is_number(value)) {
            type = "str";
            for (std::string_view error : kErrorValues)
                if (equals_ignoring_case(value, error)) type = "e", value = error;
        }
    }

    write_cell_head(out, ref, format_index);
    // The head ends inside an attribute value, so a closing quote comes first. An empty type adds
    // no t attribute, which leaves the cached value read as a number.
    if (!type.empty()) out << "\" t=\"" << type;
    out << "\"><f>";
    put_text(out, formula);
    out << "</f>";
    if (entry.cached_value) {
        out << "<v>";
        put_text(out, value);
        out << "</v>";
    }
    out << "</c>";
}

}  // namespace brisk::xml
