#pragma once
// The plot of a chart document: the chart-kind element with its series and labels, and the
// axes, for each of the six chart kinds.
#include <cstdint>
#include <string_view>

#include "model/byte_buffer.hpp"
#include "model/chart_options.hpp"

namespace brisk::xml {

// `header_row` is the 1-based sheet row that holds the column names: a series without a
// given name refers to its cell there.
void write_plot(const ChartOptions& chart, std::string_view sheet_name, uint64_t header_row,
                ByteBuffer& out);

}  // namespace brisk::xml
