#pragma once
// The number format a column's cells are shown in, decided in one place for the cell formats
// the pipeline registers and for the widths the column section measures.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "model/sheet_options.hpp"
#include "model/style.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::xml {

// The column formats of one block of data by column name: the sheet's `column_formats` for
// the main data, a block's own for a block.
using ColumnFormats = std::optional<std::map<std::string, NumberFormat>>;

// The format the caller asked for the column: its entry in `column_formats`, else the
// sheet's `dtype_formats` entry of its kind, else, for floats and decimals, the
// `float_precision` format ("0", "0.0", "0.00", ...). None when no option names one.
std::optional<NumberFormat> requested_column_format(const SheetColumns& data, size_t column,
                                                    const ColumnFormats& column_formats,
                                                    const SheetOptions& options);

// The requested format, else the time format of a column of times of day. None when the
// cell writer's own format (or none) serves.
std::optional<NumberFormat> column_number_format(const SheetColumns& data, size_t column,
                                                 const ColumnFormats& column_formats,
                                                 const SheetOptions& options);

}  // namespace brisk::xml
