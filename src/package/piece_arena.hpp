#pragma once
// Memory for the compressed pieces of one compression thread. Pieces live until the archive
// is written, so they are packed into a few growing blocks: a large workbook maps a handful
// of blocks rather than one region per piece, and the pages are mapped ahead of the copy.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "model/byte_buffer.hpp"
#include "package/prefault.hpp"

namespace brisk::package {

class PieceArena {
public:
    // A copy of `bytes` that stays in place as long as the arena or its released blocks.
    std::string_view store(std::string_view bytes) {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bytes.size())
            add_block(bytes.size());
        ByteBuffer& block = blocks_.back();
        char* place = block.prepare(bytes.size());  // within the capacity: never moves
        prefault_for_writing(place, bytes.size());
        if (!bytes.empty()) std::memcpy(place, bytes.data(), bytes.size());
        block.commit(bytes.size());
        return {place, bytes.size()};
    }

    // Hands over the blocks, with every piece stored so far.
    std::vector<ByteBuffer> release() { return std::exchange(blocks_, {}); }

private:
    static constexpr size_t first_block = size_t(1) << 20;
    static constexpr size_t largest_block = size_t(16) << 20;

    void add_block(size_t at_least) {
        ByteBuffer block;
        block.reserve(std::max(at_least, next_block_));
        blocks_.push_back(std::move(block));
        next_block_ = std::min(next_block_ * 2, largest_block);
    }

    std::vector<ByteBuffer> blocks_;
    size_t next_block_ = first_block;
};

}  // namespace brisk::package
