#pragma once
// The entries of a workbook and the ZIP archive they are written into. Entries are compressed
// on every core while the workbook is still being assembled; the archive itself is written
// only at the end, once every part exists.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/chunk_sink.hpp"
#include "model/result.hpp"
#include "package/compression_service.hpp"

namespace brisk::package {

// One named part of the archive, as the compression threads leave it.
struct PackageEntry {
    std::string name;
    std::deque<CompressedPiece> pieces;  // in stream order; a deque keeps them in place
};

// A finished archive held as its headers and compressed pieces in order, so that it is
// copied once, straight into its final place.
class ArchiveBytes {
public:
    uint64_t size() const { return size_; }
    // Bytes that stay in place while the archive lives (in memory it keeps).
    void append(std::string_view part);
    // Bytes the archive takes over.
    void append(ByteBuffer part);
    // Memory the appended parts lie in.
    void keep(std::vector<ByteBuffer> memory);
    // Copies all size() bytes to `destination`. Never throws.
    void copy_to(char* destination) const;

private:
    void copy_parts(size_t first, size_t end, char* destination) const;

    std::vector<std::string_view> parts_;
    std::vector<ByteBuffer> memory_;
    uint64_t size_ = 0;
};

class PackageWriter {
public:
    // Starts the compression threads, one per logical processor; they end before a write
    // operation returns, or when the writer is dropped unwritten.
    PackageWriter();

    // An entry whose whole content is at hand; it is compressed in one piece.
    void queue_entry(std::string name, ByteBuffer data);

    // An entry written chunk by chunk, such as a worksheet. The sink stays with the writer
    // and must be finished before the archive is written; sinks of different entries may be
    // fed from different threads.
    ChunkSink& open_stream(std::string name);

    // Both wait for the compression and write the entries in the order they were opened or
    // queued. Failures are of the I/O kind. The writer cannot be used afterwards.
    Status write_to_file(const std::string& path);
    Result<ArchiveBytes> write_to_bytes();

private:
    class EntryStream final : public ChunkSink {
    public:
        EntryStream(CompressionService& service, PackageEntry& entry)
            : service_(service), entry_(entry) {}
        ByteBuffer hand_over(ByteBuffer chunk) override;
        void finish(ByteBuffer last) override;

    private:
        CompressionService& service_;
        PackageEntry& entry_;
    };

    PackageEntry& add_entry(std::string name);

    std::deque<PackageEntry> entries_;
    std::deque<EntryStream> streams_;
    // Declared last so that its threads are joined before the entries they fill go away.
    CompressionService service_;
};

}  // namespace brisk::package
