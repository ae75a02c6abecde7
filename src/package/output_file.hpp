#pragma once
// The file a workbook goes to. A regular file (or a new one) is never written in place: the
// archive goes to a new temporary file in the same directory, which replaces the target only
// once it is complete and on the device, so a failure at any point leaves what was there
// before. A device or pipe is written directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace brisk::package {

// The I/O failure of a system call that set `code`; `path` names the file when the call
// failed on it.
WriteError system_failure(int code, std::optional<std::string> path = std::nullopt);

class OutputFile {
public:
    // Resolves a symbolic link to the file it finally names (the link stays a link) and opens
    // the temporary file beside that one, or the device or pipe itself. Failures name `path`.
    static Result<OutputFile> open(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    // Without a commit: closes and removes the temporary file.
    ~OutputFile();

    // A temporary file can be written at any offset; a device or pipe only in order.
    bool seekable() const { return !temporary_.empty(); }
    // Both return 0 or the errno of the failure.
    int write(std::string_view bytes);
    int write_at(std::string_view bytes, uint64_t offset);
    // Moves [from, end) forward by `distance` bytes, for a header that turned out larger than
    // the room left for it.
    int move_forward(uint64_t from, uint64_t end, uint64_t distance);

    // Flushes the file to the device, closes it and puts it in the target's place.
    Status commit();

private:
    OutputFile(int fd, std::string path, std::string target, std::string temporary);

    int fd_;
    std::string path_;       // as the caller gave it, for messages
    std::string target_;     // the file it finally names
    std::string temporary_;  // empty for a device or pipe
};

}  // namespace brisk::package
