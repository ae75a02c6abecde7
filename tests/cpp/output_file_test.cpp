// The output file: a temporary file beside the target that replaces it only on commit, and
// the move that makes room for a header larger than the room left for it.
#include "package/output_file.hpp"

#include <doctest/doctest.h>
#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_files.hpp"

using brisk::package::OutputFile;
using brisk::testing::read_file;
using brisk::testing::ScratchDirectory;

TEST_CASE("the target is replaced on commit and untouched without one") {
    ScratchDirectory directory;
    const std::filesystem::path target = directory.path / "book.xlsx";
    // The temporary stream is destroyed at the end of this statement, so "old" is flushed and the
    // file closed before the output file opens.
    std::ofstream(target) << "old";
    {
        auto file = OutputFile::open(target.string());
        REQUIRE(file.ok());
        CHECK(file.value().seekable());
        CHECK(file.value().write("abandoned") == 0);
        // While the output file is open, the directory holds two entries: the target and the
        // temporary written beside it.
        CHECK(directory.entries() == 2);
    }
    // Leaving the scope without commit keeps the target's old content and removes the temporary,
    // leaving one entry.
    CHECK(read_file(target) == "old");
    CHECK(directory.entries() == 1);

    auto file = OutputFile::open(target.string());
    REQUIRE(file.ok());
    // A result of 0 means the write succeeded, as with write above.
    CHECK(file.value().write_at("new", 0) == 0);
    REQUIRE(file.value().commit().ok());
    CHECK(read_file(target) == "new");
    CHECK(directory.entries() == 1);
}

TEST_CASE("moving bytes forward keeps them whole, across blocks and in place") {
    ScratchDirectory directory;
    const std::filesystem::path target = directory.path / "moved";
    std::string body;
    // The body is at least 3,145,728 bytes of comma-separated counters, so a misplaced stretch
    // shows in the comparison.
    for (int i = 0; body.size() < (size_t(3) << 20); ++i) body += std::to_string(i) + ",";
    auto file = OutputFile::open(target.string());
    REQUIRE(file.ok());
    REQUIRE(file.value().write_at("HEAD" + body, 0) == 0);
    // Moves bytes [4, 4 + size) forward by 20, so the body then starts at offset 24; the 24 '#'
    // written next cover the old "HEAD" and the 20-byte gap.
    REQUIRE(file.value().move_forward(4, 4 + body.size(), 20) == 0);
    REQUIRE(file.value().write_at(std::string(24, '#'), 0) == 0);
    REQUIRE(file.value().commit().ok());
    CHECK(read_file(target) == std::string(24, '#') + body);
}

TEST_CASE("a path that cannot be written fails with its errno and names the path") {
    ScratchDirectory directory;
    const std::string missing = (directory.path / "none" / "book.xlsx").string();
    auto file = OutputFile::open(missing);
    REQUIRE_FALSE(file.ok());
    CHECK(file.error().error_number == ENOENT);
    CHECK(file.error().path == missing);
    CHECK(file.error().display() == "IO error: No such file or directory: '" + missing + "'");
    // Naming the directory itself, rather than a file in it, fails with EISDIR.
    auto directory_target = OutputFile::open(directory.path.string());
    REQUIRE_FALSE(directory_target.ok());
    CHECK(directory_target.error().error_number == EISDIR);
}
