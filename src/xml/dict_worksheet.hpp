#pragma once
// The worksheet part of one sheet of write_sheet or write_sheets: a header row of column
// names, one row per value position, and the drawing reference when the sheet has charts.
#include <cstdint>

#include "model/chunk_sink.hpp"
#include "model/list_sheet.hpp"

namespace brisk::xml {

// Writes the worksheet into `sink` a chunk at a time, cut at row boundaries, and finishes
// it. The sheet's columns must all hold as many values as the first. Cannot fail.
void write_dict_worksheet(const ListSheet& sheet, uint64_t chart_count, ChunkSink& sink);

}  // namespace brisk::xml
