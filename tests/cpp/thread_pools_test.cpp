// The two thread pools: sheet generation (every sheet once, in its own slot, the first failure
// reported with its kind) and the compression service (its pieces of one entry form one valid
// DEFLATE stream, whatever worker compressed each), plus the starter they share.
#include <doctest/doctest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "inflate.hpp"
#include "package/compression_service.hpp"
#include "package/deflate.hpp"
#include "package/sheet_generation.hpp"
#include "package/thread_start.hpp"

using brisk::ByteBuffer;
using brisk::Status;
using brisk::WriteError;
using brisk::testing::inflate_with_isal;
using namespace brisk::package;

namespace {

// Under AddressSanitizer a failed allocation ends the process instead of throwing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationFailuresThrow = false;
#else
constexpr bool kAllocationFailuresThrow = true;
#endif

// No vector can plan this many threads.
constexpr uint64_t kBeyondAnyPool = uint64_t(1) << 62;
// The handles of this many threads need 256 TiB, more than any address space holds.
constexpr uint64_t kBeyondAnyMemory = uint64_t(1) << 45;

// Text that compresses, different in every chunk so a misplaced piece shows.
std::string chunk_text(int chunk, size_t size) {
    std::string text;
    while (text.size() < size) text += "<row r=\"" + std::to_string(chunk) + "\"><c>x</c></row>";
    text.resize(size);
    return text;
}

}  // namespace

TEST_CASE("the thread starter runs each body once with its index, or says why it cannot") {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::multiset<uint64_t> seen;
    Status started = start_threads(threads, 4, [&](uint64_t i) {
        std::lock_guard lock(mutex);
        seen.insert(i);
    });
    for (std::thread& thread : threads) thread.join();
    REQUIRE(started.ok());
    CHECK(seen == std::multiset<uint64_t>{0, 1, 2, 3});

    std::vector<std::thread> none;
    Status refused = start_threads(none, kBeyondAnyPool, [](uint64_t) {});
    REQUIRE_FALSE(refused.ok());
    CHECK(refused.error().kind == WriteError::Kind::Io);
    CHECK(refused.error().message.starts_with("Thread pool error: "));
    CHECK(none.empty());
}

TEST_CASE("every sheet is generated once into its own slot, sequentially or on a pool") {
    for (uint64_t threads : {0, 1, 2, 3, 8}) {
        for (size_t sheets : {0, 1, 2, 5, 64}) {
            CAPTURE(threads);
            CAPTURE(sheets);
            std::vector<std::atomic<int>> runs(sheets);
            std::vector<std::thread::id> runners(sheets);
            Status status = generate_sheets(sheets, threads, [&](size_t i) -> Status {
                runs[i].fetch_add(1);
                runners[i] = std::this_thread::get_id();
                return brisk::ok_status();
            });
            REQUIRE(status.ok());
            const bool pooled = threads >= 2 && sheets >= 2;
            for (size_t i = 0; i < sheets; ++i) {
                CHECK(runs[i].load() == 1);
                // Sequential work stays on the calling thread; a pool never uses it.
                CHECK((runners[i] == std::this_thread::get_id()) == !pooled);
            }
        }
    }
}

TEST_CASE("a failing sheet ends the generation with its error and kind") {
    struct Case {
        const char* name;
        std::function<Status()> fail;
        WriteError::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"returned", [] { return Status(WriteError::validation("Date out of range")); },
         WriteError::Kind::Validation, "Date out of range"},
        {"out of memory", []() -> Status { throw std::bad_alloc(); }, WriteError::Kind::OutOfMemory,
         "out of memory"},
        {"thrown", []() -> Status { throw std::length_error("too long"); },
         WriteError::Kind::Validation, "too long"},
    };
    for (const Case& c : cases) {
        for (uint64_t threads : {1, 4}) {
            CAPTURE(c.name);
            CAPTURE(threads);
            std::atomic<int> after_failure{0};
            Status status = generate_sheets(20, threads, [&](size_t i) -> Status {
                if (i == 7) return c.fail();
                if (i > 7) after_failure.fetch_add(1);
                return brisk::ok_status();
            });
            REQUIRE_FALSE(status.ok());
            CHECK(status.error().kind == c.kind);
            CHECK(status.error().message == c.message);
            if (threads == 1) CHECK(after_failure.load() == 0);
        }
    }
}

TEST_CASE("a generation pool starts no more threads than there are sheets") {
    for (uint64_t threads : {uint64_t(3), uint64_t(100000), kBeyondAnyMemory, kBeyondAnyPool}) {
        CAPTURE(threads);
        std::mutex mutex;
        std::set<std::thread::id> runners;
        std::atomic<int> runs{0};
        Status status = generate_sheets(2, threads, [&](size_t) {
            runs.fetch_add(1);
            std::lock_guard lock(mutex);
            runners.insert(std::this_thread::get_id());
            return brisk::ok_status();
        });
        REQUIRE(status.ok());
        CHECK(runs.load() == 2);
        CHECK(runners.size() <= 2);
        CHECK_FALSE(runners.contains(std::this_thread::get_id()));
    }
}

TEST_CASE("the pieces of an entry, compressed on several workers, form one DEFLATE stream") {
    for (unsigned workers : {1u, 3u}) {
        CAPTURE(workers);
        const int chunks = 12;
        std::vector<std::string> inputs;
        // Small pieces are compressed on this thread, large ones on the workers.
        for (int k = 0; k < chunks; ++k) {
            size_t base = k % 2 == 0 ? 1000 : kCompressInPlaceLimit;
            inputs.push_back(chunk_text(k, base + 997 * size_t(k)));
        }
        inputs.push_back("");  // an empty final piece still ends the stream

        std::vector<CompressedPiece> pieces(inputs.size());
        CompressionPool pool(workers);
        CompressionService service(pool);
        for (size_t k = 0; k < inputs.size(); ++k) {
            ByteBuffer input = service.chunk_buffer();
            CHECK(input.empty());
            input.append(inputs[k]);
            service.submit(pieces[k], std::move(input), k + 1 == inputs.size());
        }
        REQUIRE(service.finish().ok());

        std::string whole, stream;
        uint32_t crc = 0;
        for (size_t k = 0; k < inputs.size(); ++k) {
            CHECK(pieces[k].input_size == inputs[k].size());
            CHECK(pieces[k].crc == crc32(inputs[k]));
            crc = crc32_combine(crc, pieces[k].crc, pieces[k].input_size);
            whole += inputs[k];
            stream += pieces[k].data;
        }
        CHECK(crc == crc32(whole));
        CHECK(inflate_with_isal(stream, whole.size()) == whole);
        // The pieces outlive the service in the memory it hands over.
        std::vector<PieceBlock> memory = service.release_piece_memory();
        CHECK_FALSE(memory.empty());
    }
}

TEST_CASE("a compression service waits for its jobs whether or not it finished") {
    std::vector<CompressedPiece> pieces(40);
    CompressionPool pool(2);
    {
        CompressionService service(pool);
        for (CompressedPiece& piece : pieces) {
            service.submit(piece, ByteBuffer(chunk_text(1, 2 * kCompressInPlaceLimit)), true);
        }
    }  // dropped unfinished: the queued jobs go, those being compressed are waited for

    CompressionPool no_threads(0);
    CompressionService none(no_threads);
    Status status = none.finish();
    REQUIRE_FALSE(status.ok());
    CHECK(status.error().kind == WriteError::Kind::Io);
    CHECK(status.error().message == "no compression thread");
}
