#pragma once
// The plot of a chart document: the chart-kind element with its series and labels, and the
// axes, for each of the six chart kinds.
#include <string_view>

#include "model/byte_buffer.hpp"
#include "model/chart_options.hpp"

namespace brisk::xml {

void write_plot(const ChartOptions& chart, std::string_view sheet_name, ByteBuffer& out);

}  // namespace brisk::xml
