#pragma once
// Text primitives every XML writer shares: escaping, column letters, cell references and
// the text of numbers. All append to a ByteBuffer without allocating.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk::xml {

void escape_xml(ByteBuffer& out, std::string_view text);
// True when `text` holds no byte that escape_xml may replace, so that it can be copied as
// it stands (a tab, which is kept, still gives false).
bool is_plain_text(std::string_view text);
std::string column_letters(uint64_t index);          // once per column per sheet
void append_column_letters(ByteBuffer& out, uint64_t index);
void cell_ref(ByteBuffer& out, uint64_t column, uint64_t row);
void range_ref(ByteBuffer& out, uint64_t first_row, uint64_t first_col, uint64_t last_row,
               uint64_t last_col);
void format_integer(ByteBuffer& out, int64_t value);
void format_integer(ByteBuffer& out, uint64_t value);
inline void format_integer(ByteBuffer& out, uint32_t value) { format_integer(out, uint64_t(value)); }
inline void format_integer(ByteBuffer& out, int32_t value) { format_integer(out, int64_t(value)); }
void format_float(ByteBuffer& out, double value);
// Writes into `scratch` (at least 40 bytes) and returns the length.
size_t format_float_to(char* scratch, double value);
size_t format_unsigned_to(char* scratch, uint64_t value);  // at least 20 bytes

}  // namespace brisk::xml
