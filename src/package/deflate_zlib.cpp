// The DEFLATE and CRC-32 of a build without ISA-L: zlib at level 1, cut into pieces the same
// way, so that the archive has the same layout and only the compressed bytes differ.
#include <zlib.h>

#include <algorithm>

#include "package/deflate.hpp"

namespace brisk::package {

namespace {

// zlib counts in `uInt`, so larger buffers go through it in windows.
constexpr size_t max_window = size_t(1) << 30;
// What a flush or the end of the stream adds beyond deflateBound's estimate.
constexpr size_t flush_room = 64;

}  // namespace

std::string_view deflate_library() { return "zlib"; }

uint32_t crc32(std::string_view data) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

uint32_t crc32_combine(uint32_t first, uint32_t second, uint64_t second_length) {
    return static_cast<uint32_t>(
        ::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

struct Deflater::State {
    z_stream stream{};
    bool ready = false;
    ~State() {
        if (ready) deflateEnd(&stream);
    }
};

Deflater::Deflater() : state_(std::make_unique<State>()) {
    // Raw DEFLATE (negative window bits), as ZIP entries hold it.
    state_->ready =
        deflateInit2(&state_->stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}
Deflater::~Deflater() = default;

bool Deflater::compress(std::string_view input, bool final, ByteBuffer& out) {
    if (!state_->ready) return false;
    z_stream& stream = state_->stream;
    // Each piece starts afresh: no back references into the pieces before it.
    if (deflateReset(&stream) != Z_OK) return false;

    auto* next = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    size_t pending = input.size();
    stream.avail_in = 0;
    while (true) {
        if (stream.avail_in == 0) {
            size_t window = std::min(pending, max_window);
            stream.next_in = next;
            stream.avail_in = static_cast<uInt>(window);
            next += window;
            pending -= window;
        }
        bool last_window = pending == 0;
        int flush = !last_window ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
        // Room for the rest even if it does not shrink, so that a chunk takes one call.
        size_t room = std::min<size_t>(
            deflateBound(&stream, static_cast<uLong>(pending + stream.avail_in)) + flush_room,
            max_window);
        char* target = out.prepare(room);
        stream.next_out = reinterpret_cast<Bytef*>(target);
        stream.avail_out = static_cast<uInt>(room);
        int status = deflate(&stream, flush);
        out.commit(room - stream.avail_out);
        if (status == Z_STREAM_END) return true;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        // A flush is complete once zlib stops with room left in the output.
        if (!final && last_window && stream.avail_in == 0 && stream.avail_out > 0) return true;
        if (status == Z_BUF_ERROR && stream.avail_out == room) return false;
    }
}

}  // namespace brisk::package
