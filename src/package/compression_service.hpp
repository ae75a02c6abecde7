#pragma once
// The compression threads of one workbook write. Parts reach them whole, or chunk by chunk
// while a large worksheet is still being written; each job becomes one compressed piece of
// its entry's DEFLATE stream, so a large entry is compressed on every core and generation
// overlaps compression.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/result.hpp"
#include "package/piece_arena.hpp"

namespace brisk::package {

// One compressed piece of an entry, with the CRC-32 and size of the bytes it came from. The
// bytes lie in the service's piece memory, or in `storage` when each piece is handed on.
struct CompressedPiece {
    std::string_view data;
    uint32_t crc = 0;
    uint64_t input_size = 0;
    ByteBuffer storage;
    bool ready = false;  // for the receiver of finished pieces, under its own lock
};

class CompressionService {
public:
    // Called by the worker that compressed a piece, once the piece is complete.
    using PieceDone = std::function<void(CompressedPiece&)>;

    // Starts `workers` threads. A thread the system refuses is reported by `finish`. With
    // `piece_done`, each piece keeps its bytes in its own storage, so that they can be freed
    // as soon as they are written; without, the pieces are packed into the piece memory.
    explicit CompressionService(unsigned workers, PieceDone piece_done = {});
    // Drops the jobs not yet taken and joins every thread.
    ~CompressionService();
    CompressionService(const CompressionService&) = delete;
    CompressionService& operator=(const CompressionService&) = delete;

    // Queues `input` to be compressed into `piece`, which must stay in place until `finish`.
    // A final piece ends its DEFLATE stream, any other ends on a byte boundary. Waits while the
    // threads are behind, so that a fast writer does not pile up uncompressed chunks.
    void submit(CompressedPiece& piece, ByteBuffer input, bool final);

    // An empty buffer with room for a chunk, preferably one that a finished job left behind.
    ByteBuffer chunk_buffer();

    // Waits for every job and ends the threads. Fails when a thread could not be started or the
    // encoder refused its settings (I/O kind), or when a worker ran out of memory.
    Status finish();

    // After finish: the memory that holds every piece, for whoever outlives the service.
    std::vector<ByteBuffer> release_piece_memory();

    // Drops the jobs not yet taken and lets the threads end; `finish` still joins them. Any
    // thread may call it, a worker too.
    void cancel();

private:
    struct Job {
        CompressedPiece* piece;
        ByteBuffer input;
        bool final;
    };

    void work(size_t worker);
    std::optional<Job> next_job();
    void job_done(ByteBuffer input);
    void stop_and_join();
    // A worker's failure: kept if it is the first, and every thread stops.
    void stop_after(WriteError failure);

    PieceDone piece_done_;
    std::mutex mutex_;
    std::condition_variable job_ready_;    // workers wait for jobs
    std::condition_variable room_ready_;   // writers wait for the threads to catch up
    std::deque<Job> jobs_;
    size_t in_flight_ = 0;                 // queued or being compressed
    size_t max_in_flight_;
    std::vector<ByteBuffer> spare_buffers_;
    bool closing_ = false;                 // no more jobs come; end when the queue is empty
    bool stopped_ = false;                 // end now, dropping the queue
    bool rejected_ = false;
    std::optional<WriteError> worker_failure_;
    std::optional<WriteError> start_failure_;
    std::vector<PieceArena> arenas_;  // one per worker, touched by that worker only
    std::vector<std::thread> workers_;
};

}  // namespace brisk::package
