#pragma once
// Column widths and the cols section of a worksheet.
#include <cstdint>
#include <string_view>

#include "model/byte_buffer.hpp"
#include "model/sheet_options.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::xml {

// A cols section is written only when some width or hidden column asks for it.
bool needs_column_section(const SheetOptions& options);

// "<cols>", one col element per column of the data, then, right of it, per column of a block
// (with `auto_width`) and per hidden column, "</cols>".
void write_columns(ByteBuffer& out, const SheetColumns& columns, const SheetOptions& options);

}  // namespace brisk::xml
