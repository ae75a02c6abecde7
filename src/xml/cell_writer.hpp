#pragma once
// One `c` element of sheetData from one slot of an Arrow array, by the array's type.
#include <cstdint>
#include <string_view>

#include "arrow/array_view.hpp"
#include "model/byte_buffer.hpp"

namespace brisk::xml {

// No cell-format index was given to the cell.
inline constexpr uint32_t kNoFormatIndex = UINT32_MAX;

// The parts of a cell's reference the worksheet keeps ready: "<c r=\"" with the column's
// letters (once per sheet) and the row's digits (once per row). Each is copied with one
// 16-byte move, so each must be at most 16 bytes long and have 16 readable bytes.
struct CellRef {
    std::string_view open;
    std::string_view row;
};

enum class CellError { None, InvalidTimestamp, DateOutOfRange };

std::string_view cell_error_message(CellError error);

// Writes the cell of `slot`, or nothing for an empty string without an index.
using CellWriter = CellError (*)(ByteBuffer& out, const arrow::ArrayView& array, int64_t slot,
                                 const CellRef& ref, uint32_t format_index);

// Chosen once per column and batch, so the row loop makes no decision by type.
CellWriter cell_writer_for(const arrow::ArrayView& array);

// The cell shapes the worksheet writes itself (header, formula and hyperlink cells) start
// the same way as value cells: "<c r=\"B2" and, with an index, "\" s=\"3".
void write_cell_head(ByteBuffer& out, const CellRef& ref, uint32_t format_index);

}  // namespace brisk::xml
