#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <vector>

#include "package/deflate.hpp"

namespace brisk::package {

namespace {

// The encoder counts in 32-bit fields, so larger buffers go through it in windows.
constexpr size_t max_window = size_t(1) << 30;
constexpr size_t min_output_room = size_t(4) << 10;

// CRC-32 polynomials in the reflected form the checksum uses: bit 31 is x^0.
constexpr uint32_t crc_polynomial = 0xEDB88320;
constexpr uint32_t x_power_0 = 0x80000000;
constexpr uint32_t x_power_8 = x_power_0 >> 8;

// a * b modulo the CRC polynomial.
uint32_t multiply_modulo(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = x_power_0; bit != 0 && a != 0; bit >>= 1) {
        if (a & bit) {
            product ^= b;
            a ^= bit;
        }
        b = (b & 1) ? (b >> 1) ^ crc_polynomial : b >> 1;
    }
    return product;
}

// x^(8n) modulo the CRC polynomial, by squaring.
uint32_t x_power_of_bytes(uint64_t n) {
    uint32_t result = x_power_0;
    for (uint32_t square = x_power_8; n != 0; n >>= 1) {
        if (n & 1) result = multiply_modulo(result, square);
        square = multiply_modulo(square, square);
    }
    return result;
}

}  // namespace

std::string_view deflate_library() { return "isal"; }

uint32_t crc32(std::string_view data) {
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// The CRC of the joined pieces is the first CRC moved past the second piece's bits (a
// multiplication by x^(8n)) plus the second CRC; the pre- and post-conditioning cancel out.
uint32_t crc32_combine(uint32_t first, uint32_t second, uint64_t second_length) {
    if (first == 0) return second;  // nothing to move: an entry's first piece
    return multiply_modulo(x_power_of_bytes(second_length), first) ^ second;
}

// The encoder gathers the tokens of a block in the level buffer before it codes them. With
// the medium buffer they are still in the core's cache when coded: on worksheet XML the
// default (larger) buffer cost 5 to 12 % more time for output 0.05 % smaller.
constexpr size_t level_buffer_size = ISAL_DEF_LVL1_MEDIUM;

struct Deflater::State {
    isal_zstream stream;
    std::vector<uint8_t> level_buffer = std::vector<uint8_t>(level_buffer_size);
};

Deflater::Deflater() : state_(std::make_unique<State>()) {}
Deflater::~Deflater() = default;

bool Deflater::compress(std::string_view input, bool final, ByteBuffer& out) {
    isal_zstream& stream = state_->stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = state_->level_buffer.data();
    stream.level_buf_size = static_cast<uint32_t>(state_->level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;

    auto* next = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
    size_t pending = input.size();
    stream.avail_in = 0;
    while (true) {
        if (stream.avail_in == 0) {
            size_t window = std::min(pending, max_window);
            stream.next_in = next;
            stream.avail_in = static_cast<uint32_t>(window);
            next += window;
            pending -= window;
        }
        bool last_window = pending == 0;
        stream.end_of_stream = final && last_window;
        stream.flush = !final && last_window ? SYNC_FLUSH : NO_FLUSH;
        // Room for the rest even if it does not shrink, so that a chunk takes one call.
        size_t rest = pending + stream.avail_in;
        size_t room = std::min(rest + rest / 8 + min_output_room, max_window);
        char* target = out.prepare(room);
        stream.next_out = reinterpret_cast<uint8_t*>(target);
        stream.avail_out = static_cast<uint32_t>(room);
        uint32_t input_before = stream.avail_in;
        if (isal_deflate(&stream) != COMP_OK) return false;
        out.commit(room - stream.avail_out);
        // A flush is complete once the encoder stops with room left in the output.
        if (final ? stream.internal_state.state == ZSTATE_END
                  : last_window && stream.avail_in == 0 && stream.avail_out > 0)
            return true;
        // A call that neither read nor wrote anything would be repeated forever.
        if (stream.avail_out == room && stream.avail_in == input_before && last_window)
            return false;
    }
}

}  // namespace brisk::package
