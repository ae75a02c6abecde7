#pragma once
// Inflaters for the tests that read back what brisk compresses: ISA-L's and zlib's, two readers
// written independently of each other.
#include <doctest/doctest.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisk::testing {

// Inflates a raw DEFLATE stream that must end exactly at its last byte.
inline std::string inflate_with_isal(std::string_view compressed, size_t expected_size) {
    std::string out(expected_size + 1, '\0');
    inflate_state state;
    isal_inflate_init(&state);
    state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(compressed.data()));
    state.avail_in = uint32_t(compressed.size());
    state.next_out = reinterpret_cast<uint8_t*>(out.data());
    state.avail_out = uint32_t(out.size());
    REQUIRE(isal_inflate(&state) == ISAL_DECOMP_OK);
    CHECK(state.block_state == ISAL_BLOCK_FINISH);
    CHECK(state.avail_in == 0);
    out.resize(out.size() - state.avail_out);
    return out;
}

inline std::string inflate_with_zlib(std::string_view compressed, size_t expected_size) {
    std::string out(expected_size + 1, '\0');
    z_stream stream{};
    REQUIRE(inflateInit2(&stream, -15) == Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    CHECK(inflate(&stream, Z_FINISH) == Z_STREAM_END);
    CHECK(stream.avail_in == 0);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

}  // namespace brisk::testing
