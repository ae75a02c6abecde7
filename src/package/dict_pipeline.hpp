#pragma once
// The workbooks of write_sheet and write_sheets: dictionary sheets validated, their worksheets
// generated and the package written to a file. Runs without the interpreter lock.
#include <cstdint>
#include <string>
#include <vector>

#include "model/chart_options.hpp"
#include "model/list_sheet.hpp"
#include "model/result.hpp"

namespace brisk::package {

// The sheet name rule, then every column as long as the first.
Status validate_list_sheet(const ListSheet& sheet);

// One sheet with its charts; the charts' series refer to this sheet.
Status write_list_sheet_workbook(const ListSheet& sheet, const std::vector<ChartOptions>& charts,
                                 const std::string& path);

// Several sheets without charts, generated on `num_threads` threads when that is at least 2.
Status write_list_sheets_workbook(const std::vector<ListSheet>& sheets, uint64_t num_threads,
                                  const std::string& path);

}  // namespace brisk::package
