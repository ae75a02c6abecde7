#pragma once
// Whole parts that recur from write to write (the package relationships, the core
// properties, a default styles part, the workbook of one "Sheet1"), kept compressed for the
// life of the process so that a small workbook does not pay to compress them every time. A
// part is found by its exact bytes, so a part that differs is simply compressed anew.
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk::package {

struct CompressedPart {
    ByteBuffer data;  // a final DEFLATE piece
    uint32_t crc = 0;
};

// Parts larger than this are not kept.
inline constexpr size_t kRecurringPartLimit = size_t(16) << 10;

// The compressed form of `part` if it was kept before: a copy, safe from any thread.
std::optional<CompressedPart> find_recurring_part(std::string_view part);

// Keeps the compressed form of `part`; the oldest goes once enough parts are kept.
void keep_recurring_part(std::string_view part, std::string_view compressed, uint32_t crc);

}  // namespace brisk::package
