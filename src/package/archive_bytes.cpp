#include "package/archive_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "package/prefault.hpp"

namespace brisk::package {

void ArchiveBytes::append(std::string_view part) {
    size_ += part.size();
    parts_.push_back(Part{part, nullptr});
}

void ArchiveBytes::append(ByteBuffer part) {
    auto holder = std::make_unique<Holder>();
    holder->parts_left = 1;
    std::string_view bytes = part.view();  // stays where it is when the buffer moves
    holder->buffer = std::move(part);
    holders_.push_back(std::move(holder));
    size_ += bytes.size();
    parts_.push_back(Part{bytes, holders_.back().get()});
}

void ArchiveBytes::keep(std::vector<PieceBlock> blocks) {
    std::sort(blocks.begin(), blocks.end(),
              [](const PieceBlock& a, const PieceBlock& b) { return a.begin() < b.begin(); });
    std::vector<Holder*> by_address;
    by_address.reserve(blocks.size());
    for (PieceBlock& block : blocks) {
        auto holder = std::make_unique<Holder>();
        holder->block.emplace(std::move(block));
        by_address.push_back(holder.get());
        holders_.push_back(std::move(holder));
    }
    for (Part& part : parts_) {
        if (part.holder || part.bytes.empty()) continue;
        // The last block that starts at or before the part.
        auto after = std::upper_bound(
            by_address.begin(), by_address.end(), part.bytes.data(),
            [](const char* bytes, const Holder* holder) { return bytes < holder->block->begin(); });
        if (after == by_address.begin() || !(*(after - 1))->block->holds(part.bytes.data()))
            continue;  // memory the archive does not own
        part.holder = *(after - 1);
        part.holder->parts_left.fetch_add(1, std::memory_order_relaxed);
    }
}

void ArchiveBytes::move_parts(size_t first, size_t end, char* destination) {
    // The destination is mapped a window at a time, just ahead of the copy, so that it grows
    // no faster than the pieces copied into it are freed.
    constexpr size_t window = size_t(4) << 20;
    size_t total = 0;
    for (size_t i = first; i < end; ++i) total += parts_[i].bytes.size();
    char* const destination_end = destination + total;
    char* mapped_end = destination;
    for (size_t i = first; i < end; ++i) {
        Part& part = parts_[i];
        if (destination + part.bytes.size() > mapped_end) {
            char* next_end = std::min(
                std::max(destination + part.bytes.size(), mapped_end + window), destination_end);
            prefault_for_writing(mapped_end, size_t(next_end - mapped_end));
            mapped_end = next_end;
        }
        if (!part.bytes.empty()) {
            std::memcpy(destination, part.bytes.data(), part.bytes.size());
            destination += part.bytes.size();
        }
        if (part.holder && part.holder->parts_left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            part.holder->buffer = ByteBuffer();
            part.holder->block.reset();
        }
    }
}

void ArchiveBytes::move_to(char* destination) {
    // Copying into fresh memory is as much page faults as traffic, so a large archive is
    // copied in two halves at once; one thread does it all if the second cannot start.
    constexpr uint64_t parallel_from = uint64_t(16) << 20;
    size_t split = 0;
    uint64_t offset = 0;
    if (size_ >= parallel_from && std::thread::hardware_concurrency() > 1) {
        while (split < parts_.size() && offset < size_ / 2) offset += parts_[split++].bytes.size();
    }
    std::thread second_half;
    if (split > 0) {
        try {
            second_half =
                std::thread([=, this] { move_parts(split, parts_.size(), destination + offset); });
        } catch (...) {
            split = 0;
        }
    }
    move_parts(0, split > 0 ? split : parts_.size(), destination);
    if (second_half.joinable()) second_half.join();
    parts_.clear();
    holders_.clear();
    size_ = 0;
}

}  // namespace brisk::package
