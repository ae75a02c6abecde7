#pragma once
// The compression of one workbook write. Parts reach it whole, or chunk by chunk while a large
// worksheet is still being written; each becomes one compressed piece of its entry's DEFLATE
// stream. Large pieces go to the shared compression threads, so a large entry is compressed on
// every core and generation overlaps compression; a small one is compressed at once on the
// calling thread, which costs less than handing it over, and a part that recurs from write to
// write (the fixed workbook-level parts) is compressed once per process.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/result.hpp"
#include "package/compression_pool.hpp"
#include "package/piece_arena.hpp"

namespace brisk::package {

// One compressed piece of an entry, with the CRC-32 and size of the bytes it came from. The
// bytes lie in the service's piece memory, or in `storage`.
struct CompressedPiece {
    std::string_view data;
    uint32_t crc = 0;
    uint64_t input_size = 0;
    ByteBuffer storage;
    bool ready = false;  // for the receiver of finished pieces, under its own lock
    // Room for bytes given later (reserved_piece.hpp): its size; the bytes arrive in `storage`.
    size_t reserved_size = 0;
};

// Pieces of at most this size are compressed on the thread that submits them.
inline constexpr size_t kCompressInPlaceLimit = size_t(64) << 10;

class CompressionService {
public:
    // Called once a piece is complete, by the thread that compressed it.
    using PieceDone = std::function<void(CompressedPiece&)>;

    // Uses the threads of `pool`, starting those not running yet; a thread the system refuses
    // is reported by `finish`. With `piece_done`, each piece keeps its bytes in its own
    // storage, so that they can be freed as soon as they are written; without, the pieces of
    // the pool's threads are packed into the piece memory.
    explicit CompressionService(CompressionPool& pool = CompressionPool::shared(),
                                PieceDone piece_done = {});
    // Drops the jobs not yet taken and waits for those being compressed.
    ~CompressionService();
    CompressionService(const CompressionService&) = delete;
    CompressionService& operator=(const CompressionService&) = delete;

    // Queues `input` to be compressed into `piece`, which must stay in place until `finish`.
    // A final piece ends its DEFLATE stream, any other ends on a byte boundary. While every
    // thread has a piece and one more waits, the caller waits: a thread that finishes never
    // waits for the writer, and a fast writer neither piles up uncompressed chunks nor takes
    // a core from the threads (compressing a piece itself left them idle meanwhile). A
    // `recurring` part, whole and final, is looked up among the parts compressed before.
    void submit(CompressedPiece& piece, ByteBuffer input, bool final, bool recurring = false);

    // An empty buffer with room for a chunk, preferably one that a finished job left behind.
    ByteBuffer chunk_buffer();

    // Waits for every job, running `keep_going` (when given) every few milliseconds meanwhile;
    // once it returns false the jobs not yet taken are dropped. Fails when no thread could be
    // started or the encoder refused its settings (I/O kind), or when compressing ran out of
    // memory.
    Status finish(const std::function<bool()>& keep_going = {});

    // After finish: the memory that holds the pooled pieces, for whoever outlives the service.
    std::vector<PieceBlock> release_piece_memory();

    // Drops the jobs not yet taken; `finish` still waits for those being compressed. Any
    // thread may call it, a worker too.
    void cancel();

    // Compresses one job of this service; called by a pool thread.
    void run(CompressionPool::Job& job, CompressorState& state);

private:
    // Compresses `input` into `piece` with `state`'s encoder and hands the piece on.
    void compress(CompressedPiece& piece, std::string_view input, bool final,
                  CompressorState& state);
    void job_done(ByteBuffer input);
    void wait_for_jobs();
    // A failure while compressing: kept if it is the first, and the rest is dropped.
    void stop_after(WriteError failure);
    bool stopped();

    CompressionPool& pool_;
    PieceDone piece_done_;
    std::mutex mutex_;
    std::condition_variable room_ready_;  // writers wait for the threads to catch up
    std::condition_variable all_done_;    // finish waits for the last job
    size_t in_flight_ = 0;                // queued or being compressed
    const size_t max_in_flight_;          // pieces queued or being compressed at most
    std::vector<ByteBuffer> spare_buffers_;
    bool stopped_ = false;  // drop what is queued
    bool rejected_ = false;
    std::optional<WriteError> failure_;
    std::optional<WriteError> start_failure_;
    std::vector<PieceArena> arenas_;  // one per pool thread, touched by that thread only
};

}  // namespace brisk::package
