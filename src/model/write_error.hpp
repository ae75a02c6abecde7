#pragma once
// The error value of everything that runs after the arguments have been read.
#include <string>
#include <utility>

namespace brisk {

struct WriteError {
    // Io: the output, the operating system or its threads failed. Validation: the input cannot
    // be written. InvalidArrowData: the Arrow data breaks its own format (text that is not
    // UTF-8), which Python reports as ValueError. OutOfMemory: an allocation failed, which
    // Python reports as MemoryError.
    enum class Kind { Io, Validation, InvalidArrowData, OutOfMemory };
    Kind kind;
    std::string message;

    static WriteError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static WriteError validation(std::string text) { return {Kind::Validation, std::move(text)}; }
    static WriteError invalid_arrow_data(std::string text) {
        return {Kind::InvalidArrowData, std::move(text)};
    }
    static WriteError out_of_memory(std::string text) {
        return {Kind::OutOfMemory, std::move(text)};
    }

    // The text the caller sees as the exception's argument.
    std::string display() const {
        switch (kind) {
            case Kind::Io: return "IO error: " + message;
            case Kind::Validation: return "Validation error: " + message;
            case Kind::InvalidArrowData: return "Invalid Arrow data: " + message;
            case Kind::OutOfMemory: break;
        }
        return message;
    }
};

}  // namespace brisk
