#pragma once
// The drawing part: one two-cell anchor per chart and per picture of a sheet.
#include <cstdint>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/chart_options.hpp"
#include "model/image_options.hpp"

namespace brisk::xml {

// Charts first, then pictures; object ids run from `first_object_id` over both.
ByteBuffer write_drawing(const std::vector<ChartOptions>& charts,
                         const std::vector<ImageOptions>& images, uint32_t first_object_id);

}  // namespace brisk::xml
