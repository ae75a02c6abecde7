#pragma once
// Whether a custom text reads as a number format code, and the format name a mistyped one
// most likely meant.
#include <optional>
#include <string_view>

namespace brisk::xml {

// True when every letter outside quotes, escapes, spacing (_x) and fills (*x) is a letter of
// a format code (y m d h s e b g, General, AM/PM, A/P), every bracket holds a colour, a
// condition, an elapsed time, a locale or currency tag, [ENG] or a DBNum style, and the code
// is more than white space. Letters are the Unicode Alphabetic ones, so "0 кг" needs its
// quotes too.
bool is_number_format_code(std::string_view code);

// The name of a named format that the text (in any case) is a near miss of, such as "decimal2"
// for "decimal3"; none when no name is close. Of equally close names the first in id order.
std::optional<std::string_view> closest_number_format_name(std::string_view text);

}  // namespace brisk::xml
