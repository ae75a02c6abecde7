#pragma once
// A finished archive held as its headers and compressed pieces in order, so that it is copied
// once, straight into its final place, and each piece's memory is given back as soon as it is
// copied: the archive never lies in memory twice.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/byte_buffer.hpp"
#include "package/piece_arena.hpp"

namespace brisk::package {

class ArchiveBytes {
public:
    uint64_t size() const { return size_; }
    // Bytes that lie in memory the archive is given by `keep`.
    void append(std::string_view part);
    // Bytes the archive takes over.
    void append(ByteBuffer part);
    // The blocks that the parts appended as views lie in, once every part is appended.
    void keep(std::vector<PieceBlock> blocks);
    // Copies all size() bytes to `destination`, freeing each block and buffer once all of its
    // parts are copied; the archive is empty afterwards. Never throws.
    void move_to(char* destination);

private:
    // Memory that holds parts, freed when the last of them is copied.
    struct Holder {
        ByteBuffer buffer;
        std::optional<PieceBlock> block;
        std::atomic<size_t> parts_left{0};
    };
    struct Part {
        std::string_view bytes;
        Holder* holder = nullptr;
    };

    void move_parts(size_t first, size_t end, char* destination);

    std::vector<Part> parts_;
    std::vector<std::unique_ptr<Holder>> holders_;
    uint64_t size_ = 0;
};

}  // namespace brisk::package
