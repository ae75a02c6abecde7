#include "package/output_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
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

// The number in `digits`, when it is one that fits an int and nothing else.
std::optional<int> descriptor_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The descriptor of this process that `path` names: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, and /proc/self/fd/N (or thread-self, or this process's id). Such a path opened
// anew would reach a pipe by a name no one can create, or empty a file the descriptor is
// writing at its own position.
std::optional<int> own_descriptor(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    if (path.starts_with("/dev/fd/")) return descriptor_number(path.substr(8));
    if (!path.starts_with("/proc/")) return std::nullopt;
    path.remove_prefix(6);
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view process = path.substr(0, slash);
    if (process != "self" && process != "thread-self" &&
        descriptor_number(process) != int(::getpid()))
        return std::nullopt;
    path.remove_prefix(slash);
    if (!path.starts_with("/fd/")) return std::nullopt;
    return descriptor_number(path.substr(4));
}

// Follows `path` while it is a symbolic link; a name that does not exist yet is the file to
// create. Stops at a descriptor of the process, which `descriptor` receives. Returns 0 or the
// errno.
int resolve_links(std::string& path, std::optional<int>& descriptor) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup
    for (int links = 0; links <= kMaxLinks; ++links) {
        descriptor = own_descriptor(path);
        if (descriptor) return 0;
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
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                      static_cast<unsigned long long>(random));
        name = directory_of(target) + "." + base + suffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether renaming a file over the existing `target` is refused by its directory's sticky
// bit: there only the owner of the file or of the directory may replace it.
bool sticky_directory_forbids_replacing(const std::string& target, const struct stat& status) {
    const std::string directory = directory_of(target);
    struct stat folder;
    if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0) return false;
    const uid_t self = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && self != 0 && status.st_uid != self &&
           folder.st_uid != self;
}

// Opens `path` for writing, retrying when a signal interrupts the wait (a FIFO without a
// reader) as long as `retry` allows. Returns the descriptor or -1 with errno set.
int open_in_place(const std::string& path, const RetryAfterSignal& retry) {
    for (;;) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
        if (retry && !retry()) return -1;
    }
}

// A duplicate of the process's descriptor `number`, which must be open for writing and not a
// directory. Returns it or -1 with errno set.
int duplicate_own_descriptor(int number) {
    int flags = ::fcntl(number, F_GETFL);
    if (flags < 0) return -1;
    if ((flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    struct stat status;
    if (::fstat(number, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return ::fcntl(number, F_DUPFD_CLOEXEC, 0);
}

// How long a write to a pipe or socket waits for room before `retry` runs again: a signal that
// came just before a blocking write began would leave it waiting for a reader that never reads.
constexpr int kRoomWaitMilliseconds = 20;

// Waits until the pipe or socket `fd` takes bytes, running `retry` between short waits.
// False with errno set when the wait fails, or EINTR when `retry` says stop.
bool wait_for_room(int fd, const RetryAfterSignal& retry) {
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, kRoomWaitMilliseconds);
        if (ready > 0) return true;  // room, or a failure that the write reports
        if (ready < 0 && errno != EINTR) return false;
        if (!retry()) {
            errno = EINTR;
            return false;
        }
    }
}

// Writes all of `bytes`, in order or at `offset`. A write that a signal interrupted or cut
// short goes on as long as `retry` allows; into a pipe or socket, a piece at a time that the
// room it has takes without blocking. Returns 0 or the errno.
int write_all(int fd, std::string_view bytes, const uint64_t* offset,
              const RetryAfterSignal& retry) {
    struct stat status;
    const bool may_block = retry && ::fstat(fd, &status) == 0 &&
                           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    uint64_t position = offset ? *offset : 0;
    while (!bytes.empty()) {
        size_t size = bytes.size();
        if (may_block) {
            if (!wait_for_room(fd, retry)) return errno;
            size = std::min<size_t>(size, PIPE_BUF);
        }
        ssize_t written = offset ? ::pwrite(fd, bytes.data(), size, off_t(position))
                                 : ::write(fd, bytes.data(), size);
        if (written < 0 && errno != EINTR) return errno;
        const bool cut_short = written < 0 || size_t(written) < size;
        if (written > 0) {
            bytes.remove_prefix(size_t(written));
            position += uint64_t(written);
        }
        if (cut_short && retry && !retry()) return EINTR;
    }
    return 0;
}

}  // namespace

WriteError system_failure(int code, std::optional<std::string> path) {
    char scratch[256] = {};
    WriteError error =
        WriteError::io(pick_text(strerror_r(code, scratch, sizeof scratch), scratch));
    error.error_number = code;
    error.path = std::move(path);
    return error;
}

Result<OutputFile> OutputFile::open(const std::string& path, RetryAfterSignal retry) {
    if (path.empty()) return system_failure(ENOENT, path);
    std::string target = path;
    std::optional<int> descriptor;
    if (int code = resolve_links(target, descriptor)) return system_failure(code, path);
    if (descriptor) {
        int fd = duplicate_own_descriptor(*descriptor);
        if (fd < 0) return system_failure(errno, path);
        return OutputFile(fd, path, std::move(target), {}, std::move(retry));
    }
    struct stat status;
    bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return system_failure(errno, path);
    if (exists && S_ISDIR(status.st_mode)) return system_failure(EISDIR, path);
    // As open(2) would: a file the caller may not write is not replaced either.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return system_failure(errno, path);
    auto in_place = [&]() -> Result<OutputFile> {
        int fd = open_in_place(target, retry);
        if (fd < 0) return system_failure(errno, path);
        OutputFile file(fd, path, std::move(target), {}, std::move(retry));
        file.empty_first_ = S_ISREG(status.st_mode);
        return file;
    };
    if (exists && (!S_ISREG(status.st_mode) || sticky_directory_forbids_replacing(target, status)))
        return in_place();
    std::string temporary;
    int fd = create_temporary(target, temporary);
    if (fd < 0) {
        // A directory that forbids new files still lets the caller write a file it may write.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return in_place();
        return system_failure(errno, path);
    }
    OutputFile file(fd, path, std::move(target), std::move(temporary), std::move(retry));
    if (exists) {
        // The replacement keeps the owner, group and permissions of the file it replaces;
        // only root may give a file away, others keep what they may.
        struct stat created;
        if (::fstat(fd, &created) == 0 &&
            (created.st_uid != status.st_uid || created.st_gid != status.st_gid) &&
            ::fchown(fd, status.st_uid, status.st_gid) != 0 && ::geteuid() == 0)
            return system_failure(errno, path);
        if (::fchmod(fd, status.st_mode & 07777) != 0) return system_failure(errno, path);
    }
    return file;
}

OutputFile::OutputFile(int fd, std::string path, std::string target, std::string temporary,
                       RetryAfterSignal retry)
    : fd_(fd),
      path_(std::move(path)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      retry_(std::move(retry)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      empty_first_(other.empty_first_),
      retry_(std::move(other.retry_)) {
    other.temporary_.clear();
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int OutputFile::write(std::string_view bytes) {
    if (std::exchange(empty_first_, false) && ::ftruncate(fd_, 0) != 0) return errno;
    return write_all(fd_, bytes, nullptr, retry_);
}

int OutputFile::write_at(std::string_view bytes, uint64_t offset) {
    return write_all(fd_, bytes, &offset, retry_);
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

Status OutputFile::commit(const std::function<bool()>& may_replace) {
    int fd = std::exchange(fd_, -1);
    // A device or pipe may not be synchronisable; that is no failure.
    if (::fsync(fd) != 0 && (seekable() || (errno != EINVAL && errno != EROFS))) {
        int code = errno;
        ::close(fd);
        return system_failure(code);
    }
    if (::close(fd) != 0 && errno != EINTR) return system_failure(errno);
    if (!seekable()) return ok_status();
    if (may_replace && !may_replace()) return WriteError::interrupted();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return system_failure(errno, path_);
    temporary_.clear();
    return ok_status();
}

}  // namespace brisk::package
