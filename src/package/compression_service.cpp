/*
 * Routes each piece of one write to one of three paths. A recurring final part found in the
 * process-wide cache is taken as is. A piece of at most kCompressInPlaceLimit bytes is compressed
 * on the calling thread with that thread's own state. Any larger piece goes to the pool, and
 * in_flight_ caps how many can be queued or running at once. Pool threads enter through run, and
 * job_done returns input buffers to spare_buffers_ for chunk_buffer and wakes both writers and
 * finish. finish reports the first compression failure, then a start failure, then an encoder
 * rejection.
 */
#include "package/compression_service.hpp"

#include <chrono>
#include <exception>
#include <new>
#include <utility>

#include "model/chunk_sink.hpp"
#include "package/deflate.hpp"
#include "package/recurring_parts.hpp"

namespace brisk::package {

namespace {

// Buffers much larger than a chunk (a big picture) are freed rather than kept for reuse.
constexpr size_t max_spare_capacity = 4 * kChunkRoom;

// The encoder of a thread that submits small pieces, kept for its next write.
CompressorState& calling_thread_state() {
    // Each submitting thread gets its own encoder, kept across services and writes. Its `pooled`
    // stays false, so compress gives its pieces their own storage rather than an arena that a pool
    // thread owns.
    thread_local CompressorState state;
    return state;
}

}  // namespace

CompressionService::CompressionService(CompressionPool& pool, PieceDone piece_done)
    : pool_(pool),
      piece_done_(std::move(piece_done)),
      max_in_flight_(size_t(pool.workers()) + 1),
      arenas_(pool.workers()) {
    // The failure is kept rather than raised. submit then drops every piece and finish returns it.
    if (Status started = pool_.start(); !started) start_failure_ = std::move(started.error());
}

CompressionService::~CompressionService() {
    cancel();
    // The wait is needed because queued jobs still point at this service. After cancel they pass
    // through run without compressing, only decrementing in_flight_.
    wait_for_jobs();
}

void CompressionService::cancel() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    room_ready_.notify_all();
}

bool CompressionService::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

void CompressionService::submit(CompressedPiece& piece, ByteBuffer input, bool final,
                                bool recurring) {
    if (recurring && final) {
        // Only whole final parts are looked up. A hit copies the kept CRC and moves the kept bytes
        // into the piece's storage.
        if (std::optional<CompressedPart> kept = find_recurring_part(input.view())) {
            piece.crc = kept->crc;
            piece.input_size = input.size();
            piece.storage = std::move(kept->data);
            piece.data = piece.storage.view();
            if (piece_done_) piece_done_(piece);
            return;
        }
    }
    if (input.size() <= kCompressInPlaceLimit || start_failure_) {
        if (start_failure_) return;  // the write fails anyway; finish reports why
        if (stopped()) return;
        compress(piece, input.view(), final, calling_thread_state());
        // Stores this compression so that the same part in a later write skips the encoder.
        if (recurring && final) keep_recurring_part(input.view(), piece.data, piece.crc);
        return;
    }
    std::unique_lock lock(mutex_);
    // A 1 MiB chunk with 4 workers waits here while 5 pieces are outstanding, or until cancel sets
    // stopped_.
    room_ready_.wait(lock, [this] { return in_flight_ < max_in_flight_ || stopped_; });
    if (stopped_) return;  // the write fails anyway; finish reports why
    // The count rises under the lock before posting, so finish cannot see zero while this job is
    // still on its way to the queue.
    ++in_flight_;
    lock.unlock();
    pool_.post(CompressionPool::Job{this, &piece, std::move(input), final});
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

void CompressionService::wait_for_jobs() {
    std::unique_lock lock(mutex_);
    all_done_.wait(lock, [this] { return in_flight_ == 0; });
}

Status CompressionService::finish(const std::function<bool()>& keep_going) {
    if (keep_going) {
        constexpr std::chrono::milliseconds kLookInterval{10};
        std::unique_lock lock(mutex_);
        // The lock is released around keep_going so that job_done on the workers can take mutex_
        // meanwhile.
        while (!all_done_.wait_for(lock, kLookInterval, [this] { return in_flight_ == 0; })) {
            lock.unlock();
            if (!keep_going()) cancel();
            lock.lock();
        }
    }
    // After a cancel, jobs already taken still finish, and queued ones drain without compressing.
    wait_for_jobs();
    std::lock_guard lock(mutex_);
    if (failure_) return *failure_;
    if (start_failure_) return *start_failure_;
    if (rejected_) return WriteError::io("DEFLATE compression failed");
    return ok_status();
}

// Call it only after finish, since each arena is written by its worker until then.
std::vector<PieceBlock> CompressionService::release_piece_memory() {
    std::vector<PieceBlock> blocks;
    for (PieceArena& arena : arenas_)
        for (PieceBlock& block : arena.release()) blocks.push_back(std::move(block));
    return blocks;
}

void CompressionService::compress(CompressedPiece& piece, std::string_view input, bool final,
                                  CompressorState& state) {
    try {
        if (!state.deflater) state.deflater.emplace();
        state.scratch.clear();
        bool compressed = state.deflater->compress(input, final, state.scratch);
        piece.crc = crc32(input);
        piece.input_size = input.size();
        // The calling thread's state has worker 0, which would share pool thread 0's arena, so it
        // always uses storage.
        if (piece_done_ || !state.pooled) {
            piece.storage = std::exchange(state.scratch, ByteBuffer());
            piece.data = piece.storage.view();
        } else {
            // The scratch keeps its room for the next job.
            piece.data = arenas_[state.worker].store(state.scratch.view());
        }
        if (!compressed) {
            std::lock_guard lock(mutex_);
            rejected_ = true;
        }
        if (piece_done_) piece_done_(piece);
    } catch (const std::bad_alloc&) {
        stop_after(WriteError::out_of_memory("out of memory"));
    } catch (const std::exception& error) {
        stop_after(WriteError::io(error.what()));
    }
}

void CompressionService::run(CompressionPool::Job& job, CompressorState& state) {
    // A stopped service still calls job_done so that in_flight_ reaches zero.
    if (!stopped()) compress(*job.piece, job.input.view(), job.final, state);
    job_done(std::move(job.input));
}

void CompressionService::job_done(ByteBuffer input) {
    ByteBuffer dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    // A buffer is kept only if its capacity lies between kChunkRoom and four times that, and fewer
    // than max_in_flight_ buffers are already spare.
    if (input.capacity() >= kChunkRoom && input.capacity() <= max_spare_capacity &&
        spare_buffers_.size() < max_in_flight_) {
        input.clear();
        spare_buffers_.push_back(std::move(input));
    } else {
        dropped = std::move(input);
    }
    // Notified under the lock: once the count reaches zero the service may go at any moment.
    --in_flight_;
    room_ready_.notify_one();
    if (in_flight_ == 0) all_done_.notify_all();
}

void CompressionService::stop_after(WriteError failure) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
    }
    cancel();
}

}  // namespace brisk::package
