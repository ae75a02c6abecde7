/*
 * Reads one `blocks` dict into a DataBlock. It looks up the Arrow data first, converts the
 * position and formatting keys, and rejects leftover keys. Only then does it import the Arrow
 * batches, shared through an ArrowSheetColumns.
 */
#include "python/parse_block.hpp"

#include <memory>
#include <utility>

#include "python/arrow_input.hpp"
#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/options.hpp"
#include "python/parse_cell_style.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

namespace {

// A dict of the formatting keys of a cell style; anything else raises.
bool convert_style(PyObject* value, Style& out) {
    if (!check_dict(value)) return false;
    std::optional<Style> style = parse_style_dict(value);
    if (!style) return false;
    out = std::move(*style);
    return true;
}

}  // namespace

bool parse_block(PyObject* dict, std::optional<DataBlock>& out) {
    // Cleared first, so a failed read leaves the caller with no block.
    out.reset();
    OptionReader reader(dict, "block");
    DataBlock block;
    PyRef data = reader.find_required("data");
    if (!data) return false;
    if (!reader.required("row", convert_count, block.row) ||
        !reader.required("col", convert_count, block.col) ||
        !reader.strict("write_header_row", convert_flag, block.write_header_row) ||
        !reader.strict("column_formats", convert_formats, block.column_formats) ||
        !reader.strict("header_style", convert_style, block.header_style)) {
        return false;
    }
    if (!reader.end_of_keys()) return false;
    // Importing after end_of_keys means a bad or unknown key fails before any Arrow data is read.
    arrow::BatchList batches;
    if (!read_arrow_batches(data.get(), batches)) return false;
    block.data = std::make_shared<xml::ArrowSheetColumns>(std::move(batches));
    out = std::move(block);
    return true;
}

}  // namespace brisk::python
