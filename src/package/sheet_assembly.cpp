#include "package/sheet_assembly.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <variant>

#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/chart_writer.hpp"
#include "xml/column_number_format.hpp"
#include "xml/drawing_writer.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_writer.hpp"
#include "xml/text.hpp"

namespace brisk::package {

namespace {

// Registers cell formats, each for the entry its `name()` tells, which is named when its
// format would be one more than a workbook holds.
class FormatRegistration {
public:
    explicit FormatRegistration(xml::StyleRegistry& registry) : registry_(registry) {}

    template <class Name>
    Result<uint32_t> operator()(const Style& style, const Name& name) {
        const uint32_t index = registry_.register_style(style);
        if (registry_.cell_xfs.size() > xml::kMaxCellFormats) {
            return WriteError::validation(
                name() + " needs cell format " + std::to_string(registry_.cell_xfs.size()) +
                "; a workbook holds at most " + std::to_string(xml::kMaxCellFormats));
        }
        return index;
    }

private:
    xml::StyleRegistry& registry_;
};

// The formats of the columns of `data` (the main data or a block, whose own column formats
// are `column_formats`, named `option` in messages). The formats the caller asked for (by
// name, kind or precision) are registered before the time formats, as column formats always
// were, so that existing workbooks keep their indexes.
Result<ColumnFormatIndexes> register_column_formats(FormatRegistration& register_style,
                                                    const xml::SheetColumns& data,
                                                    const xml::ColumnFormats& column_formats,
                                                    const SheetOptions& options,
                                                    const std::string& option) {
    ColumnFormatIndexes indexes;
    auto register_column = [&](size_t column, const NumberFormat& format) -> Status {
        Style style;
        style.number_format = format;
        auto index = register_style(style, [&] {
            return option + " column '" + std::string(data.column_name(column)) + "'";
        });
        if (!index) return index.error();
        indexes[column] = index.value();
        return ok_status();
    };
    const size_t columns = data.column_count();
    for (size_t column = 0; column < columns; ++column) {
        if (auto format = xml::requested_column_format(data, column, column_formats, options))
            if (Status registered = register_column(column, *format); !registered)
                return registered.error();
    }
    // Times of day would show as bare fractions of a day; a requested format decides instead
    // when there is one. Only workbooks with such a column get this cell format.
    for (size_t column = 0; column < columns; ++column) {
        if (indexes.count(column)) continue;
        if (auto format = xml::column_number_format(data, column, column_formats, options))
            if (Status registered = register_column(column, *format); !registered)
                return registered.error();
    }
    return indexes;
}

}  // namespace

Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry, Sheet& sheet) {
    SheetOptions& options = sheet.options;
    SheetStyleIndexes indexes;
    FormatRegistration register_style(registry);
    auto main = register_column_formats(register_style, *sheet.data, options.column_formats,
                                        options, "Sheet '" + sheet.name + "'");
    if (!main) return main.error();
    indexes.column_formats = std::move(main.value());
    // One cell format for every header cell, however many there are.
    if (options.header_style) {
        auto index =
            register_style(*options.header_style, [] { return std::string("header_style"); });
        if (!index) return index.error();
        options.header_style_index = index.value();
    }
    for (size_t position = 0; position < options.blocks.size(); ++position) {
        const DataBlock& block = options.blocks[position];
        const std::string entry = "blocks entry " + std::to_string(position);
        auto formats = register_column_formats(register_style, *block.data, block.column_formats,
                                               options, entry);
        if (!formats) return formats.error();
        BlockFormatIndexes& block_indexes = indexes.blocks.emplace_back();
        block_indexes.columns = std::move(formats.value());
        if (block.header_style) {
            auto header =
                register_style(*block.header_style, [&] { return entry + ": header_style"; });
            if (!header) return header.error();
            block_indexes.header = header.value();
        }
    }
    for (const auto& cell_style : options.cell_styles) {
        auto index = register_style(cell_style.style, [&] {
            return "cell_styles entry (" + std::to_string(cell_style.row) + ", " +
                   std::to_string(cell_style.col) + ")";
        });
        if (!index) return index.error();
        indexes.cells[CellKey{cell_style.row, cell_style.col}] = index.value();
    }
    // A rule's style is registered like a cell's, so that its parts are listed, though no
    // cell uses the resulting format; the rule itself refers to its dxf.
    for (uint64_t position = 0; position < options.conditional_formats.size(); ++position) {
        const ConditionalFormatRule& rule = options.conditional_formats[position];
        if (!rule.carries_style()) continue;
        auto index = register_style(rule.style, [&] {
            return "conditional_formats entry (" + std::to_string(rule.first_row) + ", " +
                   std::to_string(rule.first_col) + ", " + std::to_string(rule.last_row) + ", " +
                   std::to_string(rule.last_col) + ")";
        });
        if (!index) return index.error();
        options.conditional_format_dxf_ids[position] = registry.add_dxf(rule.style);
    }
    return indexes;
}

namespace {

// The sheet's tables, numbered from `first_number`, with their columns named after the
// data's columns (the sheet checks have made sure those columns exist).
void queue_tables(PackageWriter& writer, const xml::SheetColumns& data, const SheetOptions& options,
                  uint64_t first_number) {
    if (options.tables.empty() || data.column_count() == 0) return;
    uint64_t rows = data.row_count();
    const uint64_t columns = data.column_count();
    uint64_t number = first_number;
    for (const auto& requested : options.tables) {
        TableOptions table = xml::complete_sheet_table(requested, rows, columns, options);
        const xml::TableSource source = xml::table_source(requested, data, options);
        const uint64_t end = source.first_col + source.data->column_count();
        std::vector<std::string> names;
        for (uint64_t c = table.start_col; c <= table.end_col && c < end; ++c)
            names.emplace_back(source.data->column_name(c - source.first_col));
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
        writer.queue_entry(
            drawing_part_name(drawing_number),
            xml::write_drawing(options.charts, options.images, options.list_layout ? 1001 : 1));
        writer.queue_entry(drawing_relationships_part_name(drawing_number),
                           drawing_relationships(options.charts.size(), counters.chart,
                                                 summary.picture_extensions, counters.image));
        for (const auto& chart : options.charts)
            writer.queue_entry(
                chart_part_name(counters.chart++),
                xml::write_chart_document(chart, sheet.name, series_name_row(options)));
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
