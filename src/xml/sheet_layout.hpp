#pragma once
// Where the rows of a worksheet land: the header row, the data rows with the table header
// rows inserted among them, and the cells that formulas and hyperlinks add beyond the data.
// The grid check and the worksheet writer both read it, so they cannot disagree.
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/sheet_options.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::xml {

struct TableColumns {
    uint64_t first_col = 0;
    uint64_t last_col = 0;
};

// The cells a data block covers: its header row (when written) and its data rows.
struct BlockArea {
    uint64_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
    bool empty = true;  // no columns, or neither a header row nor data rows

    bool holds(uint64_t row, uint64_t col) const {
        return !empty && row >= first_row && row <= last_row && col >= first_col && col <= last_col;
    }
};

BlockArea block_area(const DataBlock& block);

struct SheetLayout {
    uint64_t first_row = 1;  // the header row, or the first data row without one
    uint64_t first_data_row = 2;
    // The last row of the data section (data rows and the table header rows among them);
    // below first_data_row when there are no data rows.
    uint64_t last_data_row = 1;
    // Table header rows by row, for the tables the data rows run into.
    std::unordered_map<uint64_t, TableColumns> table_starts;
    // Formula and hyperlink cells that no data cell holds, by row, columns ascending: right of
    // the data in data rows, and in rows of their own after the data.
    std::map<uint64_t, std::vector<uint64_t>> cells_beyond_data;
    // The areas of the sheet's data blocks, in the order of its options.
    std::vector<BlockArea> block_areas;
    // The last row and column written (row 0 when no row is written).
    uint64_t last_row = 0;
    uint64_t last_col = 0;
};

// The header row, or the first data row without one: row 1 unless data_start_row moves it down.
inline uint64_t first_sheet_row(const SheetOptions& options) {
    return options.data_start_row > 1 ? options.data_start_row : 1;
}

// The block under a table's first cell, whose position in the options' blocks is returned;
// none when the table lies over the main data.
std::optional<size_t> block_under_table(const TableOptions& table, const SheetOptions& options);

// A table's range with the bounds it leaves open taken from what it lies over: the block
// under it (no header row is inserted there, so a given last row stays), or the main data of
// `data_rows` rows and `column_count` columns.
TableOptions complete_sheet_table(const TableOptions& requested, uint64_t data_rows,
                                  uint64_t column_count, const SheetOptions& options);

// The columns a table names: those of the block under it, or of the main data, and the sheet
// column of their first.
struct TableSource {
    const SheetColumns* data;
    uint64_t first_col;
};
TableSource table_source(const TableOptions& table, const SheetColumns& data,
                         const SheetOptions& options);

SheetLayout layout_sheet(uint64_t data_rows, uint64_t column_count, const SheetOptions& options);

}  // namespace brisk::xml
