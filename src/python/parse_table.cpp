#include "python/parse_table.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "python/binding.hpp"
#include "python/dict_reader.hpp"

namespace brisk::python {

namespace {

// An end row or end column: a value that is not a non-negative signed 64-bit integer means
// "to the end of the data", which is 0. False when the call must end.
bool read_end(DictReader& reader, const char* key, uint64_t& out) {
    out = 0;
    PyRef value = reader.find(key);
    if (!value) return !reader.failed();
    uint64_t number = 0;
    if (convert_count(value.get(), number) &&
        number <= uint64_t(std::numeric_limits<int64_t>::max())) {
        out = number;
        return true;
    }
    return !PyErr_Occurred() || reader.clear_conversion_error();
}

// A text that replaces its default only when it is a `str`; anything else is ignored.
// False when the call must end.
bool read_text_or_keep(DictReader& reader, const char* key, std::string& out) {
    PyRef value = reader.find(key);
    if (!value) return !reader.failed();
    if (!PyUnicode_Check(value.get())) return true;
    std::string text;
    if (!convert_text(value.get(), text)) return reader.clear_conversion_error();
    out = std::move(text);
    return true;
}

}  // namespace

bool parse_table(PyObject* dict, std::optional<TableOptions>& out) {
    out.reset();
    DictReader reader(dict);
    TableOptions table;
    if (!reader.required("name", convert_text, table.name) ||
        !reader.required("start_row", convert_count, table.start_row) ||
        !reader.required("start_col", convert_count, table.start_col))
        return !reader.failed();
    if (!read_end(reader, "end_row", table.end_row) || !read_end(reader, "end_col", table.end_col))
        return false;
    table.display_name = table.name;
    if (!read_text_or_keep(reader, "display_name", table.display_name) ||
        !read_text_or_keep(reader, "style", table.style))
        return false;
    bool read = reader.optional("show_first_column", convert_flag, table.show_first_column) &&
                reader.optional("show_last_column", convert_flag, table.show_last_column) &&
                reader.optional("show_row_stripes", convert_flag, table.show_row_stripes) &&
                reader.optional("show_column_stripes", convert_flag, table.show_column_stripes);
    if (!read) return !reader.failed();
    out = std::move(table);
    return true;
}

}  // namespace brisk::python
