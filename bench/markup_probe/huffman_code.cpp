#include "huffman_code.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace markup_probe {

namespace {

constexpr unsigned kLongestCode = 15;  // DEFLATE's limit

struct Leaf {
    uint32_t count;
    uint32_t symbol;
};

// Depth of each leaf (ascending by count) in a Huffman tree, by the two-queue method: the
// nodes are made in ascending weight, so the next smallest is the front of either queue.
std::vector<uint32_t> leaf_depths(const std::vector<Leaf>& leaves) {
    const size_t n = leaves.size();
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<uint32_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; ++i) weight[i] = leaves[i].count;
    size_t next_leaf = 0;
    size_t next_node = n;
    auto take_smallest = [&](size_t made) {
        if (next_leaf < n && (next_node >= made || weight[next_leaf] <= weight[next_node]))
            return next_leaf++;
        return next_node++;
    };
    for (size_t made = n; made < 2 * n - 1; ++made) {
        const size_t a = take_smallest(made);
        const size_t b = take_smallest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = uint32_t(made);
    }
    // Every node's parent was made after it, so depths follow from the root down.
    std::vector<uint32_t> depth(2 * n - 1, 0);
    for (size_t i = 2 * n - 1; i-- > 1;) depth[i - 1] = depth[parent[i - 1]] + 1;
    depth.resize(n);
    return depth;
}

}  // namespace

void limited_code_lengths(std::span<const uint32_t> counts, unsigned max_length,
                          std::span<uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), uint8_t(0));
    std::vector<Leaf> leaves;
    for (size_t s = 0; s < counts.size(); ++s)
        if (counts[s] != 0) leaves.push_back(Leaf{counts[s], uint32_t(s)});
    if (leaves.empty()) return;
    if (leaves.size() == 1) {
        lengths[leaves[0].symbol] = 1;
        return;
    }
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
        return a.count != b.count ? a.count < b.count : a.symbol < b.symbol;
    });
    // How many codes of each length; codes deeper than allowed are brought up to the limit,
    // which over-fills the code, and then codes are moved down one level until the lengths
    // fill it exactly (Kraft's sum of 2^-length is 1 again).
    std::array<uint32_t, kLongestCode + 1> per_length{};
    for (uint32_t depth : leaf_depths(leaves)) ++per_length[std::min<uint32_t>(depth, max_length)];
    uint64_t filled = 0;
    for (unsigned length = 1; length <= max_length; ++length)
        filled += uint64_t(per_length[length]) << (max_length - length);
    const uint64_t full = uint64_t(1) << max_length;
    while (filled > full) {
        --per_length[max_length];
        for (unsigned length = max_length - 1; length > 0; --length) {
            if (per_length[length] != 0) {
                --per_length[length];
                per_length[length + 1] += 2;
                break;
            }
        }
        --filled;
    }
    // The longest codes to the rarest symbols.
    size_t leaf = 0;
    for (unsigned length = max_length; length >= 1; --length)
        for (uint32_t i = 0; i < per_length[length]; ++i)
            lengths[leaves[leaf++].symbol] = uint8_t(length);
}

void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
    std::array<uint32_t, kLongestCode + 2> per_length{};
    for (uint8_t length : lengths) ++per_length[length];
    per_length[0] = 0;
    std::array<uint32_t, kLongestCode + 2> next{};
    uint32_t code = 0;
    for (unsigned length = 1; length <= kLongestCode; ++length) {
        code = (code + per_length[length - 1]) << 1;
        next[length] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
        const unsigned length = lengths[s];
        if (length == 0) {
            codes[s] = 0;
            continue;
        }
        uint32_t value = next[length]++;
        uint32_t reversed = 0;
        for (unsigned bit = 0; bit < length; ++bit, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        codes[s] = uint16_t(reversed);
    }
}

}  // namespace markup_probe
