#include "package/package_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "package/deflate.hpp"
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

// Where the archive's bytes go. A write returns 0 or the errno of the failure.
class Sink {
public:
    virtual ~Sink() = default;
    virtual int write(const char* data, size_t size) = 0;
};

class BufferSink final : public Sink {
public:
    int write(const char* data, size_t size) override {
        buffer.append(data, size);
        return 0;
    }
    ByteBuffer buffer;
};

class FileSink final : public Sink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int write(const char* data, size_t size) override {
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

struct CompressedEntry {
    ZipEntryRecord record;
    ByteBuffer data;
    bool rejected = false;       // the encoder refused its settings
};

// The compression workers of one archive write: they take entries from the end of the queue
// and hand each finished one to the writing thread.
class CompressionCrew {
public:
    explicit CompressionCrew(std::vector<PackageEntry>& entries)
        : entries_(entries), remaining_(entries.size()) {}

    ~CompressionCrew() { stop_and_join(); }

    // Starts `count` workers; the error text when the system refuses a thread.
    std::optional<std::string> start(unsigned count) {
        workers_.reserve(count);
        try {
            for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error& error) {
            stop_and_join();
            return error.code().message();
        }
        return std::nullopt;
    }

    // The next finished entry, or nothing once every worker has ended and all were handed over.
    std::optional<CompressedEntry> receive() {
        std::unique_lock lock(channel_mutex_);
        channel_ready_.wait(lock, [this] { return !finished_.empty() || ended_ == workers_.size(); });
        if (finished_.empty()) return std::nullopt;
        CompressedEntry entry = std::move(finished_.front());
        finished_.pop_front();
        return entry;
    }

    // Workers take no further entries; those already compressing finish and are discarded.
    void stop() { stopped_ = true; }

    // What ended a worker early (running out of memory), once all have ended.
    std::exception_ptr failure() {
        std::lock_guard lock(channel_mutex_);
        return failure_;
    }

    void stop_and_join() {
        stop();
        for (std::thread& worker : workers_) {
            if (worker.joinable()) worker.join();
        }
    }

private:
    void work() {
        try {
            Deflater deflater;
            while (auto taken = take()) compress_and_send(deflater, std::move(*taken));
        } catch (...) {
            stopped_ = true;
            std::lock_guard lock(channel_mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        std::lock_guard lock(channel_mutex_);
        ++ended_;
        channel_ready_.notify_one();
    }

    std::optional<PackageEntry> take() {
        std::lock_guard lock(queue_mutex_);
        if (stopped_ || remaining_ == 0) return std::nullopt;
        return std::move(entries_[--remaining_]);
    }

    void compress_and_send(Deflater& deflater, PackageEntry entry) {
        CompressedEntry done;
        std::string_view input = entry.data.view();
        done.record.name = std::move(entry.name);
        done.record.crc = crc32(input);
        done.record.uncompressed_size = input.size();
        done.rejected = !deflater.compress(input, done.data);
        done.record.compressed_size = done.data.size();
        entry.data = ByteBuffer();  // the uncompressed bytes are no longer needed
        send(std::move(done));
    }

    void send(CompressedEntry entry) {
        std::lock_guard lock(channel_mutex_);
        finished_.push_back(std::move(entry));
        channel_ready_.notify_one();
    }

    std::vector<PackageEntry>& entries_;
    std::mutex queue_mutex_;
    size_t remaining_;
    std::atomic<bool> stopped_ = false;

    std::mutex channel_mutex_;
    std::condition_variable channel_ready_;
    std::deque<CompressedEntry> finished_;
    size_t ended_ = 0;
    std::exception_ptr failure_;

    std::vector<std::thread> workers_;
};

// Compresses every entry on all logical processors and writes the archive to `sink`.
// Consumes the entries.
Status write_archive(std::vector<PackageEntry>& entries, Sink& sink) {
    std::vector<ZipEntryRecord> written;
    written.reserve(entries.size());
    std::optional<WriteError> failure;
    std::exception_ptr worker_failure;
    uint64_t offset = 0;
    {
        CompressionCrew crew(entries);
        if (auto refused = crew.start(std::max(1u, std::thread::hardware_concurrency()))) {
            entries.clear();
            return WriteError::io(*refused);
        }
        ByteBuffer header;
        auto fail = [&](WriteError error) {
            if (!failure) failure = std::move(error);
            crew.stop();
        };
        while (auto entry = crew.receive()) {
            if (failure) continue;  // drained only so that the workers can end
            if (entry->rejected) {
                fail(WriteError::io("DEFLATE compression failed"));
                continue;
            }
            entry->record.offset = offset;
            header.clear();
            append_local_header(header, entry->record);
            int code = sink.write(header.data(), header.size());
            if (code == 0) code = sink.write(entry->data.data(), entry->data.size());
            if (code != 0) {
                fail(WriteError::io(system_text(code)));
                continue;
            }
            offset += header.size() + entry->data.size();
            written.push_back(std::move(entry->record));
        }
        worker_failure = crew.failure();
    }
    entries.clear();
    if (worker_failure) std::rethrow_exception(worker_failure);
    if (failure) return *failure;

    ByteBuffer directory;
    for (const ZipEntryRecord& record : written) append_central_record(directory, record);
    uint64_t directory_size = directory.size();
    append_end_records(directory, written.size(), offset, directory_size);
    if (int code = sink.write(directory.data(), directory.size())) {
        return WriteError::io(system_text(code));
    }
    return ok_status();
}

}  // namespace

void PackageWriter::queue_entry(std::string name, ByteBuffer data) {
    entries_.push_back(PackageEntry{std::move(name), std::move(data)});
}

Status PackageWriter::write_to_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        int code = errno;
        entries_.clear();
        return WriteError::io(system_text(code));
    }
    FileSink file(fd);
    Status status = write_archive(entries_, file);
    int closing = file.finish();
    if (!status.ok()) return status;
    if (closing != 0) return WriteError::io(system_text(closing));
    return ok_status();
}

Result<ByteBuffer> PackageWriter::write_to_bytes() {
    BufferSink sink;
    Status status = write_archive(entries_, sink);
    if (!status.ok()) return status.error();
    return std::move(sink.buffer);
}

}  // namespace brisk::package
