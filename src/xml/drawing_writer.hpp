#pragma once
// The drawing part: one two-cell anchor per chart and per picture of a sheet.
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/chart_options.hpp"
#include "model/image_options.hpp"

namespace brisk::xml {

// Charts first, then pictures; object ids run 1, 2, ... over both.
ByteBuffer write_drawing(const std::vector<ChartOptions>& charts, const std::vector<ImageOptions>& images);

// Charts alone, with object ids from 1001.
ByteBuffer write_chart_only_drawing(const std::vector<ChartOptions>& charts);

}  // namespace brisk::xml
