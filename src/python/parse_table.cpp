#include "python/parse_table.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "python/binding.hpp"
#include "python/option_reader.hpp"

namespace brisk::python {

namespace {

// An end row or end column that is a non-negative signed 64-bit integer. Read leniently: any
// other value means "to the end of the data", which is 0.
bool convert_end(PyObject* value, uint64_t& out) {
    if (!convert_count(value, out)) return false;
    if (out <= uint64_t(std::numeric_limits<int64_t>::max())) return true;
    raise_out_of_range();
    return false;
}

}  // namespace

bool parse_table(PyObject* dict, std::optional<TableOptions>& out) {
    OptionReader reader(dict, "table");
    TableOptions table;
    if (reader.required("name", convert_text, table.name) &&
        reader.required("start_row", convert_count, table.start_row) &&
        reader.required("start_col", convert_count, table.start_col)) {
        table.display_name = table.name;
        // The display name and style replace their defaults only when they are a `str`.
        reader.lenient("end_row", convert_end, table.end_row) &&
            reader.lenient("end_col", convert_end, table.end_col) &&
            reader.lenient("display_name", convert_text, table.display_name) &&
            reader.lenient("style", convert_text, table.style) &&
            reader.strict("show_first_column", convert_flag, table.show_first_column) &&
            reader.strict("show_last_column", convert_flag, table.show_last_column) &&
            reader.strict("show_row_stripes", convert_flag, table.show_row_stripes) &&
            reader.strict("show_column_stripes", convert_flag, table.show_column_stripes);
    }
    return reader.finish(table, out);
}

}  // namespace brisk::python
