/*
 * Works out where a worksheet's rows and cells fall before any part is written. layout_sheet
 * places the header row, then the data rows with a table header row inserted wherever a table over
 * the main data begins, records each data block's area, collects the formula and hyperlink cells
 * that neither the data nor a block covers, and finally stretches the last row and column over all
 * of it. A table whose first cell lies in a data block is resolved against that block instead:
 * block_under_table finds the block, complete_sheet_table fills the table's open bounds from its
 * area, and table_source points at its columns.
 */
#include "xml/sheet_layout.hpp"

#include <algorithm>
#include <set>

#include "xml/arrow_sheet_columns.hpp"
#include "xml/table_range.hpp"

namespace brisk::xml {

namespace {

// Formula and hyperlink cells outside the data: right of its columns in a data row, or below
// the data section. Header, header-content and table header rows get none.
void place_cells_beyond_data(SheetLayout& layout, uint64_t column_count,
                             const SheetOptions& options) {
    // The set drops a cell named by both a formula and a hyperlink and keeps columns ascending, as
    // cells_beyond_data promises; the map keeps rows in order.
    std::map<uint64_t, std::set<uint64_t>> cells;
    auto place = [&](uint64_t row, uint64_t col) {
        // Rows above the data and the inserted table header rows never take an extra cell.
        if (row < layout.first_data_row || layout.table_starts.count(row)) return;
        // A block's own rows write the cells that lie in it.
        for (const BlockArea& area : layout.block_areas)
            if (area.holds(row, col)) return;
        // A cell inside the data grid is written by its data row, so only cells right of the data
        // columns or below the data section are kept.
        if (row > layout.last_data_row || col >= column_count) cells[row].insert(col);
    };
    for (const auto& formula : options.formulas) place(formula.row, formula.col);
    for (const auto& link : options.hyperlinks) place(link.row, link.col);
    for (auto& [row, columns] : cells)
        layout.cells_beyond_data[row].assign(columns.begin(), columns.end());
}

}  // namespace

// The header row counts as a row: 3 columns and 5 data rows with a header at row 10, column 2,
// cover rows 10 to 15 and columns 2 to 4. With no columns or no rows the area stays empty, so
// holds() is false for every cell.
BlockArea block_area(const DataBlock& block) {
    BlockArea area;
    const uint64_t columns = block.data->column_count();
    const uint64_t rows = block.data->row_count() + (block.write_header_row ? 1 : 0);
    if (columns == 0 || rows == 0) return area;
    area.first_row = block.row;
    area.last_row = block.row + rows - 1;
    area.first_col = block.col;
    area.last_col = block.col + columns - 1;
    area.empty = false;
    return area;
}

std::optional<size_t> block_under_table(const TableOptions& table, const SheetOptions& options) {
    // When blocks overlap at the table's first cell, the first block in option order wins.
    for (size_t i = 0; i < options.blocks.size(); ++i)
        if (block_area(options.blocks[i]).holds(table.start_row, table.start_col)) return i;
    return std::nullopt;
}

TableOptions complete_sheet_table(const TableOptions& requested, uint64_t data_rows,
                                  uint64_t column_count, const SheetOptions& options) {
    const std::optional<size_t> block = block_under_table(requested, options);
    if (!block) return complete_table_range(requested, data_rows, column_count);
    const BlockArea area = block_area(options.blocks[*block]);
    TableOptions completed = requested;
    // A bound of 0 is left open and taken from the block's area; no header row is inserted into a
    // block, so its rows stay where they are.
    if (completed.end_row == 0) completed.end_row = area.last_row;
    if (completed.end_col == 0) completed.end_col = area.last_col;
    return completed;
}

TableSource table_source(const TableOptions& table, const SheetColumns& data,
                         const SheetOptions& options) {
    const std::optional<size_t> block = block_under_table(table, options);
    if (!block) return TableSource{&data, 0};
    // first_col is the block's sheet column, so that the table's sheet columns can be mapped onto
    // the block's own columns.
    return TableSource{options.blocks[*block].data.get(), options.blocks[*block].col};
}

SheetLayout layout_sheet(uint64_t data_rows, uint64_t column_count, const SheetOptions& options) {
    SheetLayout layout;
    layout.first_row = first_sheet_row(options);
    // A table starting at or above this row gets no inserted header row.
    const uint64_t boundary = options.write_header_row ? layout.first_row : options.data_start_row;
    layout.first_data_row = options.write_header_row ? layout.first_row + 1 : layout.first_row;

    // A table header row is inserted where the running row number meets a table's first row,
    // which only happens while data rows are still to come.
    std::map<uint64_t, TableColumns> starts;
    for (const auto& requested : options.tables) {
        if (block_under_table(requested, options)) continue;  // over a block: no row inserted
        TableOptions table = complete_table_range(requested, data_rows, column_count);
        if (table.start_row > boundary)
            starts[table.start_row] = TableColumns{table.start_col, table.end_col};
    }
    uint64_t inserted = 0;
    // Starts ascend, so each inserted row pushes the end of the data down by one. With
    // first_data_row 2 and 3 data rows (rows 2 to 4), tables at 3 and 5 are both inserted (5 is
    // not past 4 + 1), and last_data_row becomes 6.
    for (const auto& [start, columns] : starts) {
        if (data_rows == 0 || start < layout.first_data_row) continue;
        if (start > layout.first_data_row + data_rows - 1 + inserted) break;
        layout.table_starts[start] = columns;
        ++inserted;
    }
    // With no data rows and nothing inserted this is first_data_row - 1, below the first data row.
    layout.last_data_row = layout.first_data_row + data_rows + inserted - 1;

    layout.block_areas.reserve(options.blocks.size());
    for (const DataBlock& block : options.blocks) layout.block_areas.push_back(block_area(block));
    // Must follow the block areas and last_data_row, which place() reads.
    place_cells_beyond_data(layout, column_count, options);

    if (column_count > 0) layout.last_col = column_count - 1;
    if (data_rows > 0) layout.last_row = layout.last_data_row;
    else if (options.write_header_row) layout.last_row = layout.first_row;
    for (const auto& entry : options.header_content) {
        // Entries from first_row down are not counted here.
        if (entry.row >= layout.first_row) continue;
        layout.last_row = std::max(layout.last_row, entry.row);
        layout.last_col = std::max(layout.last_col, entry.col);
    }
    for (const auto& [row, columns] : layout.cells_beyond_data) {
        layout.last_row = std::max(layout.last_row, row);
        // Columns are ascending, so the last is the widest.
        layout.last_col = std::max(layout.last_col, columns.back());
    }
    for (const BlockArea& area : layout.block_areas) {
        if (area.empty) continue;
        layout.last_row = std::max(layout.last_row, area.last_row);
        layout.last_col = std::max(layout.last_col, area.last_col);
    }
    return layout;
}

}  // namespace brisk::xml
