#pragma once
// Cell-format indexes that every styles part provides at the same position, so the worksheet
// writers can use them without asking the style registry.
#include <cstdint>

namespace brisk::cell_format {

inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kDateTime = 1;    // timestamps: "yyyy-mm-dd hh:mm:ss"
inline constexpr uint32_t kBoldHeader = 2;  // the styled header row
inline constexpr uint32_t kHyperlink = 9;   // blue, underlined
inline constexpr uint32_t kDate = 10;       // dates: the built-in short date

}  // namespace brisk::cell_format
