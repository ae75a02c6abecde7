#include "package/sheet_assembly.hpp"

#include <algorithm>
#include <set>

#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "xml/chart_writer.hpp"
#include "xml/drawing_writer.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_range.hpp"
#include "xml/table_writer.hpp"
#include "xml/text.hpp"

namespace brisk::package {

namespace {

// The last sheet row the worksheet writer will fill: header row, data rows and the table
// header rows it inserts between data rows.
uint64_t last_written_row(uint64_t data_rows, const SheetOptions& options) {
    uint64_t first_row = xml::first_sheet_row(options);
    uint64_t boundary = options.write_header_row ? first_row : options.data_start_row;
    uint64_t first_data_row = options.write_header_row ? first_row + 1 : first_row;
    uint64_t last = options.write_header_row ? first_row : 0;
    if (data_rows == 0) return last;

    std::set<uint64_t> table_starts;
    for (const auto& table : options.tables)
        if (table.start_row > boundary) table_starts.insert(table.start_row);
    uint64_t inserted = 0;
    for (uint64_t start : table_starts) {
        if (start < first_data_row) continue;
        if (start > first_data_row + data_rows - 1 + inserted) break;
        ++inserted;
    }
    return std::max(last, first_data_row + data_rows - 1 + inserted);
}

// A table names its columns after the data's columns, so its completed columns must be
// columns of the data.
Status check_tables_fit(const xml::SheetColumns& data, const SheetOptions& options) {
    if (options.tables.empty()) return ok_status();
    uint64_t rows = data.row_count();
    uint64_t columns = data.column_count();
    for (const auto& requested : options.tables) {
        TableOptions table = xml::complete_table_range(requested, rows, columns);
        if (table.end_col < columns && table.start_col <= table.end_col + 1) continue;
        return WriteError::validation("Table '" + table.name + "' spans columns " +
                                      xml::column_letters(table.start_col) + " to " +
                                      xml::column_letters(table.end_col) + " but the data has " +
                                      std::to_string(columns) + " columns");
    }
    return ok_status();
}

}  // namespace

Status check_sheet_fits(const Sheet& sheet) {
    const std::string& sheet_name = sheet.name;
    const SheetOptions& options = sheet.options;
    if (Status tables = check_tables_fit(*sheet.data, options); !tables) return tables;
    uint64_t columns = sheet.data->column_count();
    if (columns > kMaxSheetColumns)
        return WriteError::validation("Sheet '" + sheet_name + "' has " + std::to_string(columns) +
                                      " columns; a worksheet holds at most 16384");
    if (columns == 0) return ok_status();
    uint64_t rows = last_written_row(sheet.data->row_count(), options);
    if (rows > kMaxSheetRows)
        return WriteError::validation("Sheet '" + sheet_name + "' needs " + std::to_string(rows) +
                                      " rows; a worksheet holds at most 1048576");
    return ok_status();
}

Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry, Sheet& sheet) {
    SheetOptions& options = sheet.options;
    SheetStyleIndexes indexes;
    if (options.column_formats) {
        for (size_t column = 0; column < sheet.data->column_count(); ++column) {
            auto format =
                options.column_formats->find(std::string(sheet.data->column_name(column)));
            if (format == options.column_formats->end()) continue;
            Style style;
            style.number_format = format->second;
            auto index = registry.register_style(style);
            if (!index) return index.error();
            indexes.column_formats[column] = index.value();
        }
    }
    // Times of day would show as bare fractions of a day; a column format decides instead
    // when the caller gave one. Only workbooks with such a column get this cell format.
    for (size_t column = 0; column < sheet.data->column_count(); ++column) {
        if (indexes.column_formats.count(column) || !sheet.data->holds_times_of_day(column))
            continue;
        Style style;
        style.number_format = NumberFormat{NumberFormat::Kind::TimeOfDay, {}};
        auto index = registry.register_style(style);
        if (!index) return index.error();
        indexes.column_formats[column] = index.value();
    }
    for (const auto& cell_style : options.cell_styles) {
        auto index = registry.register_style(cell_style.style);
        if (!index) return index.error();
        indexes.cells[CellKey{cell_style.row, cell_style.col}] = index.value();
    }
    // A rule's style is registered like a cell's, so that it is validated and its parts are
    // listed, though no cell uses the resulting format; the rule itself refers to its dxf.
    for (uint64_t position = 0; position < options.conditional_formats.size(); ++position) {
        const ConditionalFormatRule& rule = options.conditional_formats[position];
        if (!rule.carries_style()) continue;
        auto index = registry.register_style(rule.style);
        if (!index) return index.error();
        options.conditional_format_dxf_ids[position] = registry.add_dxf(rule.style);
    }
    return indexes;
}

namespace {

// The sheet's tables, numbered from `first_number`, with their columns named after the
// data's columns (check_sheet_fits has made sure those columns exist).
void queue_tables(PackageWriter& writer, const xml::SheetColumns& data,
                  const SheetOptions& options, uint64_t first_number) {
    if (options.tables.empty() || data.column_count() == 0) return;
    uint64_t rows = data.row_count();
    const uint64_t columns = data.column_count();
    uint64_t number = first_number;
    for (const auto& requested : options.tables) {
        TableOptions table = xml::complete_table_range(requested, rows, columns);
        std::vector<std::string> names;
        for (uint64_t c = table.start_col; c <= table.end_col && c < columns; ++c)
            names.emplace_back(data.column_name(c));
        writer.queue_entry(table_part_name(number), xml::write_table(table, number, names));
        ++number;
    }
}

// The row whose cells name the chart series: the header row. Without one the series keep
// referring to row 1.
uint64_t series_name_row(const SheetOptions& options) {
    return options.write_header_row ? xml::first_sheet_row(options) : 1;
}

}  // namespace

SheetSummary summarize_sheet(const Sheet& sheet) {
    const SheetOptions& options = sheet.options;
    SheetSummary summary;
    summary.name = sheet.name;
    summary.table_count = options.tables.size();
    summary.chart_count = options.charts.size();
    summary.picture_extensions.reserve(options.images.size());
    for (const auto& image : options.images) summary.picture_extensions.push_back(image.extension);
    summary.has_drawing = !options.charts.empty() || !options.images.empty();
    return summary;
}

void queue_sheet_attachments(PackageWriter& writer, uint64_t sheet_number, Sheet& sheet,
                             const SheetSummary& summary, PartCounters& counters) {
    SheetOptions& options = sheet.options;
    const uint64_t drawing_number = counters.drawing;
    auto queue_relationships = [&] {
        if (options.hyperlinks.empty() && options.tables.empty() && !summary.has_drawing) return;
        std::vector<std::string> targets;
        targets.reserve(options.hyperlinks.size());
        for (const auto& link : options.hyperlinks) targets.push_back(link.target);
        writer.queue_entry(sheet_relationships_part_name(sheet_number),
                           sheet_relationships(targets, options.tables.size(), counters.table,
                                               summary.has_drawing, drawing_number));
    };
    // The lists API's archives have always had the sheet's relationship part after its
    // drawing and charts.
    if (!options.list_layout) queue_relationships();
    queue_tables(writer, *sheet.data, options, counters.table);
    if (summary.has_drawing) {
        writer.queue_entry(drawing_part_name(drawing_number),
                           xml::write_drawing(options.charts, options.images,
                                              options.list_layout ? 1001 : 1));
        writer.queue_entry(drawing_relationships_part_name(drawing_number),
                           drawing_relationships(options.charts.size(), counters.chart,
                                                 summary.picture_extensions, counters.image));
        for (const auto& chart : options.charts)
            writer.queue_entry(chart_part_name(counters.chart++),
                               xml::write_chart_document(chart, sheet.name,
                                                         series_name_row(options)));
        for (auto& image : options.images)
            writer.queue_entry(media_part_name(counters.image++, image.extension),
                               std::move(image.data));
        ++counters.drawing;
    }
    if (options.list_layout) queue_relationships();
    counters.table += options.tables.size();
}

Result<ArchiveBytes> write_package(PackageWriter& writer) {
    if (!writer.writes_file()) return writer.write_to_bytes();
    Status written = writer.write_to_file();
    if (!written) return written.error();
    return ArchiveBytes();
}

}  // namespace brisk::package
