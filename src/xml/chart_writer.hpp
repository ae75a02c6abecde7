#pragma once
// The chart part: one DrawingML chart document per chart of a sheet.
#include <cstdint>
#include <string>

#include "model/byte_buffer.hpp"
#include "model/chart_options.hpp"

namespace brisk::xml {

// `sheet_name` is the worksheet that holds the chart's source data; the series refer to it,
// and to the column names in its 1-based row `header_row`.
ByteBuffer write_chart_document(const ChartOptions& chart, const std::string& sheet_name,
                                uint64_t header_row);

}  // namespace brisk::xml
