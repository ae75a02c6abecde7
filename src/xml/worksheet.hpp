#pragma once
// The worksheet part of one Arrow sheet.
#include "arrow/record_batch.hpp"
#include "model/byte_buffer.hpp"
#include "model/cell_map.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"

namespace brisk::xml {

// Fails (validation kind) with "Invalid timestamp", "Date out of range" or "Type mismatch".
Result<ByteBuffer> write_worksheet(const arrow::BatchList& batches, const SheetOptions& options,
                                   const ColumnFormatIndexes& column_format_indexes,
                                   const CellFormatIndexes& cell_format_indexes);

}  // namespace brisk::xml
