#include "package/output_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace brisk::package {

namespace {

// strerror_r comes in a GNU and an XSI flavour; either way we want the text.
[[maybe_unused]] const char* pick_text(int rc, const char* scratch) {
    return rc == 0 ? scratch : "Unknown error";
}
[[maybe_unused]] const char* pick_text(const char* text, const char*) { return text; }

// The directory part of `path` with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows `path` while it is a symbolic link; a name that does not exist yet is the file to
// create. Returns 0 or the errno.
int resolve_links(std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        std::vector<char> target(size_t(status.st_size) + 1 > 256 ? size_t(status.st_size) + 1
                                                                   : 256);
        ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (size_t(length) == target.size()) return ENAMETOOLONG;  // changed under our feet
        std::string next(target.data(), size_t(length));
        path = next.starts_with('/') ? next : directory_of(path) + next;
    }
    return ELOOP;
}

// Creates a file of a name no one uses in the directory of `target`, with the mode a new file
// gets (the umask applies). Returns the descriptor or -1 with errno set.
int create_temporary(const std::string& target, std::string& name) {
    size_t slash = target.rfind('/');
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 64);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
            random = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
        name = directory_of(target) + "." + base + suffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int write_all(int fd, std::string_view bytes, const uint64_t* offset) {
    uint64_t position = offset ? *offset : 0;
    while (!bytes.empty()) {
        ssize_t written = offset ? ::pwrite(fd, bytes.data(), bytes.size(), off_t(position))
                                 : ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(size_t(written));
        position += uint64_t(written);
    }
    return 0;
}

}  // namespace

WriteError system_failure(int code, std::optional<std::string> path) {
    char scratch[256] = {};
    WriteError error = WriteError::io(pick_text(strerror_r(code, scratch, sizeof scratch), scratch));
    error.error_number = code;
    error.path = std::move(path);
    return error;
}

Result<OutputFile> OutputFile::open(const std::string& path) {
    if (path.empty()) return system_failure(ENOENT, path);
    std::string target = path;
    if (int code = resolve_links(target)) return system_failure(code, path);
    struct stat status;
    bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return system_failure(errno, path);
    if (exists && S_ISDIR(status.st_mode)) return system_failure(EISDIR, path);
    if (exists && !S_ISREG(status.st_mode)) {
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return system_failure(errno, path);
        return OutputFile(fd, path, std::move(target), {});
    }
    std::string temporary;
    int fd = create_temporary(target, temporary);
    if (fd < 0) return system_failure(errno, path);
    OutputFile file(fd, path, std::move(target), std::move(temporary));
    // The replacement keeps the permissions of the file it replaces.
    if (exists && ::fchmod(fd, status.st_mode & 07777) != 0) return system_failure(errno, path);
    return file;
}

OutputFile::OutputFile(int fd, std::string path, std::string target, std::string temporary)
    : fd_(fd), path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)) {
    other.temporary_.clear();
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int OutputFile::write(std::string_view bytes) { return write_all(fd_, bytes, nullptr); }

int OutputFile::write_at(std::string_view bytes, uint64_t offset) {
    return write_all(fd_, bytes, &offset);
}

int OutputFile::move_forward(uint64_t from, uint64_t end, uint64_t distance) {
    constexpr uint64_t kBlock = uint64_t(1) << 20;
    std::vector<char> block(size_t(std::min(kBlock, end - from)));
    // From the back, so that no byte is overwritten before it is moved.
    while (end > from) {
        size_t size = size_t(std::min<uint64_t>(block.size(), end - from));
        uint64_t start = end - size;
        for (size_t done = 0; done < size;) {
            ssize_t got = ::pread(fd_, block.data() + done, size - done, off_t(start + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return got < 0 ? errno : EIO;
            done += size_t(got);
        }
        if (int code = write_at({block.data(), size}, start + distance)) return code;
        end = start;
    }
    return 0;
}

Status OutputFile::commit() {
    int fd = std::exchange(fd_, -1);
    // A device or pipe may not be synchronisable; that is no failure.
    if (::fsync(fd) != 0 && (seekable() || (errno != EINVAL && errno != EROFS))) {
        int code = errno;
        ::close(fd);
        return system_failure(code);
    }
    if (::close(fd) != 0 && errno != EINTR) return system_failure(errno);
    if (!seekable()) return ok_status();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return system_failure(errno, path_);
    temporary_.clear();
    return ok_status();
}

}  // namespace brisk::package
