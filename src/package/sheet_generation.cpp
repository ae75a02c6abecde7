#include "package/sheet_generation.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "package/thread_start.hpp"
#include "package/write_control.hpp"

namespace brisk::package {

namespace {

// One sheet, with what it throws turned into its failure, so that a sheet fails alike on the
// calling thread and on a worker, where nothing may escape.
Status generate_guarded(const std::function<Status(size_t)>& generate_one, size_t index) {
    try {
        return generate_one(index);
    } catch (const WriteStopped&) {
        return WriteError::interrupted();
    } catch (const std::bad_alloc&) {
        return WriteError::out_of_memory("out of memory");
    } catch (const std::exception& error) {
        return WriteError::validation(error.what());
    }
}

Status generate_sequentially(size_t sheet_count,
                             const std::function<Status(size_t)>& generate_one) {
    for (size_t i = 0; i < sheet_count; ++i) {
        if (Status sheet = generate_guarded(generate_one, i); !sheet) return sheet;
    }
    return ok_status();
}

// The workers pull the next sheet index from a shared counter, so a large first sheet never
// holds up the others; each sheet writes into its own entry, which keeps input order.
class GenerationPool {
public:
    GenerationPool(size_t sheet_count, const std::function<Status(size_t)>& generate_one)
        : generate_one_(generate_one), sheet_count_(sheet_count) {}

    Status run(uint64_t num_threads, const std::function<bool()>& keep_going) {
        std::vector<std::thread> threads;
        Status started = start_threads(threads, num_threads, [this](uint64_t) {
            work();
            std::lock_guard lock(done_mutex_);
            ++finished_;
            done_.notify_one();
        });
        if (!started) stop_.store(true);
        if (keep_going) {
            std::unique_lock lock(done_mutex_);
            while (finished_ < threads.size()) {
                done_.wait_for(lock, std::chrono::milliseconds(5));
                lock.unlock();
                if (!keep_going()) stop_.store(true);
                lock.lock();
            }
        }
        for (auto& thread : threads) thread.join();
        if (!started) return started;
        if (first_error_) return *first_error_;
        return ok_status();
    }

private:
    void work() {
        while (!stop_.load()) {
            size_t index = next_.fetch_add(1);
            if (index >= sheet_count_) return;
            if (Status sheet = generate_guarded(generate_one_, index); !sheet) {
                std::lock_guard lock(error_mutex_);
                if (!first_error_) first_error_ = std::move(sheet.error());
                stop_.store(true);
                return;
            }
        }
    }

    const std::function<Status(size_t)>& generate_one_;
    size_t sheet_count_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex error_mutex_;
    std::optional<WriteError> first_error_;
    std::mutex done_mutex_;
    std::condition_variable done_;
    size_t finished_ = 0;  // threads whose work has ended
};

}  // namespace

Status generate_sheets(size_t sheet_count, uint64_t num_threads,
                       const std::function<Status(size_t)>& generate_one,
                       const std::function<bool()>& keep_going) {
    if (num_threads < 2 || sheet_count < 2) return generate_sequentially(sheet_count, generate_one);
    // A thread beyond one per sheet would find nothing to do.
    return GenerationPool(sheet_count, generate_one)
        .run(std::min<uint64_t>(num_threads, sheet_count), keep_going);
}

}  // namespace brisk::package
