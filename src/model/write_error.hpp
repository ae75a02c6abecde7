#pragma once
// The error value of everything that runs after the arguments have been read.
#include <optional>
#include <string>
#include <utility>

namespace brisk {

// The one refusal of data that holds no record batch, in every function.
inline constexpr const char* kEmptyData = "Arrow data is empty";

struct WriteError {
    // Io: the output, the operating system or its threads failed. Validation: the input cannot
    // be written. InvalidArrowData: the Arrow data breaks its own format (text that is not
    // UTF-8), which Python reports as ValueError. UnreadableStream: the producer of an Arrow
    // stream failed, or gave a batch that breaks the format, while the sheet was written (also a
    // ValueError). OutOfMemory: an allocation failed, which
    // Python reports as MemoryError. Interrupted: the caller's check stopped the write; the
    // caller knows why.
    enum class Kind {
        Io,
        Validation,
        InvalidArrowData,
        UnreadableStream,
        OutOfMemory,
        Interrupted
    };
    Kind kind = Kind::Io;
    std::string message;
    // Io only: the operating system's error number, when a system call failed, and the path
    // it was given, when it failed on that path (opening, creating or renaming the file).
    int error_number = 0;
    std::optional<std::string> path;
    // Validation only, where they apply: the option refused, the cell ("C5") and the limit
    // broken, for callers that handle a refusal by program rather than by its text.
    std::optional<std::string> option;
    std::optional<std::string> cell;
    std::optional<std::string> limit;

    WriteError&& about_option(std::string name) && {
        option = std::move(name);
        return std::move(*this);
    }
    WriteError&& at_cell(std::string reference) && {
        cell = std::move(reference);
        return std::move(*this);
    }
    WriteError&& with_limit(std::string text) && {
        limit = std::move(text);
        return std::move(*this);
    }

    static WriteError of_kind(Kind kind, std::string text) {
        WriteError error;
        error.kind = kind;
        error.message = std::move(text);
        return error;
    }
    static WriteError io(std::string text) { return of_kind(Kind::Io, std::move(text)); }
    static WriteError validation(std::string text) {
        return of_kind(Kind::Validation, std::move(text));
    }
    static WriteError invalid_arrow_data(std::string text) {
        return of_kind(Kind::InvalidArrowData, std::move(text));
    }
    static WriteError unreadable_stream(std::string text) {
        return of_kind(Kind::UnreadableStream, std::move(text));
    }
    static WriteError out_of_memory(std::string text) {
        return of_kind(Kind::OutOfMemory, std::move(text));
    }
    static WriteError interrupted() { return of_kind(Kind::Interrupted, "interrupted"); }

    // The text the caller sees as the exception's argument.
    std::string display() const {
        switch (kind) {
            case Kind::Io: return "IO error: " + message + (path ? ": '" + *path + "'" : "");
            case Kind::Validation: return "Validation error: " + message;
            case Kind::InvalidArrowData: return "Invalid Arrow data: " + message;
            case Kind::UnreadableStream: return "Failed to read Arrow data: " + message;
            case Kind::OutOfMemory:
            case Kind::Interrupted: break;
        }
        return message;
    }
};

}  // namespace brisk
