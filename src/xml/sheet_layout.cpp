#include "xml/sheet_layout.hpp"

#include <algorithm>
#include <set>

#include "xml/table_range.hpp"

namespace brisk::xml {

namespace {

// Formula and hyperlink cells outside the data: right of its columns in a data row, or below
// the data section. Header, header-content and table header rows get none.
void place_cells_beyond_data(SheetLayout& layout, uint64_t column_count,
                             const SheetOptions& options) {
    std::map<uint64_t, std::set<uint64_t>> cells;
    auto place = [&](uint64_t row, uint64_t col) {
        if (row < layout.first_data_row || layout.table_starts.count(row)) return;
        if (row > layout.last_data_row || col >= column_count) cells[row].insert(col);
    };
    for (const auto& formula : options.formulas) place(formula.row, formula.col);
    for (const auto& link : options.hyperlinks) place(link.row, link.col);
    for (auto& [row, columns] : cells)
        layout.cells_beyond_data[row].assign(columns.begin(), columns.end());
}

}  // namespace

SheetLayout layout_sheet(uint64_t data_rows, uint64_t column_count, const SheetOptions& options) {
    SheetLayout layout;
    layout.first_row = first_sheet_row(options);
    const uint64_t boundary =
        options.write_header_row ? layout.first_row : options.data_start_row;
    layout.first_data_row = options.write_header_row ? layout.first_row + 1 : layout.first_row;

    // A table header row is inserted where the running row number meets a table's first row,
    // which only happens while data rows are still to come.
    std::map<uint64_t, TableColumns> starts;
    for (const auto& requested : options.tables) {
        TableOptions table = complete_table_range(requested, data_rows, column_count);
        if (table.start_row > boundary)
            starts[table.start_row] = TableColumns{table.start_col, table.end_col};
    }
    uint64_t inserted = 0;
    for (const auto& [start, columns] : starts) {
        if (data_rows == 0 || start < layout.first_data_row) continue;
        if (start > layout.first_data_row + data_rows - 1 + inserted) break;
        layout.table_starts[start] = columns;
        ++inserted;
    }
    layout.last_data_row = layout.first_data_row + data_rows + inserted - 1;

    place_cells_beyond_data(layout, column_count, options);

    if (column_count > 0) layout.last_col = column_count - 1;
    if (data_rows > 0) layout.last_row = layout.last_data_row;
    else if (options.write_header_row) layout.last_row = layout.first_row;
    for (const auto& entry : options.header_content) {
        if (entry.row >= layout.first_row) continue;
        layout.last_row = std::max(layout.last_row, entry.row);
        layout.last_col = std::max(layout.last_col, entry.col);
    }
    for (const auto& [row, columns] : layout.cells_beyond_data) {
        layout.last_row = std::max(layout.last_row, row);
        layout.last_col = std::max(layout.last_col, columns.back());
    }
    return layout;
}

}  // namespace brisk::xml
