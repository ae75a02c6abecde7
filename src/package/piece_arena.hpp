#pragma once
// Memory for the compressed pieces of one compression thread. Pieces live until the archive
// is copied out, so they are packed into a few growing blocks: a large workbook maps a
// handful of blocks rather than one region per piece, the pages are mapped ahead of the copy,
// and each block is mapped on its own, so that it goes back to the system as soon as its
// pieces are copied (memory freed to the allocator may stay with the process).
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "package/prefault.hpp"

namespace brisk::package {

class PieceBlock {
public:
    explicit PieceBlock(size_t capacity) : capacity_(capacity) {
        void* mapped =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(mapped);
    }
    ~PieceBlock() {
        if (data_) ::munmap(data_, capacity_);
    }
    PieceBlock(PieceBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    PieceBlock& operator=(PieceBlock&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }

    size_t room() const { return capacity_ - size_; }
    bool holds(const char* bytes) const { return bytes >= data_ && bytes < data_ + size_; }
    const char* begin() const { return data_; }
    // Appends `bytes`, which must fit the room left, and returns where they lie.
    std::string_view store(std::string_view bytes) {
        char* place = data_ + size_;
        prefault_for_writing(place, bytes.size());
        if (!bytes.empty()) std::memcpy(place, bytes.data(), bytes.size());
        size_ += bytes.size();
        return {place, bytes.size()};
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class PieceArena {
public:
    // A copy of `bytes` that stays in place as long as the arena or its released blocks.
    std::string_view store(std::string_view bytes) {
        if (blocks_.empty() || blocks_.back().room() < bytes.size()) add_block(bytes.size());
        return blocks_.back().store(bytes);
    }

    // Hands over the blocks, with every piece stored so far.
    std::vector<PieceBlock> release() { return std::exchange(blocks_, {}); }

private:
    static constexpr size_t first_block = size_t(1) << 20;
    // Small enough that the blocks whose pieces are partly copied weigh little.
    static constexpr size_t largest_block = size_t(4) << 20;

    void add_block(size_t at_least) {
        blocks_.emplace_back(std::max(at_least, next_block_));
        next_block_ = std::min(next_block_ * 2, largest_block);
    }

    std::vector<PieceBlock> blocks_;
    size_t next_block_ = first_block;
};

}  // namespace brisk::package
