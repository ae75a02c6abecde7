#pragma once
// A stretch of an entry's DEFLATE stream whose size is fixed before its text is known: a
// streamed sheet's dimension, which precedes rows that are written before their count is
// known. Empty blocks pad the text's stored block to the size, so that the bytes after it
// can be compressed (and written to the file) while the text is still to come.
#include <cstddef>
#include <string_view>

#include "model/byte_buffer.hpp"

namespace brisk::package {

// The bytes a piece for a text of at most `max_length` bytes takes.
size_t reserved_piece_size(size_t max_length);

// `text`, of at most `max_length` bytes, as exactly reserved_piece_size(max_length) bytes of
// non-final DEFLATE blocks that start and end on a byte boundary.
ByteBuffer reserved_piece(std::string_view text, size_t max_length);

}  // namespace brisk::package
