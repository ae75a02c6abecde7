#include "package/reserved_piece.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace brisk::package {

namespace {

// The header of a stored block and its length fields, and the bytes an empty stored block
// takes from a byte boundary.
constexpr size_t kStoredLengthBytes = 4;
constexpr size_t kEmptyStoredBlock = 1 + kStoredLengthBytes;
// An empty block of the fixed codes: its 3 header bits and the 7-bit end-of-block code.
constexpr unsigned kEmptyFixedBlockBits = 10;
constexpr unsigned kMostFixedBlocks = 8;
// Any total of at least this many bytes can be made of the pieces below (see layout_of).
constexpr size_t kLeastPadding = 9;

// The bytes that `fixed_blocks` empty fixed blocks and the header of a stored block take from a
// byte boundary to the next, where the stored block's length fields start.
size_t fixed_run_bytes(unsigned fixed_blocks) {
    return (fixed_blocks * kEmptyFixedBlockBits + 3 + 7) / 8;
}

// How `size` bytes hold a text of `length` bytes: empty stored blocks, then (when `realign`)
// empty fixed blocks closed by an empty stored block, then empty fixed blocks before the
// stored block of the text. An empty fixed block is 10 bits long, so runs of them shift
// where the next stored block's length fields start by one byte at a time.
struct Layout {
    size_t empty_stored = 0;
    bool realign = false;
    unsigned realigning_fixed = 0;
    unsigned leading_fixed = 0;
};

Layout layout_of(size_t size, size_t length) {
    for (unsigned leading = 0; leading < kMostFixedBlocks; ++leading) {
        for (int realigning = -1; realigning < int(kMostFixedBlocks); ++realigning) {
            size_t used = length + kStoredLengthBytes + fixed_run_bytes(leading);
            if (realigning >= 0) used += fixed_run_bytes(unsigned(realigning)) + kStoredLengthBytes;
            if (used > size || (size - used) % kEmptyStoredBlock != 0) continue;
            return Layout{(size - used) / kEmptyStoredBlock, realigning >= 0,
                          unsigned(std::max(realigning, 0)), leading};
        }
    }
    throw std::logic_error("no layout of a reserved DEFLATE piece");
}

// Bits in DEFLATE's order: least significant first.
class BitWriter {
public:
    explicit BitWriter(ByteBuffer& out) : out_(out) {}
    void bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (used_ == 0) out_.push_back('\0');
            if ((value >> i) & 1u) {
                char* last = out_.data() + out_.size() - 1;
                *last = char(uint8_t(*last) | uint8_t(1u << used_));
            }
            used_ = (used_ + 1) % 8;
        }
    }
    void align() { used_ = 0; }
    void empty_fixed_block() { bits(0b010, 3 + 7); }  // not final, fixed codes, end of block
    void stored_block(std::string_view text) {
        bits(0, 3);  // not final, stored
        align();
        const auto length = uint16_t(text.size());
        const auto complement = uint16_t(~length);
        const char fields[kStoredLengthBytes] = {char(length & 0xFF), char(length >> 8),
                                                 char(complement & 0xFF), char(complement >> 8)};
        out_.append(std::string_view(fields, kStoredLengthBytes));
        out_.append(text);
    }

private:
    ByteBuffer& out_;
    unsigned used_ = 0;  // bits used in the last byte
};

}  // namespace

size_t reserved_piece_size(size_t max_length) {
    return kEmptyStoredBlock + max_length + kLeastPadding;
}

ByteBuffer reserved_piece(std::string_view text, size_t max_length) {
    if (text.size() > max_length) throw std::length_error("text longer than its reserved piece");
    const Layout layout = layout_of(reserved_piece_size(max_length), text.size());
    ByteBuffer out;
    BitWriter writer(out);
    for (size_t i = 0; i < layout.empty_stored; ++i) writer.stored_block({});
    if (layout.realign) {
        for (unsigned i = 0; i < layout.realigning_fixed; ++i) writer.empty_fixed_block();
        writer.stored_block({});
    }
    for (unsigned i = 0; i < layout.leading_fixed; ++i) writer.empty_fixed_block();
    writer.stored_block(text);
    return out;
}

}  // namespace brisk::package
