#pragma once
// Maps keyed by a (row, column) cell: rows are 1-based sheet rows, columns 0-based.
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace brisk {

struct CellKey {
    uint64_t row = 0;
    uint64_t col = 0;
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    size_t operator()(const CellKey& key) const noexcept {
        uint64_t h = key.row * 0x9E3779B97F4A7C15ull ^ (key.col + 0x632BE59BD9B4E019ull);
        return size_t(h ^ (h >> 29));
    }
};

template <class V>
using CellMap = std::unordered_map<CellKey, V, CellKeyHash>;

// Column position -> cell-format index, and (row, column) -> cell-format index.
using ColumnFormatIndexes = std::unordered_map<uint64_t, uint32_t>;
using CellFormatIndexes = CellMap<uint32_t>;

// The cell formats of a data block: by column position, and of its header cells when the
// block has a style of its own for them.
struct BlockFormatIndexes {
    ColumnFormatIndexes columns;
    std::optional<uint32_t> header;
};

}  // namespace brisk
