#pragma once
// The entries of a workbook and the ZIP archive they are written into. Entries are compressed
// on every core while the workbook is still being assembled. Into a file that can be written
// at any offset, each compressed piece is written as soon as it and every piece before it are
// ready, and an entry's local header once the entry is complete; otherwise the archive is put
// together at the end.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/chunk_sink.hpp"
#include "model/result.hpp"
#include "package/archive_bytes.hpp"
#include "package/compression_service.hpp"
#include "package/output_file.hpp"
#include "package/write_control.hpp"
#include "package/zip_format.hpp"

namespace brisk::package {

// One named part of the archive, as the compression threads leave it.
struct PackageEntry {
    std::string name;
    std::deque<CompressedPiece> pieces;   // in stream order; a deque keeps them in place
    bool complete = false;                // its final piece is queued
    CompressedPiece* reserved = nullptr;  // its room for bytes given later, if any
    size_t reserved_length = 0;           // the longest text the room holds
};

class PackageWriter {
public:
    // Compresses on the process's compression threads, started on first use; the writer's
    // jobs are done before a write operation returns, or dropped when the writer is dropped
    // unwritten. The archive goes to `file` when one is given, and stops as soon as `control`
    // does.
    explicit PackageWriter(WriteControl& control, OutputFile* file = nullptr);

    // An entry whose whole content is at hand; it is compressed in one piece. A `recurring`
    // entry, likely the same in the next workbook, is kept compressed for reuse.
    void queue_entry(std::string name, ByteBuffer data, bool recurring = false);

    // An entry written chunk by chunk, such as a worksheet. The sink stays with the writer
    // and must be finished before the archive is written; sinks of different entries may be
    // fed from different threads. Once the write has stopped, the sink throws WriteStopped.
    ChunkSink& open_stream(std::string name);

    bool writes_file() const { return file_ != nullptr; }

    // Both wait for the compression and write the entries in the order they were opened or
    // queued; write_to_file then commits the file. Failures are of the I/O kind, or the
    // control's failure. The writer cannot be used afterwards.
    Status write_to_file();
    Result<ArchiveBytes> write_to_bytes();

private:
    class EntryStream final : public ChunkSink {
    public:
        EntryStream(PackageWriter& writer, PackageEntry& entry) : writer_(writer), entry_(entry) {}
        ByteBuffer hand_over(ByteBuffer chunk) override;
        ByteBuffer hand_over_with_room(ByteBuffer chunk, size_t max_length) override;
        void fill_reserved(std::string_view text) override;
        void finish(ByteBuffer last) override;

    private:
        PackageWriter& writer_;
        PackageEntry& entry_;
    };

    // Where the streamed archive stands: the entry being written and its next piece.
    struct StreamPosition {
        size_t entry = 0;
        size_t piece = 0;
        bool header_reserved = false;
        uint64_t data_start = 0;  // of the entry, after the room for its local header
        uint64_t offset = 0;      // where the next bytes go
        ZipEntryRecord record;    // of the entry being written, as far as it is written
        // The entry's room for bytes given later, passed before they came: where it lies.
        CompressedPiece* skipped = nullptr;
        uint64_t skipped_offset = 0;
    };

    bool streamed() const { return file_ != nullptr && file_->seekable(); }
    PackageEntry& add_entry(std::string name);
    void submit(PackageEntry& entry, ByteBuffer data, bool final, bool recurring = false);
    // Called by the compression thread that finished `piece`.
    void piece_compressed(CompressedPiece& piece);
    // Writes whatever is ready in order; one thread at a time does it, the others leave.
    void write_ready_pieces();
    // The next step of the streamed archive, with the lock released: 0 or the errno.
    int write_piece(CompressedPiece& piece);
    void skip_reserved(CompressedPiece& piece);
    int end_entry(const PackageEntry& entry);

    WriteControl& control_;
    OutputFile* file_;
    std::mutex order_mutex_;  // streamed: guards the entries, their pieces and `draining_`
    bool draining_ = false;
    StreamPosition position_;  // touched by the draining thread only
    std::vector<ZipEntryRecord> written_;
    std::deque<PackageEntry> entries_;
    std::deque<EntryStream> streams_;
    // Declared last so that its threads are joined before the entries they fill go away.
    CompressionService service_;
};

}  // namespace brisk::package
