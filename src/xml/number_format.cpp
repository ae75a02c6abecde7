#include "xml/number_format.hpp"

#include <cstddef>
#include <string>

namespace brisk::xml {

namespace {

// The styles part lists the table in order, and custom ids follow its last entry.
constexpr bool ids_ascend() {
    for (size_t i = 1; i < kNumberFormats.size(); ++i) {
        if (kNumberFormats[i - 1].id >= kNumberFormats[i].id) return false;
    }
    return true;
}
static_assert(ids_ascend());

}  // namespace

std::optional<NumberFormat> parse_number_format(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Lower-casing the ASCII letters alone matches exactly what full Unicode lower-casing
    // would: the only non-ASCII character that lower-cases into ASCII is the Kelvin sign
    // (to "k"), and no name or code contains a "k".
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    for (const NumberFormatEntry& entry : kNumberFormats) {
        if (entry.kind && (lowered == entry.name || lowered == entry.recognised_code))
            return NumberFormat{*entry.kind, {}};
    }
    return NumberFormat{NumberFormat::Kind::Custom, std::string(text)};
}

}  // namespace brisk::xml
