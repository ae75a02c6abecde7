#include "package/package_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "package/deflate.hpp"
#include "package/prefault.hpp"
#include "package/zip_format.hpp"

namespace brisk::package {

namespace {

// strerror_r comes in a GNU and an XSI flavour; either way we want the text.
[[maybe_unused]] const char* pick_text(int rc, const char* scratch) {
    return rc == 0 ? scratch : "Unknown error";
}
[[maybe_unused]] const char* pick_text(const char* text, const char*) { return text; }

std::string system_text(int code) {
    char scratch[256] = {};
    return pick_text(strerror_r(code, scratch, sizeof scratch), scratch);
}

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

class FileSink final : public Sink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int write(ByteBuffer part) override { return write(part.view()); }
    int write(std::string_view part) override {
        const char* data = part.data();
        size_t size = part.size();
        while (size > 0) {
            ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            data += written;
            size -= size_t(written);
        }
        return 0;
    }
    // Flushes to the device and closes; returns the first errno met, or 0.
    int finish() {
        int failure = 0;
        // Special files (pipes, character devices) cannot be synchronised; that is no failure.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
        if (::close(std::exchange(fd_, -1)) != 0 && failure == 0 && errno != EINTR) failure = errno;
        return failure;
    }

private:
    int fd_;
};

unsigned compression_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

// The headers' view of an entry: its pieces joined into one DEFLATE stream.
ZipEntryRecord record_of(const PackageEntry& entry, uint64_t offset) {
    ZipEntryRecord record;
    record.name = entry.name;
    record.offset = offset;
    for (const CompressedPiece& piece : entry.pieces) {
        record.crc = crc32_combine(record.crc, piece.crc, piece.input_size);
        record.uncompressed_size += piece.input_size;
        record.compressed_size += piece.data.size();
    }
    return record;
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
        for (const CompressedPiece& piece : entry.pieces)
            if (code == 0) code = sink.write(piece.data);
        if (code != 0) return WriteError::io(system_text(code));
        written.push_back(std::move(record));
    }

    ByteBuffer directory;
    for (const ZipEntryRecord& record : written) append_central_record(directory, record);
    uint64_t directory_size = directory.size();
    append_end_records(directory, written.size(), offset, directory_size);
    if (int code = sink.write(std::move(directory))) return WriteError::io(system_text(code));
    return ok_status();
}

}  // namespace

void ArchiveBytes::append(std::string_view part) {
    size_ += part.size();
    parts_.push_back(part);
}

void ArchiveBytes::append(ByteBuffer part) {
    append(part.view());  // the bytes stay where they are when the buffer moves
    memory_.push_back(std::move(part));
}

void ArchiveBytes::keep(std::vector<ByteBuffer> memory) {
    for (ByteBuffer& block : memory) memory_.push_back(std::move(block));
}

void ArchiveBytes::copy_parts(size_t first, size_t end, char* destination) const {
    size_t total = 0;
    for (size_t i = first; i < end; ++i) total += parts_[i].size();
    prefault_for_writing(destination, total);
    for (size_t i = first; i < end; ++i) {
        std::string_view part = parts_[i];
        if (part.empty()) continue;
        std::memcpy(destination, part.data(), part.size());
        destination += part.size();
    }
}

void ArchiveBytes::copy_to(char* destination) const {
    // Copying into fresh memory is as much page faults as traffic, so a large archive is
    // copied in two halves at once; one thread does it all if the second cannot start.
    constexpr uint64_t parallel_from = uint64_t(16) << 20;
    size_t split = 0;
    uint64_t offset = 0;
    if (size_ >= parallel_from && std::thread::hardware_concurrency() > 1) {
        while (split < parts_.size() && offset < size_ / 2) offset += parts_[split++].size();
    }
    std::thread second_half;
    if (split > 0) {
        try {
            second_half = std::thread(
                [=, this] { copy_parts(split, parts_.size(), destination + offset); });
        } catch (...) {
            split = 0;
        }
    }
    copy_parts(0, split > 0 ? split : parts_.size(), destination);
    if (second_half.joinable()) second_half.join();
}

PackageWriter::PackageWriter() : service_(compression_threads()) {}

PackageEntry& PackageWriter::add_entry(std::string name) {
    PackageEntry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    return entry;
}

void PackageWriter::queue_entry(std::string name, ByteBuffer data) {
    PackageEntry& entry = add_entry(std::move(name));
    service_.submit(entry.pieces.emplace_back(), std::move(data), true);
}

ChunkSink& PackageWriter::open_stream(std::string name) {
    return streams_.emplace_back(service_, add_entry(std::move(name)));
}

ByteBuffer PackageWriter::EntryStream::hand_over(ByteBuffer chunk) {
    service_.submit(entry_.pieces.emplace_back(), std::move(chunk), false);
    return service_.chunk_buffer();
}

void PackageWriter::EntryStream::finish(ByteBuffer last) {
    service_.submit(entry_.pieces.emplace_back(), std::move(last), true);
}

Status PackageWriter::write_to_file(const std::string& path) {
    // The file is created only once every piece is compressed, so a failure before leaves
    // the file system untouched.
    if (Status compressed = service_.finish(); !compressed) return compressed;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return WriteError::io(system_text(errno));
    FileSink file(fd);
    Status status = write_archive(entries_, file);
    int closing = file.finish();
    if (!status) return status;
    if (closing != 0) return WriteError::io(system_text(closing));
    return ok_status();
}

Result<ArchiveBytes> PackageWriter::write_to_bytes() {
    if (Status compressed = service_.finish(); !compressed) return compressed.error();
    GatherSink sink;
    if (Status status = write_archive(entries_, sink); !status) return status.error();
    sink.archive.keep(service_.release_piece_memory());
    return std::move(sink.archive);
}

}  // namespace brisk::package
