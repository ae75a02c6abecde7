#pragma once
// The queue of a workbook's entries and the ZIP archive they are written into.
#include <string>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/result.hpp"

namespace brisk::package {

struct PackageEntry {
    std::string name;
    ByteBuffer data;
};

class PackageWriter {
public:
    void queue_entry(std::string name, ByteBuffer data);
    // Both consume the queued entries. Failures are of the I/O kind.
    Status write_to_file(const std::string& path);
    Result<ByteBuffer> write_to_bytes();

    const std::vector<PackageEntry>& entries() const { return entries_; }

private:
    std::vector<PackageEntry> entries_;
};

}  // namespace brisk::package
