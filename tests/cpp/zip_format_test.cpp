// ZIP header records, field by field: the classic layout, and the ZIP64 fields exactly for the
// values that overflow their classic ones.
#include "package/zip_format.hpp"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "little_endian.hpp"

using brisk::ByteBuffer;
using brisk::package::ZipEntryRecord;
using brisk::testing::u16;
using brisk::testing::u32;
using brisk::testing::u64;

namespace {

// Every field at or above this value moves to ZIP64, and its classic field then holds this value
// itself.
constexpr uint64_t kOver32 = 0xFFFFFFFFull;  // the first value a 32-bit field cannot state

// Only the sizes and the offset vary; the name and the CRC are the same in every record.
ZipEntryRecord entry(uint64_t compressed, uint64_t uncompressed, uint64_t offset) {
    return ZipEntryRecord{"xl/worksheets/sheet1.xml", 0xCAFEBABE, compressed, uncompressed, offset};
}

// Serialises one record into a fresh buffer and copies it out, so the tests can read fields by
// offset.
std::string local_header(const ZipEntryRecord& record) {
    ByteBuffer out;
    brisk::package::append_local_header(out, record);
    return std::string(out.view());
}

std::string central_record(const ZipEntryRecord& record) {
    ByteBuffer out;
    brisk::package::append_central_record(out, record);
    return std::string(out.view());
}

std::string end_records(uint64_t count, uint64_t directory_offset, uint64_t directory_size) {
    ByteBuffer out;
    brisk::package::append_end_records(out, count, directory_offset, directory_size);
    return std::string(out.view());
}

}  // namespace

TEST_CASE("a classic local header states every field in place") {
    // The offset 42 appears nowhere in the result, because a local header has no offset field.
    const ZipEntryRecord record = entry(1234, 56789, 42);
    const std::string header = local_header(record);
    // The 30-byte fixed part and the name, with no extra field.
    REQUIRE(header.size() == 30 + record.name.size());
    // The local file header signature.
    CHECK(u32(header, 0) == 0x04034B50);
    CHECK(u16(header, 4) == 20);      // version needed
    CHECK(u16(header, 6) == 0x0800);  // names are UTF-8
    CHECK(u16(header, 8) == 8);       // DEFLATE
    CHECK(u32(header, 10) == 0);      // time and date
    CHECK(u32(header, 14) == 0xCAFEBABE);
    // The compressed size is at byte 18 and the uncompressed size at byte 22.
    CHECK(u32(header, 18) == 1234);
    CHECK(u32(header, 22) == 56789);
    CHECK(u16(header, 26) == record.name.size());
    CHECK(u16(header, 28) == 0);
    CHECK(header.substr(30) == record.name);
}

TEST_CASE("a local header carries both sizes in ZIP64 once either overflows") {
    struct Case {
        uint64_t compressed, uncompressed;
    };
    // Either size alone at kOver32, then both far beyond it.
    for (Case sizes : {Case{kOver32, 10}, Case{10, kOver32}, Case{uint64_t(5) << 32, 1ull << 40}}) {
        CAPTURE(sizes.compressed);
        CAPTURE(sizes.uncompressed);
        const ZipEntryRecord record = entry(sizes.compressed, sizes.uncompressed, 0);
        const std::string header = local_header(record);
        // Twenty more bytes: the extra field's 4-byte tag and length plus two 8-byte sizes.
        REQUIRE(header.size() == 30 + record.name.size() + 20);
        // Version 45 is the version needed to read ZIP64.
        CHECK(u16(header, 4) == 45);
        CHECK(u32(header, 18) == kOver32);
        // Both classic fields hold kOver32 even when one size fits; in the first case the
        // uncompressed 10 still reads as kOver32.
        CHECK(u32(header, 22) == kOver32);
        CHECK(u16(header, 28) == 20);
        const size_t extra = 30 + record.name.size();
        // Tag 1 is the ZIP64 extended information field.
        CHECK(u16(header, extra) == 1);
        CHECK(u16(header, extra + 2) == 16);
        // The uncompressed size comes first, then the compressed size.
        CHECK(u64(header, extra + 4) == sizes.uncompressed);
        CHECK(u64(header, extra + 12) == sizes.compressed);
    }
}

TEST_CASE("a local header far into the archive needs ZIP64 to be read but no extra field") {
    const std::string header = local_header(entry(100, 200, kOver32));
    CHECK(u16(header, 4) == 45);
    CHECK(u32(header, 18) == 100);
    CHECK(u32(header, 22) == 200);
    // The sizes stay in place and no extra field is written, since only the offset overflows and a
    // local header has no offset to move.
    CHECK(u16(header, 28) == 0);
}

TEST_CASE("a central record's ZIP64 field holds exactly the overflowing values, in order") {
    struct Case {
        uint64_t compressed, uncompressed, offset;
        std::vector<uint64_t> extra;  // uncompressed, compressed, offset: those that overflow
    };
    const std::vector<Case> cases = {
        {1, 2, 3, {}},
        {kOver32 - 1, kOver32 - 1, kOver32 - 1, {}},
        {kOver32, 2, 3, {kOver32}},
        {1, 1ull << 33, 3, {1ull << 33}},
        {1, 2, 1ull << 34, {1ull << 34}},
        {1ull << 35, 1ull << 36, 1ull << 37, {1ull << 36, 1ull << 35, 1ull << 37}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.compressed);
        CAPTURE(c.uncompressed);
        CAPTURE(c.offset);
        const ZipEntryRecord record = entry(c.compressed, c.uncompressed, c.offset);
        const std::string central = central_record(record);
        // The extra field is a 4-byte tag and length plus 8 bytes per overflowing value; the last
        // case has three values and gives 28.
        const size_t extra_size = c.extra.empty() ? 0 : 4 + 8 * c.extra.size();
        REQUIRE(central.size() == 46 + record.name.size() + extra_size);
        CHECK(u32(central, 0) == 0x02014B50);
        // kOver32 - 1 in every field stays classic with version 20; any overflow raises the
        // version to 45.
        CHECK(u16(central, 6) == (c.extra.empty() ? 20 : 45));
        CHECK(u16(central, 8) == 0x0800);
        CHECK(u32(central, 16) == 0xCAFEBABE);
        // Each classic field holds its value when it fits and kOver32 when the value moves to
        // ZIP64.
        CHECK(u32(central, 20) == std::min(c.compressed, kOver32));
        CHECK(u32(central, 24) == std::min(c.uncompressed, kOver32));
        CHECK(u16(central, 28) == record.name.size());
        CHECK(u16(central, 30) == extra_size);
        CHECK(u16(central, 32) == 0);  // comment
        // The local header's offset is at byte 42.
        CHECK(u32(central, 42) == std::min(c.offset, kOver32));
        CHECK(central.substr(46, record.name.size()) == record.name);
        if (c.extra.empty()) continue;
        const size_t extra = 46 + record.name.size();
        CHECK(u16(central, extra) == 1);
        // This length counts only the values, not the tag and length fields.
        CHECK(u16(central, extra + 2) == 8 * c.extra.size());
        for (size_t k = 0; k < c.extra.size(); ++k) {
            // The values appear in the order uncompressed, compressed, offset, leaving out those
            // that fit.
            CHECK(u64(central, extra + 4 + 8 * k) == c.extra[k]);
        }
    }
}

TEST_CASE("a small archive ends with the classic end record alone") {
    const std::string end = end_records(3, 1000, 200);
    REQUIRE(end.size() == 22);
    CHECK(u32(end, 0) == 0x06054B50);
    // The entries on this disk and the total entries, both 3.
    CHECK(u16(end, 8) == 3);
    CHECK(u16(end, 10) == 3);
    // The directory size is at byte 12 and its offset at byte 16.
    CHECK(u32(end, 12) == 200);
    CHECK(u32(end, 16) == 1000);
    CHECK(u16(end, 20) == 0);
    // A count of 0xFFFF still fits the classic record. Unlike the 32-bit fields, where an all-ones
    // value counts as overflow, it does not here.
    CHECK(end_records(0xFFFF, 0, 0).size() == 22);
}

TEST_CASE("an archive beyond the classic limits gets the ZIP64 end record and locator first") {
    struct Case {
        uint64_t count, directory_offset, directory_size;
    };
    // A count one past 0xFFFF, or the offset or the size at kOver32.
    for (Case c : {Case{0x10000, 10, 20}, Case{5, kOver32, 20}, Case{5, 10, kOver32}}) {
        CAPTURE(c.count);
        CAPTURE(c.directory_offset);
        CAPTURE(c.directory_size);
        const std::string end = end_records(c.count, c.directory_offset, c.directory_size);
        // The 56-byte ZIP64 end record, then the 20-byte locator, then the 22-byte classic end
        // record.
        REQUIRE(end.size() == 56 + 20 + 22);
        CHECK(u32(end, 0) == 0x06064B50);
        // The record's size counts the bytes after this field: 56 - 12 = 44.
        CHECK(u64(end, 4) == 44);
        CHECK(u16(end, 14) == 45);
        CHECK(u64(end, 24) == c.count);
        CHECK(u64(end, 32) == c.count);
        CHECK(u64(end, 40) == c.directory_size);
        CHECK(u64(end, 48) == c.directory_offset);
        CHECK(u32(end, 56) == 0x07064B50);
        // The ZIP64 end record starts right after the central directory.
        CHECK(u64(end, 64) == c.directory_offset + c.directory_size);
        // The total number of disks is one.
        CHECK(u32(end, 72) == 1);
        CHECK(u32(end, 76) == 0x06054B50);
        // The classic fields are clipped: a count of 0x10000 states 0xFFFF, and an offset of
        // kOver32 states kOver32.
        CHECK(u16(end, 84) == std::min<uint64_t>(c.count, 0xFFFF));
        CHECK(u32(end, 88) == std::min(c.directory_size, kOver32));
        CHECK(u32(end, 92) == std::min(c.directory_offset, kOver32));
    }
}
