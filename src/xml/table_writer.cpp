/*
 * Builds the XML of one table part from a TableOptions whose range is already complete, the
 * table's id, and its column names. The same range is written as the table's ref and, when
 * auto_filter is set, as its autoFilter ref. The tableColumns count comes from the range's width,
 * while one tableColumn is written per name, so the names passed must match the columns in number.
 * Boolean options become attributes valued "1" or "0".
 */
#include "xml/table_writer.hpp"

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

// The start cell's column letters and row, a colon, then the end cell's.
void append_reference(ByteBuffer& out, const TableOptions& table) {
    append_column_letters(out, table.start_col);
    format_integer(out, table.start_row);
    out.push_back(':');
    append_column_letters(out, table.end_col);
    format_integer(out, table.end_row);
}

// Writes ` attribute="1"` or ` attribute="0"`.
void append_flag(ByteBuffer& out, std::string_view attribute, bool value) {
    put_attribute(out, attribute, value ? "1" : "0");
}

}  // namespace

ByteBuffer write_table(const TableOptions& table, uint64_t table_number,
                       const std::vector<std::string>& column_names) {
    ByteBuffer out;
    out.reserve(1000);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"";
    format_integer(out, table_number);
    out << "\"";
    // Name, display name and style name are escaped by put_attribute.
    put_attribute(out, "name", table.name);
    put_attribute(out, "displayName", table.display_name);
    out << " ref=\"";
    append_reference(out, table);
    out << "\"";
    append_flag(out, "totalsRowShown", table.totals_row_shown);
    out << ">";
    if (table.auto_filter) {
        out << "<autoFilter ref=\"";
        append_reference(out, table);
        out << "\"/>";
    }
    out << "<tableColumns count=\"";
    // Width of the range, e.g. start column 2 and end column 4 give count="3".
    format_integer(out, table.end_col + 1 - table.start_col);
    out << "\">";
    // Column ids start at 1 and follow the order of column_names.
    uint64_t id = 1;
    for (const auto& name : column_names) {
        out << "<tableColumn id=\"";
        format_integer(out, id++);
        out << "\"";
        put_attribute(out, "name", name);
        out << "/>";
    }
    out << "</tableColumns>";
    out << "<tableStyleInfo";
    put_attribute(out, "name", table.style);
    append_flag(out, "showFirstColumn", table.show_first_column);
    append_flag(out, "showLastColumn", table.show_last_column);
    append_flag(out, "showRowStripes", table.show_row_stripes);
    append_flag(out, "showColumnStripes", table.show_column_stripes);
    out << "/>";
    out << "</table>";
    return out;
}

}  // namespace brisk::xml
