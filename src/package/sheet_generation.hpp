#pragma once
// Generates the worksheet XML of several sheets, one after the other or on a pool of worker
// threads created for the call; results come back in input order either way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/result.hpp"

namespace brisk::package {

// `generate_one(i)` produces sheet i; it must only read shared inputs. With fewer than two
// sheets or `num_threads` below 2 everything runs on the calling thread.
Result<std::vector<ByteBuffer>> generate_sheets(
    size_t sheet_count, uint64_t num_threads,
    const std::function<Result<ByteBuffer>(size_t)>& generate_one);

}  // namespace brisk::package
