#include "xml/table_range.hpp"

namespace brisk::xml {

TableOptions complete_table_range(const TableOptions& requested, uint64_t total_rows,
                                  uint64_t column_count) {
    TableOptions completed = requested;
    if (requested.end_row == 0) {
        completed.end_row = requested.start_row + total_rows;
    } else if (requested.start_row >= 2) {
        // A table below the sheet header gets its own header row inserted above its data,
        // which pushes a given last row down by one.
        completed.end_row = requested.end_row + 1;
    }
    if (requested.end_col == 0 && column_count >= 1)
        completed.end_col = requested.start_col + column_count - 1;
    return completed;
}

}  // namespace brisk::xml
