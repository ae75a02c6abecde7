#pragma once
// A formula cell with its cached result, typed so that readers that show the cached value
// (without calculating) see a number, a boolean, an error or a text as the caller gave it.
#include <cstdint>

#include "model/byte_buffer.hpp"
#include "model/sheet_options.hpp"
#include "xml/cell_writer.hpp"

namespace brisk::xml {

void write_formula_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                        const FormulaEntry& entry);

}  // namespace brisk::xml
