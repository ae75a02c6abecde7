#pragma once
// Several Arrow sheets in one workbook, their worksheets generated in parallel when asked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrow/record_batch.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"
#include "package/package_writer.hpp"

namespace brisk::package {

struct ArrowSheet {
    std::string name;
    arrow::BatchList batches;
    SheetOptions options;
};

// Writes the workbook to `path` when given (returning an empty archive), otherwise returns the
// archive's bytes. Runs without the interpreter lock.
Result<ArchiveBytes> write_multi_sheet_workbook(std::vector<ArrowSheet>& sheets,
                                                uint64_t num_threads,
                                                const std::optional<std::string>& path);

}  // namespace brisk::package
