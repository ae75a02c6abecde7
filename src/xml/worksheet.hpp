#pragma once
// The worksheet part of one sheet.
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/cell_map.hpp"
#include "model/chunk_sink.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::xml {

// Writes the worksheet into `sink` a chunk at a time, cut at row boundaries, and finishes it.
// `block_format_indexes` holds the cell formats of each of the options' data blocks, one
// entry per block.
// The data must have passed its check. Fails (validation kind) with "Invalid timestamp" or
// "Date out of range";
// the sink is then left unfinished and what it received must be dropped.
Status write_worksheet(const SheetColumns& data, const SheetOptions& options,
                       const ColumnFormatIndexes& column_format_indexes,
                       const std::vector<BlockFormatIndexes>& block_format_indexes,
                       const CellFormatIndexes& cell_format_indexes, ChunkSink& sink);

}  // namespace brisk::xml
