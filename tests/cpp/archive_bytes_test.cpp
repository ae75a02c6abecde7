// The archive held as parts: parts in piece blocks and in buffers of their own come out in
// order, in one thread or in two halves, and the archive is empty once copied out.
#include "package/archive_bytes.hpp"

#include <doctest/doctest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "package/piece_arena.hpp"

using brisk::ByteBuffer;
using brisk::package::ArchiveBytes;
using brisk::package::PieceArena;

namespace {

// Distinct text per part, so that a part out of place shows.
std::string part_text(size_t index, size_t size) {
    std::string text;
    while (text.size() < size) text += "part " + std::to_string(index) + ";";
    text.resize(size);
    return text;
}

}  // namespace

TEST_CASE("an archive comes out whole and in order, wherever its parts lie") {
    // Small enough for one copying thread, and large enough for two halves.
    for (size_t part_size : {size_t(1000), size_t(300) << 10}) {
        CAPTURE(part_size);
        PieceArena first_arena, second_arena;
        ArchiveBytes archive;
        std::string expected;
        for (size_t i = 0; i < 120; ++i) {
            std::string text = part_text(i, part_size + i);
            expected += text;
            if (i % 3 == 0) archive.append(ByteBuffer(text));  // a header, or a piece of its own
            else archive.append((i % 3 == 1 ? first_arena : second_arena).store(text));
        }
        archive.append(std::string_view());  // an empty piece is no part of any memory
        std::vector<brisk::package::PieceBlock> blocks = first_arena.release();
        for (auto& block : second_arena.release()) blocks.push_back(std::move(block));
        archive.keep(std::move(blocks));
        REQUIRE(archive.size() == expected.size());

        std::string copied(expected.size(), '\0');
        archive.move_to(copied.data());
        CHECK(copied == expected);
        CHECK(archive.size() == 0);
    }
}
