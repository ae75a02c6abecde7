#include "package/compression_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "package/compression_service.hpp"
#include "package/thread_start.hpp"

namespace brisk::package {

namespace {

// The process's pool. It is never destroyed: its threads may still wait for work when the
// process exits, and a forked child, which has none of them, leaves its copy alone.
std::mutex shared_pool_mutex;
CompressionPool* shared_pool = nullptr;

// Held across fork, so that the child never inherits it locked by a thread it does not have.
void lock_shared_pool() { shared_pool_mutex.lock(); }
void unlock_shared_pool() { shared_pool_mutex.unlock(); }
void forget_shared_pool_in_child() {
    shared_pool = nullptr;
    shared_pool_mutex.unlock();
}

}  // namespace

CompressionPool& CompressionPool::shared() {
    static const bool fork_handlers =
        pthread_atfork(lock_shared_pool, unlock_shared_pool, forget_shared_pool_in_child) == 0;
    (void)fork_handlers;  // without them a child that writes shares the parent's dead threads
    std::lock_guard lock(shared_pool_mutex);
    if (!shared_pool)
        shared_pool = new CompressionPool(std::max(1u, std::thread::hardware_concurrency()));
    return *shared_pool;
}

CompressionPool::CompressionPool(unsigned workers) : workers_(workers) {}

CompressionPool::~CompressionPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    job_ready_.notify_all();
    std::lock_guard lock(start_mutex_);
    for (std::thread& thread : threads_) thread.join();
}

Status CompressionPool::start() {
    if (workers_ == 0) return WriteError::io("no compression thread");
    std::lock_guard lock(start_mutex_);
    if (threads_.size() >= workers_) return ok_status();
    const size_t first = threads_.size();
    return start_threads(threads_, workers_ - first,
                         [this, first](uint64_t i) { work(first + size_t(i)); });
}

void CompressionPool::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    job_ready_.notify_one();
}

void CompressionPool::work(size_t worker) {
    CompressorState state;
    state.worker = worker;
    state.pooled = true;
    while (true) {
        std::unique_lock lock(mutex_);
        job_ready_.wait(lock, [this] { return !jobs_.empty() || ending_; });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job.service->run(job, state);
    }
}

}  // namespace brisk::package
