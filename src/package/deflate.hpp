#pragma once
// Raw DEFLATE at the fastest level and the CRC-32 that ZIP entries carry, from ISA-L
// (deflate_isal.cpp) or, in a build without it, from zlib (deflate_zlib.cpp).
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk::package {

// "isal" or "zlib": the library this build compresses with.
std::string_view deflate_library();

uint32_t crc32(std::string_view data);

// The CRC-32 of two pieces joined, from the CRC of each and the length of the second; lets
// the chunks of one entry be checked on different threads.
uint32_t crc32_combine(uint32_t first, uint32_t second, uint64_t second_length);

// One compressor per thread: it owns the encoder state and the working memory of the level,
// so that every piece a thread compresses reuses them.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends `input` to `out` as a piece of a raw DEFLATE stream of its own, with no back
    // references before it. A final piece ends the stream (an empty input still gives a
    // valid one); any other ends on a byte boundary without closing the stream, so that the
    // next piece can follow it directly. False only if the encoder rejects its own settings.
    bool compress(std::string_view input, bool final, ByteBuffer& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisk::package
