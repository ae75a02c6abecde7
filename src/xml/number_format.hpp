#pragma once
// Number format requests (a name, a recognised code, or any other format code) and the one
// table of number format ids.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/style.hpp"

namespace brisk::xml {

struct NumberFormatEntry {
    // None for a format that the styles part lists but no name or code selects.
    std::optional<NumberFormat::Kind> kind;
    // Empty, with no code either, for a format only the writer itself chooses.
    std::string_view name;
    std::string_view recognised_code;  // lower case; a code that selects the format too
    uint32_t id;
    std::string_view listed_code;  // what the styles part lists under the id; none for built-ins
};

// In id order. Ids below 164 are spreadsheet built-ins, which the styles part does not list.
// Ids 171 and 172, two accounting formats, are listed in every styles part although nothing
// selects them. The code "0%" selects the built-in percentage (9), while the name
// "percentage_integer" selects the listed 174 with the same look.
inline constexpr std::array<NumberFormatEntry, 19> kNumberFormats{{
    {NumberFormat::Kind::General, "general", "", 0, ""},
    {NumberFormat::Kind::Percentage, "percentage", "0%", 9, ""},
    {NumberFormat::Kind::PercentageDecimal, "percentage_decimal", "0.00%", 10, ""},
    {NumberFormat::Kind::Date, "date", "", 14, ""},
    {NumberFormat::Kind::TimeOfDay, "", "", 21, ""},
    {NumberFormat::Kind::Datetime, "datetime", "yyyy-mm-dd hh:mm:ss", 164, "yyyy-mm-dd hh:mm:ss"},
    {NumberFormat::Kind::Integer, "integer", "0", 165, "0"},
    {NumberFormat::Kind::Decimal2, "decimal2", "0.00", 166, "0.00"},
    {NumberFormat::Kind::Decimal4, "decimal4", "0.0000", 167, "0.0000"},
    {NumberFormat::Kind::Currency, "currency", "$#,##0.00", 168, "$#,##0.00"},
    {NumberFormat::Kind::CurrencyRounded, "currency_rounded", "$#,##0", 169, "$#,##0"},
    {NumberFormat::Kind::Time, "time", "hh:mm:ss", 170, "hh:mm:ss"},
    {std::nullopt, "", "", 171, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {std::nullopt, "", "", 172, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {NumberFormat::Kind::Thousands, "thousands", "#,##0", 173, "#,##0"},
    {NumberFormat::Kind::PercentageInteger, "percentage_integer", "", 174, "0%"},
    {NumberFormat::Kind::Scientific, "scientific", "0.00e+00", 175, "0.00E+00"},
    {NumberFormat::Kind::Fraction, "fraction", "# ?/?", 176, "# ?/?"},
    // "# ??/??", escaped against trigraphs
    {NumberFormat::Kind::FractionTwoDigits, "fraction_two_digits", "# ?\?/?\?", 177, "# ?\?/?\?"},
}};

// Custom codes are numbered from just after the last listed id.
inline constexpr uint32_t kFirstCustomNumberFormatId = kNumberFormats.back().id + 1;

// The fixed id of a named format (General gives 0, and so does Custom, whose ids come from
// the style registry).
constexpr uint32_t number_format_id(NumberFormat::Kind kind) {
    for (const NumberFormatEntry& entry : kNumberFormats) {
        if (entry.kind == kind) return entry.id;
    }
    return 0;
}

// No format for the empty text; a named format for a known name or code in any case;
// otherwise a custom code carrying the text unchanged. Validity is checked at registration.
std::optional<NumberFormat> parse_number_format(std::string_view text);

}  // namespace brisk::xml
