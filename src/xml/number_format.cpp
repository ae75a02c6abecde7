#include "xml/number_format.hpp"

#include <array>
#include <string>

#include "xml/style_registry.hpp"

namespace brisk::xml {

namespace {

using Kind = NumberFormat::Kind;

struct NamedFormat {
    std::string_view text;  // lower case
    Kind kind;
};

// The names, then the codes that select the same formats (in their lower-case forms).
constexpr std::array<NamedFormat, 29> kNamedFormats{{
    {"general", Kind::General},
    {"integer", Kind::Integer},
    {"decimal2", Kind::Decimal2},
    {"decimal4", Kind::Decimal4},
    {"percentage", Kind::Percentage},
    {"percentage_decimal", Kind::PercentageDecimal},
    {"currency", Kind::Currency},
    {"currency_rounded", Kind::CurrencyRounded},
    {"date", Kind::Date},
    {"datetime", Kind::Datetime},
    {"time", Kind::Time},
    {"scientific", Kind::Scientific},
    {"fraction", Kind::Fraction},
    {"fraction_two_digits", Kind::FractionTwoDigits},
    {"thousands", Kind::Thousands},
    {"percentage_integer", Kind::PercentageInteger},
    {"0", Kind::Integer},
    {"0.00", Kind::Decimal2},
    {"0.0000", Kind::Decimal4},
    {"0%", Kind::Percentage},
    {"0.00%", Kind::PercentageDecimal},
    {"$#,##0.00", Kind::Currency},
    {"$#,##0", Kind::CurrencyRounded},
    {"yyyy-mm-dd hh:mm:ss", Kind::Datetime},
    {"hh:mm:ss", Kind::Time},
    {"0.00e+00", Kind::Scientific},
    {"# ?/?", Kind::Fraction},
    {"# ?\?/?\?", Kind::FractionTwoDigits},  // "# ??/??", escaped against trigraphs
    {"#,##0", Kind::Thousands},
}};

}  // namespace

std::optional<NumberFormat> parse_number_format(std::string_view text) {
    // Lower-casing the ASCII letters alone matches exactly what full Unicode lower-casing
    // would: the only non-ASCII character that lower-cases into ASCII is the Kelvin sign
    // (to "k"), and no name or code contains a "k".
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    for (const NamedFormat& named : kNamedFormats) {
        if (lowered == named.text) return NumberFormat{named.kind, {}};
    }
    if (text.empty()) return std::nullopt;
    return NumberFormat{Kind::Custom, std::string(text)};
}

uint32_t number_format_id(NumberFormat::Kind kind) {
    switch (kind) {
        case Kind::General: return 0;
        case Kind::Integer: return 165;
        case Kind::Decimal2: return 166;
        case Kind::Decimal4: return 167;
        case Kind::Percentage: return 9;
        case Kind::PercentageDecimal: return 10;
        case Kind::Currency: return 168;
        case Kind::CurrencyRounded: return 169;
        case Kind::Date: return 14;
        case Kind::Datetime: return 164;
        case Kind::Time: return 170;
        case Kind::Scientific: return 175;
        case Kind::Fraction: return 176;
        case Kind::FractionTwoDigits: return 177;
        case Kind::Thousands: return 173;
        case Kind::PercentageInteger: return 174;
        case Kind::Custom: return 0;  // custom codes get their ids from the registry
    }
    return 0;
}

}  // namespace brisk::xml
