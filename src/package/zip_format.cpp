#include "package/zip_format.hpp"

namespace brisk::package {

namespace {

constexpr uint32_t local_signature = 0x04034B50;
constexpr uint32_t central_signature = 0x02014B50;
constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t zip64_end_signature = 0x06064B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;

constexpr uint16_t version_made_by = 0x0B3E;
constexpr uint16_t version_classic = 20;
constexpr uint16_t version_zip64 = 45;
constexpr uint16_t flag_utf8_names = 0x0800;
constexpr uint16_t method_deflate = 8;
constexpr uint32_t external_attributes = 0x0080u << 16;
constexpr uint16_t zip64_extra_id = 0x0001;

// A 32-bit field holding this value says "look in the ZIP64 record"; the value itself
// therefore needs ZIP64 too.
constexpr uint64_t max32 = 0xFFFFFFFF;
constexpr uint64_t max_classic_entries = 0xFFFF;

void put16(ByteBuffer& out, uint16_t value) {
    char* p = out.prepare(2);
    p[0] = char(value);
    p[1] = char(value >> 8);
    out.commit(2);
}

void put32(ByteBuffer& out, uint32_t value) {
    char* p = out.prepare(4);
    for (int i = 0; i < 4; ++i) p[i] = char(value >> (8 * i));
    out.commit(4);
}

void put64(ByteBuffer& out, uint64_t value) {
    char* p = out.prepare(8);
    for (int i = 0; i < 8; ++i) p[i] = char(value >> (8 * i));
    out.commit(8);
}

uint32_t field32(uint64_t value) { return value >= max32 ? uint32_t(max32) : uint32_t(value); }

bool sizes_need_zip64(const ZipEntryRecord& entry) {
    return entry.compressed_size >= max32 || entry.uncompressed_size >= max32;
}

// Both headers of an entry state the same version, so a reader sees one consistent entry.
uint16_t version_needed(const ZipEntryRecord& entry) {
    return sizes_need_zip64(entry) || entry.offset >= max32 ? version_zip64 : version_classic;
}

// The fields every header shares, from the flags up to the uncompressed size.
void put_common_fields(ByteBuffer& out, const ZipEntryRecord& entry) {
    put16(out, flag_utf8_names);
    put16(out, method_deflate);
    put16(out, 0);  // time
    put16(out, 0);  // date
    put32(out, entry.crc);
}

}  // namespace

void append_local_header(ByteBuffer& out, const ZipEntryRecord& entry) {
    // A local ZIP64 field, when present, must carry both sizes.
    bool zip64 = sizes_need_zip64(entry);
    put32(out, local_signature);
    put16(out, version_needed(entry));
    put_common_fields(out, entry);
    put32(out, zip64 ? uint32_t(max32) : uint32_t(entry.compressed_size));
    put32(out, zip64 ? uint32_t(max32) : uint32_t(entry.uncompressed_size));
    put16(out, uint16_t(entry.name.size()));
    put16(out, zip64 ? 20 : 0);
    out.append(entry.name);
    if (zip64) {
        put16(out, zip64_extra_id);
        put16(out, 16);
        put64(out, entry.uncompressed_size);
        put64(out, entry.compressed_size);
    }
}

uint64_t local_header_size(const ZipEntryRecord& entry) {
    return 30 + entry.name.size() + (sizes_need_zip64(entry) ? 20 : 0);
}

void append_central_record(ByteBuffer& out, const ZipEntryRecord& entry) {
    // The central ZIP64 field carries exactly the values whose classic field overflowed.
    uint16_t extra_size = 0;
    for (uint64_t value : {entry.uncompressed_size, entry.compressed_size, entry.offset}) {
        if (value >= max32) extra_size += 8;
    }
    put32(out, central_signature);
    put16(out, version_made_by);
    put16(out, version_needed(entry));
    put_common_fields(out, entry);
    put32(out, field32(entry.compressed_size));
    put32(out, field32(entry.uncompressed_size));
    put16(out, uint16_t(entry.name.size()));
    put16(out, extra_size ? extra_size + 4 : 0);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number start
    put16(out, 0);  // internal attributes
    put32(out, external_attributes);
    put32(out, field32(entry.offset));
    out.append(entry.name);
    if (extra_size) {
        put16(out, zip64_extra_id);
        put16(out, extra_size);
        for (uint64_t value : {entry.uncompressed_size, entry.compressed_size, entry.offset}) {
            if (value >= max32) put64(out, value);
        }
    }
}

void append_end_records(ByteBuffer& out, uint64_t entry_count, uint64_t directory_offset,
                        uint64_t directory_size) {
    bool zip64 =
        entry_count > max_classic_entries || directory_offset >= max32 || directory_size >= max32;
    if (zip64) {
        uint64_t zip64_end_offset = directory_offset + directory_size;
        put32(out, zip64_end_signature);
        put64(out, 44);  // size of the rest of this record
        put16(out, version_made_by);
        put16(out, version_zip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // disk of the central directory
        put64(out, entry_count);
        put64(out, entry_count);
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, zip64_locator_signature);
        put32(out, 0);  // disk of the ZIP64 end record
        put64(out, zip64_end_offset);
        put32(out, 1);  // total disks
    }
    uint16_t count16 =
        entry_count > max_classic_entries ? uint16_t(max_classic_entries) : uint16_t(entry_count);
    put32(out, end_signature);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk of the central directory
    put16(out, count16);
    put16(out, count16);
    put32(out, field32(directory_size));
    put32(out, field32(directory_offset));
    put16(out, 0);  // comment length
}

}  // namespace brisk::package
