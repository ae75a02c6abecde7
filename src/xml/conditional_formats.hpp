#pragma once
// The conditionalFormatting elements of a worksheet, one per rule in list order.
#include "model/byte_buffer.hpp"
#include "model/sheet_options.hpp"

namespace brisk::xml {

// Writes nothing when the sheet has no rules. A rule's dxfId comes from the options'
// conditional_format_dxf_ids, keyed by the rule's position.
void write_conditional_formats(ByteBuffer& out, const SheetOptions& options);

}  // namespace brisk::xml
