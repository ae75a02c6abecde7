#pragma once
// The range a table covers once the bounds it leaves open are taken from the data.
#include <cstdint>

#include "model/table_options.hpp"

namespace brisk::xml {

// `total_rows` is the sheet's data row count over all batches, `column_count` the number of
// schema fields. An end row or end column of 0 runs to the end of the data.
TableOptions complete_table_range(const TableOptions& requested, uint64_t total_rows,
                                  uint64_t column_count);

}  // namespace brisk::xml
