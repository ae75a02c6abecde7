#pragma once
// One picture of a sheet, parsed from its option dict. The record owns the picture's bytes,
// which are moved into the media part unchanged. Rows and columns are zero-based.
#include <cstdint>
#include <string>

#include "model/byte_buffer.hpp"

namespace brisk {

struct ImageOptions {
    ByteBuffer data;
    // ASCII letters and digits only: it becomes part of the media part's name.
    std::string extension;
    // The cells the picture is stretched between.
    uint64_t from_col = 0;
    uint64_t from_row = 0;
    uint64_t to_col = 0;
    uint64_t to_row = 0;
};

}  // namespace brisk
