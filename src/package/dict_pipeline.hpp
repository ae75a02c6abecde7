#pragma once
// The workbooks of write_sheet and write_sheets: dictionary sheets validated, their worksheets
// generated and the package written to a file. Runs without the interpreter lock.
#include <cstdint>
#include <string>
#include <vector>

#include "model/chart_spec.hpp"
#include "model/dict_sheet.hpp"
#include "model/result.hpp"

namespace brisk::package {

// The sheet name rule, then every column as long as the first.
Status validate_dict_sheet(const DictSheet& sheet);

// One sheet with its charts; the charts' series refer to this sheet.
Status write_dict_sheet_workbook(const DictSheet& sheet, const std::vector<ChartSpec>& charts,
                                 const std::string& path);

// Several sheets without charts, generated on `num_threads` threads when that is at least 2.
Status write_dict_sheets_workbook(const std::vector<DictSheet>& sheets, uint64_t num_threads,
                                  const std::string& path);

}  // namespace brisk::package
