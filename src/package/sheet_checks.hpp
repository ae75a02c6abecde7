#pragma once
// The checks that make a sheet's options describe a workbook spreadsheet applications open:
// cells inside the grid, ranges in order and merges apart, sizes within the applications'
// limits, colours they can read, table names they accept, texts a cell can hold. They all
// run before anything is written (those that need a streamed sheet's number of rows again
// once it is known); each failure names the option, the entry and the limit.
#include "model/result.hpp"
#include "package/sheet.hpp"
#include "package/sheet_name_set.hpp"

namespace brisk::package {

// Fails at the first option entry that spreadsheet applications would refuse, or when the
// sheet's rows or columns do not fit the grid. Table names
// must differ (ignoring case) across the workbook: `table_names` holds those of the sheets
// checked before, and receives this sheet's.
Status check_sheet_options(const Sheet& sheet, SheetNameSet& table_names);

// The checks of check_sheet_options that depend on the number of data rows: blocks apart from
// the data, rows within the grid, tables over columns of the data.
Status check_sheet_rows(const Sheet& sheet);

}  // namespace brisk::package
