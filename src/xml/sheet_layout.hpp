#pragma once
// Where the rows of a worksheet land: the header row, the data rows with the table header
// rows inserted among them, and the cells that formulas and hyperlinks add beyond the data.
// The grid check and the worksheet writer both read it, so they cannot disagree.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "model/sheet_options.hpp"

namespace brisk::xml {

struct TableColumns {
    uint64_t first_col = 0;
    uint64_t last_col = 0;
};

struct SheetLayout {
    uint64_t first_row = 1;       // the header row, or the first data row without one
    uint64_t first_data_row = 2;
    // The last row of the data section (data rows and the table header rows among them);
    // below first_data_row when there are no data rows.
    uint64_t last_data_row = 1;
    // Table header rows by row, for the tables the data rows run into.
    std::unordered_map<uint64_t, TableColumns> table_starts;
    // Formula and hyperlink cells that no data cell holds, by row, columns ascending: right of
    // the data in data rows, and in rows of their own after the data.
    std::map<uint64_t, std::vector<uint64_t>> cells_beyond_data;
    // The last row and column written (row 0 when no row is written).
    uint64_t last_row = 0;
    uint64_t last_col = 0;
};

// The header row, or the first data row without one: row 1 unless data_start_row moves it down.
inline uint64_t first_sheet_row(const SheetOptions& options) {
    return options.data_start_row > 1 ? options.data_start_row : 1;
}

SheetLayout layout_sheet(uint64_t data_rows, uint64_t column_count, const SheetOptions& options);

}  // namespace brisk::xml
