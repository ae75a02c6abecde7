#pragma once
// Generates the worksheets of several sheets, one after the other or on a pool of worker
// threads created for the call. Each sheet writes into its own entry, so the sheets keep
// their input order whatever order they finish in.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/result.hpp"

namespace brisk::package {

// `generate_one(i)` writes sheet i; it must only read shared inputs. With fewer than two
// sheets or `num_threads` below 2 everything runs on the calling thread; a pool has at most one
// thread per sheet. While a pool works, the calling thread runs `keep_going` every few
// milliseconds; when it returns false, no further sheet starts. Returns the first failure
// noticed; a sheet whose writer threw WriteStopped fails with the Interrupted kind.
Status generate_sheets(size_t sheet_count, uint64_t num_threads,
                       const std::function<Status(size_t)>& generate_one,
                       const std::function<bool()>& keep_going = {});

}  // namespace brisk::package
