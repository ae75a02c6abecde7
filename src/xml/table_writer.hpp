#pragma once
// The table part (xl/tables/tableN.xml) of one structured table.
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/table_options.hpp"

namespace brisk::xml {

// `table` must already have its range completed; `column_names` are the names of its columns
// from the first to the last, and `table_number` is its number within the workbook.
ByteBuffer write_table(const TableOptions& table, uint64_t table_number,
                       const std::vector<std::string>& column_names);

}  // namespace brisk::xml
