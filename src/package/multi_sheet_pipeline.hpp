#pragma once
// Several Arrow sheets in one workbook, their worksheets generated in parallel when asked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrow/record_batch.hpp"
#include "model/byte_buffer.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"

namespace brisk::package {

struct ArrowSheet {
    std::string name;
    arrow::BatchList batches;
    SheetOptions options;
};

// Writes the workbook to `path` when given (returning an empty buffer), otherwise returns the
// archive's bytes. Runs without the interpreter lock.
Result<ByteBuffer> write_multi_sheet_workbook(std::vector<ArrowSheet>& sheets, uint64_t num_threads,
                                              const std::optional<std::string>& path);

}  // namespace brisk::package
