#pragma once
// The worksheet part of one Arrow sheet.
#include "arrow/record_batch.hpp"
#include "model/byte_buffer.hpp"
#include "model/cell_map.hpp"
#include "model/chunk_sink.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"

namespace brisk::xml {

// Writes the worksheet into `sink` a chunk at a time, cut at row boundaries, and finishes it.
// Fails (validation kind) with "Invalid timestamp", "Date out of range" or "Type mismatch";
// the sink is then left unfinished and what it received must be dropped.
Status write_worksheet(const arrow::BatchList& batches, const SheetOptions& options,
                       const ColumnFormatIndexes& column_format_indexes,
                       const CellFormatIndexes& cell_format_indexes, ChunkSink& sink);

}  // namespace brisk::xml
