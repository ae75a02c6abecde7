#pragma once
// The byte layout of ZIP headers. Entries and archives within the classic limits get the
// classic records only; anything beyond them gets the ZIP64 records as well.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/byte_buffer.hpp"

namespace brisk::package {

// The headers give an entry name's length in 16 bits.
inline constexpr size_t kMaxEntryNameBytes = 0xFFFF;

// One stored entry as the headers describe it.
struct ZipEntryRecord {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t offset = 0;  // of the local header from the start of the archive
};

void append_local_header(ByteBuffer& out, const ZipEntryRecord& entry);
// The bytes append_local_header writes for `entry`.
uint64_t local_header_size(const ZipEntryRecord& entry);
void append_central_record(ByteBuffer& out, const ZipEntryRecord& entry);
// The end-of-central-directory record, preceded by the ZIP64 end record and its locator when
// the count, size or offset do not fit the classic fields. The ZIP64 end record is placed
// right after the central directory.
void append_end_records(ByteBuffer& out, uint64_t entry_count, uint64_t directory_offset,
                        uint64_t directory_size);

}  // namespace brisk::package
