#pragma once
// Where a part that is written piece by piece goes. A large worksheet is handed over a chunk
// at a time while it is still being written, so its text never sits in memory whole.
#include <cstddef>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk {

// Writers hand their buffer over at the first point where the part may be cut (a row
// boundary) once it holds this much.
inline constexpr size_t kChunkSize = size_t(1) << 20;
// The capacity a chunk buffer starts with: a chunk plus room for the row that crosses the
// mark, so that the buffer seldom grows.
inline constexpr size_t kChunkRoom = kChunkSize + (size_t(64) << 10);

class ChunkSink {
public:
    virtual ~ChunkSink() = default;
    // Takes a finished chunk and returns an empty buffer with room for the next one.
    virtual ByteBuffer hand_over(ByteBuffer chunk) = 0;
    // Takes a finished chunk and leaves room after it for a text of at most `max_length`
    // bytes that is known only once the rest of the part is written (the dimension of a sheet
    // whose rows are counted as they are read); fill_reserved() gives it, before finish().
    // Returns an empty buffer for what follows the room.
    virtual ByteBuffer hand_over_with_room(ByteBuffer chunk, size_t max_length) = 0;
    virtual void fill_reserved(std::string_view text) = 0;
    // Takes the last chunk: the part is complete.
    virtual void finish(ByteBuffer last) = 0;
};

}  // namespace brisk
