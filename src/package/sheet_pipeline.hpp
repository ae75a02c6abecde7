#pragma once
// The single-sheet pipeline: everything between the converted arguments and the archive.
#include <optional>
#include <string>

#include "arrow/record_batch.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"
#include "package/package_writer.hpp"

namespace brisk::package {

// Writes the workbook to `path` when given (and returns an empty archive), otherwise returns
// the archive's bytes. Runs without the interpreter lock.
Result<ArchiveBytes> write_single_sheet_workbook(const arrow::BatchList& batches,
                                                 const std::string& sheet_name,
                                                 SheetOptions& options,
                                                 const std::optional<std::string>& path);

}  // namespace brisk::package
