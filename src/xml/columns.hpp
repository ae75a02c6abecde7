#pragma once
// Column widths and the cols section of an Arrow worksheet.
#include <cstdint>
#include <string_view>

#include "arrow/record_batch.hpp"
#include "model/byte_buffer.hpp"
#include "model/sheet_options.hpp"

namespace brisk::xml {

// A cols section is written only when some width or hidden column asks for it.
bool needs_column_section(const SheetOptions& options);

// Width in characters from the name and the first sampled values (only the first batch is
// looked at, skipping its first `data_start_row` slots).
double automatic_width(std::string_view name, const arrow::ArrayView& first_batch_array,
                       uint64_t data_start_row);

// "<cols>", one col element per schema field, "</cols>". The batch has a column per field.
void write_columns(ByteBuffer& out, const arrow::RecordBatch& first_batch,
                   const SheetOptions& options);

}  // namespace brisk::xml
