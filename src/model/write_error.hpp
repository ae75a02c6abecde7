#pragma once
// The error value of everything that runs after the arguments have been read.
#include <optional>
#include <string>
#include <utility>

namespace brisk {

struct WriteError {
    // Io: the output, the operating system or its threads failed. Validation: the input cannot
    // be written. InvalidArrowData: the Arrow data breaks its own format (text that is not
    // UTF-8), which Python reports as ValueError. OutOfMemory: an allocation failed, which
    // Python reports as MemoryError. Interrupted: the caller's check stopped the write; the
    // caller knows why.
    enum class Kind { Io, Validation, InvalidArrowData, OutOfMemory, Interrupted };
    Kind kind;
    std::string message;
    // Io only: the operating system's error number, when a system call failed, and the path
    // it was given, when it failed on that path (opening, creating or renaming the file).
    int error_number = 0;
    std::optional<std::string> path;

    static WriteError io(std::string text) { return {Kind::Io, std::move(text), 0, {}}; }
    static WriteError validation(std::string text) {
        return {Kind::Validation, std::move(text), 0, {}};
    }
    static WriteError invalid_arrow_data(std::string text) {
        return {Kind::InvalidArrowData, std::move(text), 0, {}};
    }
    static WriteError out_of_memory(std::string text) {
        return {Kind::OutOfMemory, std::move(text), 0, {}};
    }
    static WriteError interrupted() { return {Kind::Interrupted, "interrupted", 0, {}}; }

    // The text the caller sees as the exception's argument.
    std::string display() const {
        switch (kind) {
            case Kind::Io:
                return "IO error: " + message + (path ? ": '" + *path + "'" : "");
            case Kind::Validation: return "Validation error: " + message;
            case Kind::InvalidArrowData: return "Invalid Arrow data: " + message;
            case Kind::OutOfMemory:
            case Kind::Interrupted: break;
        }
        return message;
    }
};

}  // namespace brisk
