#pragma once
// The one road from sheets to a workbook: validation, style registration, worksheet
// generation (in order, or on a pool), the workbook parts, the sheets' attachments and the
// archive.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/result.hpp"
#include "package/package_writer.hpp"
#include "package/sheet.hpp"
#include "package/write_control.hpp"

namespace brisk::package {

// Writes the sheets, in order, as one workbook: to the file at `path`, or into the returned
// bytes when there is no path. Worksheets are generated on `num_threads` threads when that is
// 2 or more and there are two sheets or more. Every sheet is checked before anything is
// written, and the file replaces what was at `path` only once it is complete, so a failure
// leaves that as it was. The calling thread runs `keep_going` every few milliseconds while
// the workbook is generated; when it returns false, every thread stops and the write fails
// with the Interrupted kind. The pictures' bytes are moved out of the options.
Result<ArchiveBytes> write_workbook(std::vector<Sheet>& sheets, uint64_t num_threads,
                                    const std::optional<std::string>& path,
                                    KeepGoing keep_going = {});

}  // namespace brisk::package
