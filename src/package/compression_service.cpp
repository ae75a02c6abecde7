#include "package/compression_service.hpp"

#include <exception>
#include <new>
#include <utility>

#include "model/chunk_sink.hpp"
#include "package/deflate.hpp"
#include "package/thread_start.hpp"

namespace brisk::package {

namespace {

// Buffers much larger than a chunk (a big picture) are freed rather than kept for reuse.
constexpr size_t max_spare_capacity = 4 * kChunkRoom;

}  // namespace

CompressionService::CompressionService(unsigned workers, PieceDone piece_done)
    : piece_done_(std::move(piece_done)), max_in_flight_(2 * size_t(workers) + 2), arenas_(workers) {
    Status started = start_threads(workers_, workers, [this](uint64_t i) { work(size_t(i)); });
    if (!started) {
        start_failure_ = std::move(started.error());
    } else if (workers_.empty()) {
        start_failure_ = WriteError::io("no compression thread");
    }
    if (start_failure_) stop_and_join();
}

CompressionService::~CompressionService() { stop_and_join(); }

void CompressionService::cancel() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    job_ready_.notify_all();
    room_ready_.notify_all();
}

void CompressionService::stop_and_join() {
    cancel();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void CompressionService::submit(CompressedPiece& piece, ByteBuffer input, bool final) {
    std::unique_lock lock(mutex_);
    room_ready_.wait(lock, [this] { return in_flight_ < max_in_flight_ || stopped_; });
    if (stopped_) return;  // the write fails anyway; finish reports why
    jobs_.push_back(Job{&piece, std::move(input), final});
    ++in_flight_;
    lock.unlock();
    job_ready_.notify_one();
}

ByteBuffer CompressionService::chunk_buffer() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_buffers_.empty()) {
            ByteBuffer spare = std::move(spare_buffers_.back());
            spare_buffers_.pop_back();
            return spare;
        }
    }
    ByteBuffer fresh;
    fresh.reserve(kChunkRoom);
    return fresh;
}

Status CompressionService::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_ready_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    if (worker_failure_) return *worker_failure_;
    if (start_failure_) return *start_failure_;
    if (rejected_) return WriteError::io("DEFLATE compression failed");
    return ok_status();
}

std::optional<CompressionService::Job> CompressionService::next_job() {
    std::unique_lock lock(mutex_);
    job_ready_.wait(lock, [this] { return !jobs_.empty() || closing_ || stopped_; });
    if (stopped_ || jobs_.empty()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void CompressionService::job_done(ByteBuffer input) {
    {
        std::lock_guard lock(mutex_);
        --in_flight_;
        if (input.capacity() >= kChunkRoom && input.capacity() <= max_spare_capacity &&
            spare_buffers_.size() < max_in_flight_) {
            input.clear();
            spare_buffers_.push_back(std::move(input));
        }
    }
    room_ready_.notify_one();
}

std::vector<ByteBuffer> CompressionService::release_piece_memory() {
    std::vector<ByteBuffer> blocks;
    for (PieceArena& arena : arenas_)
        for (ByteBuffer& block : arena.release()) blocks.push_back(std::move(block));
    return blocks;
}

void CompressionService::work(size_t worker) {
    try {
        Deflater deflater;
        ByteBuffer scratch;
        while (std::optional<Job> job = next_job()) {
            std::string_view input = job->input.view();
            scratch.clear();
            bool compressed = deflater.compress(input, job->final, scratch);
            CompressedPiece& piece = *job->piece;
            piece.crc = crc32(input);
            piece.input_size = input.size();
            if (piece_done_) {
                piece.storage = std::exchange(scratch, ByteBuffer());
                piece.data = piece.storage.view();
            } else {
                // The scratch keeps its room for the next job.
                piece.data = arenas_[worker].store(scratch.view());
            }
            if (!compressed) {
                std::lock_guard lock(mutex_);
                rejected_ = true;
            }
            job_done(std::move(job->input));
            if (piece_done_) piece_done_(piece);
        }
    } catch (const std::bad_alloc&) {
        stop_after(WriteError::out_of_memory("out of memory"));
    } catch (const std::exception& error) {
        stop_after(WriteError::io(error.what()));
    }
}

void CompressionService::stop_after(WriteError failure) {
    {
        std::lock_guard lock(mutex_);
        if (!worker_failure_) worker_failure_ = std::move(failure);
    }
    cancel();
}

}  // namespace brisk::package
