#pragma once
// Number format requests: a name, a recognised code, or any other format code.
#include <optional>
#include <string_view>

#include "model/style.hpp"

namespace brisk::xml {

// No format for the empty text; a named format for a known name or code in any case;
// otherwise a custom code carrying the text unchanged. Validity is checked at registration.
std::optional<NumberFormat> parse_number_format(std::string_view text);

}  // namespace brisk::xml
