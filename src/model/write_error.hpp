#pragma once
// The error value of everything that runs after the arguments have been read.
#include <string>
#include <utility>

namespace brisk {

struct WriteError {
    enum class Kind { Io, Validation };
    Kind kind;
    std::string message;

    static WriteError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static WriteError validation(std::string text) { return {Kind::Validation, std::move(text)}; }

    // The text the caller sees as the OSError's argument.
    std::string display() const {
        return (kind == Kind::Io ? "IO error: " : "Validation error: ") + message;
    }
};

}  // namespace brisk
