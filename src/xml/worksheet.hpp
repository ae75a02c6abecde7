#pragma once
// The worksheet part of one sheet.
#include <functional>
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
// entry per block. A streamed sheet's rows are read while they are written; `check_rows` runs
// the checks that need their number once it is known, or once it passes the grid.
// The data must have passed its check. Fails with the cell that cannot be written, the
// stream's failure or the check's; the sink is then left unfinished and what it received
// must be dropped.
Status write_worksheet(SheetColumns& data, const SheetOptions& options,
                       const ColumnFormatIndexes& column_format_indexes,
                       const std::vector<BlockFormatIndexes>& block_format_indexes,
                       const CellFormatIndexes& cell_format_indexes, ChunkSink& sink,
                       const std::function<Status()>& check_rows);

}  // namespace brisk::xml
