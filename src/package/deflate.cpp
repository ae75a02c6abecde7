/*
 * Computes CRC-32 through ISA-L and compresses a whole input into one raw DEFLATE stream at level
 * 1. Each call reinitialises the stream but reuses the level buffer held in State. The input is
 * fed in windows of at most 1 GiB, and the output is grown call by call until the encoder reaches
 * its end state.
 */
#include "package/deflate.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <vector>

namespace brisk::package {

namespace {

// The encoder counts in 32-bit fields, so larger buffers go through it in windows.
constexpr size_t max_window = size_t(1) << 30;
constexpr size_t min_output_room = size_t(64) << 10;

}  // namespace

uint32_t crc32(std::string_view data) {
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

struct Deflater::State {
    isal_zstream stream;
    std::vector<uint8_t> level_buffer = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
};

Deflater::Deflater() : state_(std::make_unique<State>()) {}
Deflater::~Deflater() = default;

bool Deflater::compress(std::string_view input, ByteBuffer& out) {
    isal_zstream& stream = state_->stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = state_->level_buffer.data();
    stream.level_buf_size = static_cast<uint32_t>(state_->level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.flush = NO_FLUSH;

    auto* next = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
    size_t pending = input.size();
    stream.avail_in = 0;
    while (true) {
        if (stream.avail_in == 0) {
            // A 3 GiB input gives three 1 GiB windows. Each is refilled only after the encoder has
            // consumed the previous one.
            size_t window = std::min(pending, max_window);
            stream.next_in = next;
            stream.avail_in = static_cast<uint32_t>(window);
            next += window;
            pending -= window;
        }
        stream.end_of_stream = pending == 0;
        // XML shrinks to about a quarter; already compressed data grows the buffer by doubling.
        size_t room = std::min(std::max((pending + stream.avail_in) / 4, min_output_room), max_window);
        char* target = out.prepare(room);
        stream.next_out = reinterpret_cast<uint8_t*>(target);
        stream.avail_out = static_cast<uint32_t>(room);
        if (isal_deflate(&stream) != COMP_OK) return false;
        out.commit(room - stream.avail_out);
        // Without the end state the loop goes on with the same window and fresh output room.
        if (stream.internal_state.state == ZSTATE_END) return true;
    }
}

}  // namespace brisk::package
