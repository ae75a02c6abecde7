#pragma once
// Time zones of timestamp columns, read with the GIL held from the tz database that Python's
// zoneinfo uses (the system's files, or the tzdata package), once per zone and call.
#include "model/sheet_options.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

// With `timestamp_zone="column"` gives each timestamp column that names a zone that zone's
// offsets, so that its cells show the zone's wall-clock time. An unknown zone is a ValueError
// naming the column and the zone.
bool apply_timestamp_zone(const SheetOptions& options, xml::ArrowSheetColumns& data);

}  // namespace brisk::python
