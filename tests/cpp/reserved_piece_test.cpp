// The room left in a DEFLATE stream for a text given later: always the same size, and the
// stream around it inflates, with zlib and with ISA-L, to the text in its place.
#include "package/reserved_piece.hpp"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

#include "inflate.hpp"
#include "package/deflate.hpp"

using brisk::ByteBuffer;
using brisk::testing::inflate_with_isal;
using brisk::testing::inflate_with_zlib;
using namespace brisk::package;

namespace {

constexpr size_t kMaxLength = 32;

}  // namespace

TEST_CASE("a reserved piece keeps its size and inflates to its text between two pieces") {
    const std::string before = "<worksheet><dimension ref=\"";
    const std::string after = "\"/><sheetData><row r=\"1\"/></sheetData></worksheet>";
    Deflater deflater;
    for (size_t length = 0; length <= kMaxLength; ++length) {
        CAPTURE(length);
        std::string text;
        for (size_t i = 0; i < length; ++i) text.push_back(char('A' + i % 26));
        const ByteBuffer room = reserved_piece(text, kMaxLength);
        CHECK(room.size() == reserved_piece_size(kMaxLength));

        ByteBuffer stream;
        REQUIRE(deflater.compress(before, false, stream));
        stream.append(room.view());
        REQUIRE(deflater.compress(after, true, stream));
        const std::string whole = before + text + after;
        CHECK(inflate_with_zlib(stream.view(), whole.size()) == whole);
        CHECK(inflate_with_isal(stream.view(), whole.size()) == whole);
    }
}

TEST_CASE("a text longer than its room is refused") {
    CHECK_THROWS_AS(reserved_piece(std::string(kMaxLength + 1, 'x'), kMaxLength),
                    std::length_error);
}
