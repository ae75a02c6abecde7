#pragma once
// Reads the little-endian integers that binary records hold, for checking them field by field.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brisk::testing {

inline uint64_t read_le(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | uint8_t(bytes.at(at + i));
    return value;
}
inline uint16_t u16(std::string_view bytes, size_t at) { return uint16_t(read_le(bytes, at, 2)); }
inline uint32_t u32(std::string_view bytes, size_t at) { return uint32_t(read_le(bytes, at, 4)); }
inline uint64_t u64(std::string_view bytes, size_t at) { return read_le(bytes, at, 8); }

}  // namespace brisk::testing
