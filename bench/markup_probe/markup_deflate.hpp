#pragma once
// DEFLATE for worksheet XML, whose markup repeats from cell to cell and from row to row. A
// general encoder searches its window for every match; this one tries only where the same
// markup stands: the same tag of the row above, the cell before, the distance it used last.
// Each match is checked byte by byte, so a wrong guess costs size, never correctness. Values
// go as literals, except a text that starts like one seen before. Each piece is one block
// with a Huffman code fitted to its first bytes.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/byte_buffer.hpp"

namespace markup_probe {

using brisk::ByteBuffer;

// One per thread, like Deflater: it keeps the working memory of its pieces.
class MarkupDeflater {
public:
    // Appends `input` (under 4 GiB: positions are kept in 32 bits) to `out` as a piece of a
    // raw DEFLATE stream of its own, with no back references before it: a final piece ends the
    // stream, any other ends on a byte boundary, as Deflater::compress does.
    void compress(std::string_view input, bool final, ByteBuffer& out);

private:
    std::vector<uint32_t> tag_starts_;
    std::vector<uint32_t> seen_texts_;
};

// Where the values of a piece's cells lie, as the writer knows them: cell i's value is
// [starts[i], ends[i]), in order; row r's cells are row_first[r] .. row_first[r + 1].
struct CellSpans {
    const uint32_t* starts;
    const uint32_t* ends;
    const size_t* row_first;
    size_t rows;
};

// The same encoder told where the values are instead of finding the tags.
class HintedDeflater {
public:
    void compress(std::string_view input, const CellSpans& cells, bool final, ByteBuffer& out);

private:
    std::vector<uint32_t> seen_texts_;
};

}  // namespace markup_probe
