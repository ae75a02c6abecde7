#pragma once
// Starting the threads of a pool, with the failure the caller reports when it cannot.
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "model/result.hpp"

namespace brisk::package {

// Starts `count` threads, thread i running `body(i)`, and appends them to `threads`. A thread
// the system refuses, or a count beyond any pool, fails with the I/O kind and running out of
// memory with the out-of-memory kind, both as "Thread pool error: ..."; the threads started
// before stay in `threads`, for the caller to stop and join.
template <class Body>
Status start_threads(std::vector<std::thread>& threads, uint64_t count, const Body& body) {
    try {
        threads.reserve(count);
        for (uint64_t i = 0; i < count; ++i) threads.emplace_back(body, i);
    } catch (const std::bad_alloc&) {
        return WriteError::out_of_memory("Thread pool error: out of memory");
    } catch (const std::exception& error) {
        // std::system_error from the thread, std::length_error from a count beyond any vector.
        return WriteError::io(std::string("Thread pool error: ") + error.what());
    }
    return ok_status();
}

}  // namespace brisk::package
