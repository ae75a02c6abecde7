#pragma once
// Files on disk for the tests that write them: a fresh directory that goes away with the
// test, and a file's whole content.
#include <doctest/doctest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brisk::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh directory, removed with everything in it at the end of the test.
struct ScratchDirectory {
    ScratchDirectory() {
        char pattern[] = "/tmp/brisk-test-XXXXXX";
        REQUIRE(::mkdtemp(pattern) != nullptr);
        path = pattern;
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path); }
    size_t entries() const {
        return size_t(std::distance(std::filesystem::directory_iterator(path),
                                    std::filesystem::directory_iterator()));
    }
    std::filesystem::path path;
};

}  // namespace brisk::testing
