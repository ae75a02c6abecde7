#include "python/parse_block.hpp"

#include <memory>
#include <utility>

#include "python/arrow_input.hpp"
#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/options.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

bool parse_block(PyObject* dict, std::optional<DataBlock>& out) {
    out.reset();
    OptionReader reader(dict, "block");
    DataBlock block;
    PyRef data = reader.find_required("data");
    if (!data) return false;
    if (!reader.required("row", convert_count, block.row) ||
        !reader.required("col", convert_count, block.col) ||
        !reader.strict("write_header_row", convert_flag, block.write_header_row) ||
        !reader.strict("column_formats", convert_formats, block.column_formats)) {
        return false;
    }
    if (!reader.end_of_keys()) return false;
    arrow::BatchList batches;
    if (!read_arrow_batches(data.get(), batches)) return false;
    block.data = std::make_shared<xml::ArrowSheetColumns>(std::move(batches));
    out = std::move(block);
    return true;
}

}  // namespace brisk::python
