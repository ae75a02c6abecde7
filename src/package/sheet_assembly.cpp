#include "package/sheet_assembly.hpp"

#include <algorithm>
#include <set>

#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "xml/chart_writer.hpp"
#include "xml/drawing_writer.hpp"
#include "xml/table_range.hpp"
#include "xml/table_writer.hpp"
#include "xml/text.hpp"

namespace brisk::package {

uint64_t total_rows(const arrow::BatchList& batches) {
    uint64_t rows = 0;
    for (const auto& batch : batches) rows += uint64_t(batch.num_rows);
    return rows;
}

namespace {

// The last sheet row the worksheet writer will fill: header row, data rows and the table
// header rows it inserts between data rows.
uint64_t last_written_row(const arrow::BatchList& batches, const SheetOptions& options) {
    uint64_t first_row = std::max<uint64_t>(options.data_start_row, 1);
    uint64_t boundary = options.write_header_row ? first_row : options.data_start_row;
    uint64_t first_data_row = options.write_header_row ? first_row + 1 : first_row;
    uint64_t data_rows = total_rows(batches);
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

// A table names its columns after the schema's fields, so its completed columns must be
// fields of the data.
Status check_tables_fit(const arrow::BatchList& batches, const SheetOptions& options) {
    if (options.tables.empty()) return ok_status();
    uint64_t rows = total_rows(batches);
    uint64_t columns = batches.empty() ? 0 : batches.front().schema->fields.size();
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

Status check_sheet_fits(const std::string& sheet_name, const arrow::BatchList& batches,
                        const SheetOptions& options) {
    if (Status tables = check_tables_fit(batches, options); !tables) return tables;
    if (batches.empty()) return ok_status();
    uint64_t columns = batches.front().schema->fields.size();
    if (columns > kMaxSheetColumns)
        return WriteError::validation("Sheet '" + sheet_name + "' has " + std::to_string(columns) +
                                      " columns; a worksheet holds at most 16384");
    if (columns == 0) return ok_status();
    uint64_t rows = last_written_row(batches, options);
    if (rows > kMaxSheetRows)
        return WriteError::validation("Sheet '" + sheet_name + "' needs " + std::to_string(rows) +
                                      " rows; a worksheet holds at most 1048576");
    return ok_status();
}

Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry,
                                                const arrow::BatchList& batches,
                                                SheetOptions& options) {
    SheetStyleIndexes indexes;
    if (options.column_formats && !batches.empty()) {
        const auto& fields = batches.front().schema->fields;
        for (size_t column = 0; column < fields.size(); ++column) {
            auto format = options.column_formats->find(fields[column].name);
            if (format == options.column_formats->end()) continue;
            Style style;
            style.number_format = format->second;
            auto index = registry.register_style(style);
            if (!index) return index.error();
            indexes.column_formats[column] = index.value();
        }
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
// schema's fields (check_sheet_fits has made sure those fields exist).
void queue_tables(PackageWriter& writer, const arrow::BatchList& batches,
                  const SheetOptions& options, uint64_t first_number) {
    if (options.tables.empty() || batches.empty()) return;
    uint64_t rows = total_rows(batches);
    const auto& fields = batches.front().schema->fields;
    uint64_t number = first_number;
    for (const auto& requested : options.tables) {
        TableOptions table = xml::complete_table_range(requested, rows, fields.size());
        std::vector<std::string> names;
        for (uint64_t c = table.start_col; c <= table.end_col && c < fields.size(); ++c)
            names.push_back(fields[c].name);
        writer.queue_entry(table_part_name(number), xml::write_table(table, number, names));
        ++number;
    }
}

}  // namespace

SheetMedia sheet_media(const SheetOptions& options) {
    SheetMedia media;
    media.picture_extensions.reserve(options.images.size());
    for (const auto& image : options.images) media.picture_extensions.push_back(image.extension);
    media.has_drawing = !options.charts.empty() || !options.images.empty();
    return media;
}

void queue_sheet_attachments(PackageWriter& writer, uint64_t sheet_number,
                             const std::string& sheet_name, const arrow::BatchList& batches,
                             SheetOptions& options, PartCounters& counters) {
    SheetMedia media = sheet_media(options);
    bool has_relationships = !options.hyperlinks.empty() || !options.tables.empty() ||
                             media.has_drawing;
    if (has_relationships) {
        std::vector<std::string> targets;
        targets.reserve(options.hyperlinks.size());
        for (const auto& link : options.hyperlinks) targets.push_back(link.target);
        writer.queue_entry(sheet_relationships_part_name(sheet_number),
                           sheet_relationships(targets, options.tables.size(), counters.table,
                                               media.has_drawing, counters.drawing));
    }
    queue_tables(writer, batches, options, counters.table);
    counters.table += options.tables.size();
    if (!media.has_drawing) return;

    writer.queue_entry(drawing_part_name(counters.drawing),
                       xml::write_drawing(options.charts, options.images));
    writer.queue_entry(drawing_relationships_part_name(counters.drawing),
                       drawing_relationships(options.charts.size(), counters.chart,
                                             media.picture_extensions, counters.image));
    for (const auto& chart : options.charts)
        writer.queue_entry(chart_part_name(counters.chart++),
                           xml::write_chart_document(chart, sheet_name));
    for (auto& image : options.images)
        writer.queue_entry(media_part_name(counters.image++, image.extension),
                           std::move(image.data));
    ++counters.drawing;
}

Result<ArchiveBytes> write_package(PackageWriter& writer, const std::optional<std::string>& path) {
    if (!path) return writer.write_to_bytes();
    Status written = writer.write_to_file(*path);
    if (!written) return written.error();
    return ArchiveBytes();
}

}  // namespace brisk::package
