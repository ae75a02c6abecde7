#pragma once
// Raw DEFLATE streams at the fastest level and the CRC-32 that ZIP entries carry.
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk::package {

uint32_t crc32(std::string_view data);

// One compressor per thread: it owns the encoder state and the working memory of the level,
// so that each entry a thread compresses reuses them.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends one complete raw DEFLATE stream of `input` to `out` (an empty input still gives a
    // valid stream). False only if the encoder rejects its own settings.
    bool compress(std::string_view input, ByteBuffer& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisk::package
