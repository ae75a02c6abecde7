#include "package/package_writer.hpp"

#include <errno.h>

#include <string>
#include <utility>
#include <vector>

#include "package/deflate.hpp"
#include "package/reserved_piece.hpp"
#include "package/zip_format.hpp"

namespace brisk::package {

namespace {

// Where the archive's bytes go, a part at a time: parts that stay in place until the
// archive is done, or parts handed over. A write returns 0 or the errno of the failure.
class Sink {
public:
    virtual ~Sink() = default;
    virtual int write(std::string_view part) = 0;
    virtual int write(ByteBuffer part) = 0;
};

// Keeps the parts themselves, so that no byte is copied until the caller's final copy.
class GatherSink final : public Sink {
public:
    int write(std::string_view part) override {
        archive.append(part);
        return 0;
    }
    int write(ByteBuffer part) override {
        archive.append(std::move(part));
        return 0;
    }
    ArchiveBytes archive;
};

// A file written in place, in order; the caller's check runs between parts.
class FileSink final : public Sink {
public:
    FileSink(OutputFile& file, WriteControl& control) : file_(file), control_(control) {}
    int write(ByteBuffer part) override { return write(part.view()); }
    int write(std::string_view part) override {
        if (!control_.poll()) return EINTR;
        return file_.write(part);
    }

private:
    OutputFile& file_;
    WriteControl& control_;
};

void add_piece(ZipEntryRecord& record, const CompressedPiece& piece) {
    record.crc = crc32_combine(record.crc, piece.crc, piece.input_size);
    record.uncompressed_size += piece.input_size;
    record.compressed_size += piece.data.size();
}

// The headers' view of an entry: its pieces joined into one DEFLATE stream.
ZipEntryRecord record_of(const PackageEntry& entry, uint64_t offset) {
    ZipEntryRecord record;
    record.name = entry.name;
    record.offset = offset;
    for (const CompressedPiece& piece : entry.pieces) add_piece(record, piece);
    return record;
}

// The central directory of the entries written, which ends at `offset`, and the end records.
ByteBuffer directory_of(const std::vector<ZipEntryRecord>& written, uint64_t offset) {
    ByteBuffer directory;
    for (const ZipEntryRecord& record : written) append_central_record(directory, record);
    uint64_t directory_size = directory.size();
    append_end_records(directory, written.size(), offset, directory_size);
    return directory;
}

// Writes the compressed entries in order, each header and its pieces, then the central
// directory.
Status write_archive(std::deque<PackageEntry>& entries, Sink& sink) {
    std::vector<ZipEntryRecord> written;
    written.reserve(entries.size());
    uint64_t offset = 0;
    for (PackageEntry& entry : entries) {
        ZipEntryRecord record = record_of(entry, offset);
        ByteBuffer header;
        append_local_header(header, record);
        offset += header.size() + record.compressed_size;
        int code = sink.write(std::move(header));
        for (CompressedPiece& piece : entry.pieces) {
            if (code != 0) break;
            // A piece in storage of its own is handed over whole; others stay in the pool's
            // piece memory.
            code = piece.storage.empty() ? sink.write(piece.data)
                                         : sink.write(std::move(piece.storage));
        }
        if (code != 0) return system_failure(code);
        written.push_back(std::move(record));
    }
    if (int code = sink.write(directory_of(written, offset))) return system_failure(code);
    return ok_status();
}

}  // namespace

PackageWriter::PackageWriter(WriteControl& control, OutputFile* file)
    : control_(control),
      file_(file),
      service_(CompressionPool::shared(),
               streamed() ? CompressionService::PieceDone(
                                [this](CompressedPiece& piece) { piece_compressed(piece); })
                          : CompressionService::PieceDone()) {}

PackageEntry& PackageWriter::add_entry(std::string name) {
    // A longer name would not fit its headers and corrupt the archive.
    if (name.size() > kMaxEntryNameBytes) {
        control_.fail(WriteError::validation("the archive entry name of " +
                                             std::to_string(name.size()) +
                                             " bytes is longer than a ZIP header holds (" +
                                             std::to_string(kMaxEntryNameBytes) + ")"));
    }
    std::lock_guard lock(order_mutex_);
    PackageEntry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    return entry;
}

void PackageWriter::submit(PackageEntry& entry, ByteBuffer data, bool final, bool recurring) {
    CompressedPiece* piece;
    {
        std::lock_guard lock(order_mutex_);
        piece = &entry.pieces.emplace_back();
        entry.complete = final;
    }
    // Outside the lock: the submission waits for the threads, which take the lock when done.
    service_.submit(*piece, std::move(data), final, recurring);
}

void PackageWriter::queue_entry(std::string name, ByteBuffer data, bool recurring) {
    submit(add_entry(std::move(name)), std::move(data), true, recurring);
}

ChunkSink& PackageWriter::open_stream(std::string name) {
    PackageEntry& entry = add_entry(std::move(name));
    return streams_.emplace_back(*this, entry);
}

ByteBuffer PackageWriter::EntryStream::hand_over(ByteBuffer chunk) {
    if (!writer_.control_.poll()) throw WriteStopped();
    writer_.submit(entry_, std::move(chunk), false);
    return writer_.service_.chunk_buffer();
}

ByteBuffer PackageWriter::EntryStream::hand_over_with_room(ByteBuffer chunk, size_t max_length) {
    ByteBuffer next = hand_over(std::move(chunk));
    std::lock_guard lock(writer_.order_mutex_);
    CompressedPiece& room = entry_.pieces.emplace_back();
    room.reserved_size = reserved_piece_size(max_length);
    room.ready = true;  // the file writer leaves the room and goes on
    entry_.reserved = &room;
    entry_.reserved_length = max_length;
    return next;
}

void PackageWriter::EntryStream::fill_reserved(std::string_view text) {
    ByteBuffer bytes = reserved_piece(text, entry_.reserved_length);
    const uint32_t crc = crc32(text);
    std::lock_guard lock(writer_.order_mutex_);
    CompressedPiece& room = *entry_.reserved;
    room.crc = crc;
    room.input_size = text.size();
    room.storage = std::move(bytes);
    room.data = room.storage.view();
}

void PackageWriter::EntryStream::finish(ByteBuffer last) {
    if (!writer_.control_.poll()) throw WriteStopped();
    writer_.submit(entry_, std::move(last), true);
}

void PackageWriter::piece_compressed(CompressedPiece& piece) {
    {
        std::lock_guard lock(order_mutex_);
        piece.ready = true;
    }
    write_ready_pieces();
}

void PackageWriter::write_ready_pieces() {
    std::unique_lock lock(order_mutex_);
    if (draining_) return;  // the thread at it finds this piece too
    draining_ = true;
    while (!control_.stopped() && position_.entry < entries_.size()) {
        PackageEntry& entry = entries_[position_.entry];
        int code = 0;
        if (!position_.header_reserved) {
            // The local header needs the entry's CRC and sizes; it is written at the end into
            // the room left for it here.
            position_.record = ZipEntryRecord{entry.name, 0, 0, 0, position_.offset};
            position_.offset += local_header_size(position_.record);
            position_.data_start = position_.offset;
            position_.header_reserved = true;
        } else if (position_.piece < entry.pieces.size()) {
            CompressedPiece& piece = entry.pieces[position_.piece];
            if (!piece.ready) break;
            if (piece.reserved_size != 0 && piece.data.empty()) {
                skip_reserved(piece);
            } else {
                lock.unlock();
                code = write_piece(piece);
                lock.lock();
            }
            ++position_.piece;
        } else if (entry.complete) {
            lock.unlock();
            code = end_entry(entry);
            lock.lock();
            position_.entry += 1;
            position_.piece = 0;
            position_.header_reserved = false;
        } else {
            break;
        }
        if (code != 0) {
            control_.fail(system_failure(code));
            service_.cancel();
        }
    }
    draining_ = false;
}

int PackageWriter::write_piece(CompressedPiece& piece) {
    int code = file_->write_at(piece.data, position_.offset);
    position_.offset += piece.data.size();
    add_piece(position_.record, piece);
    piece.data = {};
    piece.storage = ByteBuffer();
    return code;
}

// The room's bytes come once the entry is complete; the pieces after it are written meanwhile.
void PackageWriter::skip_reserved(CompressedPiece& piece) {
    position_.skipped = &piece;
    position_.skipped_offset = position_.offset;
    position_.offset += piece.reserved_size;
    position_.record.compressed_size += piece.reserved_size;
}

int PackageWriter::end_entry(const PackageEntry& entry) {
    ZipEntryRecord& record = position_.record;
    if (CompressedPiece* skipped = std::exchange(position_.skipped, nullptr)) {
        if (int code = file_->write_at(skipped->data, position_.skipped_offset)) return code;
        // The CRC runs over the pieces in their order, the room's among them.
        record.crc = 0;
        record.uncompressed_size = 0;
        for (const CompressedPiece& piece : entry.pieces) {
            record.crc = crc32_combine(record.crc, piece.crc, piece.input_size);
            record.uncompressed_size += piece.input_size;
        }
    }
    ByteBuffer header;
    append_local_header(header, record);
    // An entry of 4 GiB or more has a larger header than the room left for it.
    uint64_t room = position_.data_start - record.offset;
    if (header.size() > room) {
        uint64_t extra = header.size() - room;
        if (int code = file_->move_forward(position_.data_start, position_.offset, extra))
            return code;
        position_.offset += extra;
    }
    int code = file_->write_at(header.view(), record.offset);
    written_.push_back(std::move(record));
    return code;
}

Status PackageWriter::write_to_file() {
    auto keep_going = [this] { return control_.poll(); };
    if (!streamed()) {
        Status compressed = service_.finish(keep_going);
        if (auto failure = control_.failure()) return *failure;
        if (!compressed) return compressed;
        FileSink sink(*file_, control_);
        Status status = write_archive(entries_, sink);
        if (auto failure = control_.failure()) return *failure;
        if (!status) return status;
        return file_->commit();
    }
    Status compressed = service_.finish(keep_going);
    if (auto failure = control_.failure()) return *failure;
    if (!compressed) return compressed;
    write_ready_pieces();
    if (auto failure = control_.failure()) return *failure;
    if (position_.entry != entries_.size()) return WriteError::io("an entry was left unfinished");
    ByteBuffer directory = directory_of(written_, position_.offset);
    if (int code = file_->write_at(directory.view(), position_.offset)) return system_failure(code);
    // A signal that came while the file was completed still stops the write: the target is
    // replaced only after this last look.
    Status committed = file_->commit([this] { return control_.check_now(); });
    if (auto failure = control_.failure()) return *failure;
    return committed;
}

Result<ArchiveBytes> PackageWriter::write_to_bytes() {
    if (Status compressed = service_.finish(); !compressed) return compressed.error();
    if (auto failure = control_.failure()) return *failure;
    GatherSink sink;
    if (Status status = write_archive(entries_, sink); !status) return status.error();
    sink.archive.keep(service_.release_piece_memory());
    return std::move(sink.archive);
}

}  // namespace brisk::package
