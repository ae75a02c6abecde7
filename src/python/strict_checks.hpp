#pragma once
// What a strict call refuses once the data is known: options that name columns the data does
// not have, and header content that no row above the header would hold.
#include "model/sheet_options.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::python {

// In a strict call, ValueError for the first such option; true otherwise (and always when
// the call is not strict). Needs the GIL.
bool check_strict_sheet(const SheetOptions& options, const xml::SheetColumns& data);

}  // namespace brisk::python
