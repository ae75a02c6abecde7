#pragma once
// The file a workbook goes to. A regular file (or a new one) is normally not written in place:
// the archive goes to a new temporary file in the same directory, which replaces the target
// only once it is complete and on the device, so a failure at any point leaves what was there
// before. The rest is written in place, in order: a device, a pipe or any other file that is
// not regular; a descriptor of the process named by path (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N), through that descriptor; and a file the caller may write but whose
// directory does not let it create a file beside it or rename one over it, which is emptied
// only once the archive is complete.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace brisk::package {

// The I/O failure of a system call that set `code`; `path` names the file when the call
// failed on it.
WriteError system_failure(int code, std::optional<std::string> path = std::nullopt);

// Runs after a system call that a signal interrupted (or cut short); returns whether to go on.
using RetryAfterSignal = std::function<bool()>;

class OutputFile {
public:
    // Resolves a symbolic link to the file it finally names (the link stays a link) and opens
    // the temporary file beside that one, or what is written in place. Refuses, as opening
    // the file for writing would, a file the caller may not write. Failures name `path`.
    static Result<OutputFile> open(const std::string& path, RetryAfterSignal retry = {});

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    // Without a commit: closes and removes the temporary file.
    ~OutputFile();

    // A temporary file can be written at any offset; what is written in place only in order.
    bool seekable() const { return !temporary_.empty(); }
    // Both return 0 or the errno of the failure.
    int write(std::string_view bytes);
    int write_at(std::string_view bytes, uint64_t offset);
    // Moves [from, end) forward by `distance` bytes, for a header that turned out larger than
    // the room left for it.
    int move_forward(uint64_t from, uint64_t end, uint64_t distance);

    // Flushes the file to the device and closes it; a temporary file then takes the target's
    // place, unless `may_replace` says no at that last moment (the failure is then Interrupted).
    Status commit(const std::function<bool()>& may_replace = {});

private:
    OutputFile(int fd, std::string path, std::string target, std::string temporary,
               RetryAfterSignal retry);

    int fd_;
    std::string path_;          // as the caller gave it, for messages
    std::string target_;        // the file it finally names
    std::string temporary_;     // empty when written in place
    bool empty_first_ = false;  // an existing file written in place: emptied at the first write
    RetryAfterSignal retry_;
};

}  // namespace brisk::package
