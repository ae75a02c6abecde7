#pragma once
// The threads that compress, shared by every write of the process. Starting threads and
// setting up an encoder cost more than a small workbook's whole compression, so the threads
// outlive a write: they start on first use, serve writes from any thread (several at once),
// and a child made by fork, which inherits none of them, starts its own.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/result.hpp"
#include "package/deflate.hpp"

namespace brisk::package {

class CompressionService;
struct CompressedPiece;

// What a compressing thread keeps from one job to the next: the encoder (set up on its first
// job) and the output room.
struct CompressorState {
    std::optional<Deflater> deflater;
    ByteBuffer scratch;
    size_t worker = 0;  // the pool thread's index; the calling thread's state has none
    bool pooled = false;
};

class CompressionPool {
public:
    // A piece to compress for `service`, which counts it as in flight until the worker is
    // done with it.
    struct Job {
        CompressionService* service;
        CompressedPiece* piece;
        ByteBuffer input;
        bool final;
    };

    // The process's pool, one thread per logical processor.
    static CompressionPool& shared();

    // A pool of `workers` threads, started by `start`. Dropping it ends them.
    explicit CompressionPool(unsigned workers);
    ~CompressionPool();
    CompressionPool(const CompressionPool&) = delete;
    CompressionPool& operator=(const CompressionPool&) = delete;

    // Starts the threads not running yet. Fails as "Thread pool error: ..." when the system
    // refuses one (the others keep running; a later call tries again), and with "no
    // compression thread" for a pool of none.
    Status start();
    unsigned workers() const { return workers_; }
    void post(Job job);

private:
    void work(size_t worker);

    const unsigned workers_;
    std::mutex start_mutex_;
    std::vector<std::thread> threads_;  // guarded by start_mutex_
    std::mutex mutex_;
    std::condition_variable job_ready_;
    std::deque<Job> jobs_;
    bool ending_ = false;
};

}  // namespace brisk::package
