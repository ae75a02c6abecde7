#pragma once
// Text primitives every XML writer shares: escaping, column letters, cell references and
// the text of numbers. All append to a ByteBuffer without allocating.
//
// Any text that comes from a caller (names, colours, formulas, titles, URLs, format codes)
// is written with put_text or put_attribute, which escape it. put_trusted copies its text as
// it stands and is kept for text that cannot hold a character markup reserves: keywords the
// writer picks itself, and similar fixed words.
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/byte_buffer.hpp"
#include "model/color.hpp"

namespace brisk::xml {

// Element text or an attribute value, escaped: the markup characters become entities and
// characters XML forbids become the _xHHHH_ escapes spreadsheet readers decode. False when
// `text` is not valid UTF-8; the text is then written only up to the first byte that does
// not start a valid sequence.
[[nodiscard]] bool put_checked_text(ByteBuffer& out, std::string_view text);
// put_checked_text for text that is valid UTF-8 by the time it is written: every text that
// came from a Python str, and the Arrow column names, which are checked before any part.
void put_text(ByteBuffer& out, std::string_view text);
// True when `text` is ASCII and holds no byte that put_text may replace, so that it can be
// copied as it stands (a tab, which is kept, still gives false).
bool is_plain_text(std::string_view text);
// Copies the plain bytes at the start of `text` to `out` (room for text.size() bytes) and
// returns how many there are: all of them for plain text. `out` may hold more of the text,
// to be written over.
size_t copy_plain_prefix(char* out, std::string_view text);
// ` name="value"`, the value escaped.
void put_attribute(ByteBuffer& out, std::string_view name, std::string_view value);
// ` rgb="AARRGGBB"` of a colour the sheet checks found readable.
void put_rgb_attribute(ByteBuffer& out, const Color& color);
// RRGGBB of such a colour, its alpha left out, as charts take it.
void put_rgb_digits(ByteBuffer& out, const Color& color);
// Copies `text` unescaped: only for words the writer chose, which hold no markup character.
inline void put_trusted(ByteBuffer& out, std::string_view text) {
    assert(is_plain_text(text));
    out.append(text);
}
void append_column_letters(ByteBuffer& out, uint64_t index);
void cell_ref(ByteBuffer& out, uint64_t column, uint64_t row);
void range_ref(ByteBuffer& out, uint64_t first_row, uint64_t first_col, uint64_t last_row,
               uint64_t last_col);
void format_integer(ByteBuffer& out, int64_t value);
void format_integer(ByteBuffer& out, uint64_t value);
inline void format_integer(ByteBuffer& out, uint32_t value) {
    format_integer(out, uint64_t(value));
}
inline void format_integer(ByteBuffer& out, int32_t value) { format_integer(out, int64_t(value)); }
void format_float(ByteBuffer& out, double value);
// Writes into `scratch` (at least 40 bytes) and returns the length.
size_t format_float_to(char* scratch, double value);
// The same text, for values that are seldom whole numbers or short decimals (measurements at
// full precision, the serial numbers of times of day): it skips the checks for those forms
// and goes straight to the digits of full precision, which serve any value.
size_t format_full_precision_float_to(char* scratch, double value);
size_t format_unsigned_to(char* scratch, uint64_t value);  // at least 20 bytes

}  // namespace brisk::xml
