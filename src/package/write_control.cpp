/*
 * Implements WriteControl: poll and check_now run the caller's keep_going only on the thread that
 * built the control, poll at most once per 20 ms. Any thread's fail keeps the first failure under
 * the mutex and sets the stopped flag, which both checks read first. A false keep_going becomes an
 * interrupted failure.
 */
#include "package/write_control.hpp"

#include <utility>

namespace brisk::package {

namespace {

// Often enough that an interrupt stops a write at once for a person; rare enough that the
// check's cost does not show.
constexpr std::chrono::milliseconds kCheckInterval{20};

}  // namespace

WriteControl::WriteControl(KeepGoing keep_going)
    : keep_going_(std::move(keep_going)),
      next_check_(std::chrono::steady_clock::now() + kCheckInterval) {}

bool WriteControl::poll() {
    if (stopped()) return false;
    // Workers, or a control without a check, only see the stopped flag; only the calling thread
    // touches next_check_, so it needs no lock.
    if (!keep_going_ || std::this_thread::get_id() != caller_) return true;
    auto now = std::chrono::steady_clock::now();
    if (now < next_check_) return true;
    next_check_ = now + kCheckInterval;
    return run_check();
}

bool WriteControl::check_now() {
    if (stopped()) return false;
    if (!keep_going_ || std::this_thread::get_id() != caller_) return true;
    next_check_ = std::chrono::steady_clock::now() + kCheckInterval;
    return run_check();
}

bool WriteControl::run_check() {
    if (keep_going_()) return true;
    fail(WriteError::interrupted());
    return false;
}

void WriteControl::fail(WriteError failure) {
    std::lock_guard lock(mutex_);
    // Later failures never replace the first one reported.
    if (!failure_) failure_ = std::move(failure);
    stopped_.store(true, std::memory_order_relaxed);
}

std::optional<WriteError> WriteControl::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace brisk::package
