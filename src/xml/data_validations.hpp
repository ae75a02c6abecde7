#pragma once
// The dataValidations section of a worksheet.
#include "model/byte_buffer.hpp"
#include "model/sheet_options.hpp"

namespace brisk::xml {

// Writes nothing when the sheet has no rules.
void write_data_validations(ByteBuffer& out, const SheetOptions& options);

}  // namespace brisk::xml
