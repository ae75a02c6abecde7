#pragma once
// One `c` element of sheetData from one slot of a column: an Arrow array, by the array's
// type, or a column of typed values from Python lists.
#include <cstdint>
#include <string_view>
#include <vector>

#include "arrow/array_view.hpp"
#include "model/byte_buffer.hpp"
#include "model/list_sheet.hpp"
#include "xml/time_zone.hpp"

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

// Why a cell's value could not be written; the worksheet writer names the cell.
struct CellError {
    enum class Kind : uint8_t { None, DateOutOfRange, TextTooLong, InvalidUtf8 };
    Kind kind = Kind::None;
    uint64_t characters = 0;  // TextTooLong: the text's length in UTF-16 code units
    int64_t day = 0;          // DateOutOfRange: the date, as days since 1970-01-01
    size_t run_position = 0;  // from a run's writer: the failing column's place in the run

    bool failed() const { return kind != Kind::None; }
};

// The most characters (UTF-16 code units) a cell's text may hold.
inline constexpr uint64_t kMaxCellCharacters = 32767;

// Writes the cell of `slot` of `column` (the column kind the writer was chosen for).
using CellWriter = CellError (*)(ByteBuffer& out, const void* column, int64_t slot,
                                 const CellRef& ref, uint32_t format_index);

struct ColumnCells;

// The values of a wide run's columns for a few rows, laid out row by row. Reading many columns
// at one slot touches a page per column on every row; reading each column's next rows at once
// touches it once for all of them. Kept by the row loop, empty until a run uses it.
struct RunTile {
    std::vector<uint64_t> words;  // 8-byte values, one row of the run after another
    int64_t first_slot = -1;      // none yet
    int64_t rows = 0;
};

// Adjacent columns whose cells are written alike, in one call per row: each column's cells,
// its "<c r=\"" with letters, and its cell-format index, `count` of each, and the run's tile.
struct CellRun {
    const ColumnCells* cells;
    const std::string_view* opens;
    const uint32_t* format_indexes;
    size_t count;
    RunTile* tile;
};

// Writes the cells of `slot` in every column of `run`; `row` is the row's digits.
using RunWriter = CellError (*)(ByteBuffer& out, const CellRun& run, int64_t slot,
                                std::string_view row);

// The cells of one column of one block of rows: the writer for the column's kind and the
// column it reads. Chosen once per column and block, so the row loop makes no decision by
// type; columns with the same `write_run` form runs that cost one call per row.
struct ColumnCells {
    CellWriter write;
    const void* column;
    RunWriter write_run;

    CellError write_cell(ByteBuffer& out, int64_t slot, const CellRef& ref,
                         uint32_t format_index) const {
        return write(out, column, slot, ref, format_index);
    }
};

// An Arrow array's cells; nothing is written for an empty string without an index. A text
// longer than a cell holds, or not valid UTF-8, fails. A dictionary's cells come from
// dictionary_cells, which keeps the writer of its values.
ColumnCells arrow_cells(const arrow::ArrayView& array);

// A dictionary column of one block: its indices and the cells of its values, whose writer is
// chosen once for the block rather than for every cell.
struct DictionaryColumn {
    const arrow::ArrayView* indices;
    ColumnCells values;
};
ColumnCells dictionary_cells(const DictionaryColumn& column);

// A timestamp column written as the wall-clock time of `zone` rather than of UTC.
struct ZonedTimestampColumn {
    const arrow::ArrayView* array;
    const TimeZone* zone;
};
ColumnCells zoned_timestamp_cells(const ZonedTimestampColumn& column);

// A list column's cells; an empty text is written as an empty text cell, a text longer than
// a cell holds fails.
ColumnCells list_cells(const ListColumn& column);

// An inline text cell; text with white space at either end is marked to keep it. For texts
// that are valid UTF-8 and short enough, which the sheet checks make sure of beforehand.
void write_text_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                     std::string_view text);

// The cell shapes the worksheet writes itself (header, formula and hyperlink cells) start
// the same way as value cells: "<c r=\"B2" and, with an index, "\" s=\"3".
void write_cell_head(ByteBuffer& out, const CellRef& ref, uint32_t format_index);

}  // namespace brisk::xml
