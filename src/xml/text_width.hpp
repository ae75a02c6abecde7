#pragma once
// How many columns (digit widths of the default font) a text takes when a cell shows it.
#include <cstdint>
#include <string_view>

namespace brisk::xml {

// The code points' widths added up: ASCII text counts its bytes. A byte that does not start
// valid UTF-8 counts one.
uint64_t text_width(std::string_view text);

}  // namespace brisk::xml
