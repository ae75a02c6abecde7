#pragma once
// How a write in progress is stopped: by a failure on any of its threads, or by the caller's
// check, which runs on the calling thread between chunks and while that thread waits.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "model/write_error.hpp"

namespace brisk::package {

// Returns false when the write must stop; the caller keeps its own reason.
using KeepGoing = std::function<bool()>;

// Thrown out of a part writer's sink once the write has stopped, so that the writer unwinds
// at its next chunk; the generation step turns it back into a failure.
struct WriteStopped {};

class WriteControl {
public:
    // Created on the calling thread, the one thread `keep_going` may run on.
    explicit WriteControl(KeepGoing keep_going = {});

    // On the calling thread, runs the caller's check when it is due (checking costs a little,
    // so it runs at most every few milliseconds). Returns whether the write goes on.
    bool poll();
    // As poll, but runs the caller's check now, however recently it ran: for the last moment
    // before a step that cannot be undone, and after a system call a signal interrupted.
    bool check_now();
    // Any thread: whether the write has stopped.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
    // Any thread: stops the write; the first failure is the one reported.
    void fail(WriteError failure);
    // The failure that stopped the write, if any.
    std::optional<WriteError> failure() const;

private:
    bool run_check();

    KeepGoing keep_going_;
    std::thread::id caller_ = std::this_thread::get_id();
    std::chrono::steady_clock::time_point next_check_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::optional<WriteError> failure_;
};

}  // namespace brisk::package
