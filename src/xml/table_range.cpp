#include "xml/table_range.hpp"

namespace brisk::xml {

TableSpec complete_table_range(const TableSpec& spec, uint64_t total_rows, uint64_t column_count) {
    TableSpec completed = spec;
    if (spec.end_row == 0) {
        completed.end_row = spec.start_row + total_rows;
    } else if (spec.start_row >= 2) {
        // A table below the sheet header gets its own header row inserted above its data,
        // which pushes a given last row down by one.
        completed.end_row = spec.end_row + 1;
    }
    if (spec.end_col == 0 && column_count >= 1) completed.end_col = spec.start_col + column_count - 1;
    return completed;
}

}  // namespace brisk::xml
