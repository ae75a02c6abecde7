#include "package/sheet_generation.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "package/thread_start.hpp"

namespace brisk::package {

namespace {

// One sheet, with what it throws turned into its failure, so that a sheet fails alike on the
// calling thread and on a worker, where nothing may escape.
Status generate_guarded(const std::function<Status(size_t)>& generate_one, size_t index) {
    try {
        return generate_one(index);
    } catch (const std::bad_alloc&) {
        return WriteError::out_of_memory("out of memory");
    } catch (const std::exception& error) {
        return WriteError::validation(error.what());
    }
}

Status generate_sequentially(size_t sheet_count, const std::function<Status(size_t)>& generate_one) {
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

    Status run(uint64_t num_threads) {
        std::vector<std::thread> threads;
        Status started = start_threads(threads, num_threads, [this](uint64_t) { work(); });
        if (!started) stop_.store(true);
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
};

}  // namespace

Status generate_sheets(size_t sheet_count, uint64_t num_threads,
                       const std::function<Status(size_t)>& generate_one) {
    if (num_threads < 2 || sheet_count < 2) return generate_sequentially(sheet_count, generate_one);
    return GenerationPool(sheet_count, generate_one).run(num_threads);
}

}  // namespace brisk::package
