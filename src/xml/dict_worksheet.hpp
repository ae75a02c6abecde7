#pragma once
// The worksheet part of one sheet of write_sheet or write_sheets: a header row of column
// names, one row per value position, and the drawing reference when the sheet has charts.
#include <cstdint>

#include "model/byte_buffer.hpp"
#include "model/dict_sheet.hpp"

namespace brisk::xml {

// The sheet's columns must all hold as many values as the first. Cannot fail.
ByteBuffer write_dict_worksheet(const DictSheet& sheet, uint64_t chart_count);

// The capacity reserved for the worksheet, estimated from the first rows of every column.
size_t dict_worksheet_estimate(const DictSheet& sheet);

}  // namespace brisk::xml
