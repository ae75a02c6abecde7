#pragma once
// Prefix codes for DEFLATE's dynamic blocks: code lengths no longer than the format allows,
// and the canonical codes they stand for.
#include <cstdint>
#include <span>

namespace markup_probe {

// Code lengths for symbols seen `counts` times, none longer than `max_length`; a symbol never
// seen gets none (0). With two or more symbols seen the code is complete, as inflaters
// require of it; a single symbol gets length 1.
void limited_code_lengths(std::span<const uint32_t> counts, unsigned max_length,
                          std::span<uint8_t> lengths);

// The canonical code of each symbol for `lengths`, bit-reversed: DEFLATE sends a code from its
// first bit, and the bit writer fills each byte from its lowest bit.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);

}  // namespace markup_probe
