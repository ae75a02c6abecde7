#include "package/sheet_assembly.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "xml/chart_writer.hpp"
#include "xml/column_number_format.hpp"
#include "xml/drawing_writer.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_range.hpp"
#include "xml/table_writer.hpp"
#include "xml/text.hpp"

namespace brisk::package {

namespace {

void drop_color_mark(std::string& color) {
    if (color.starts_with('#')) color.erase(0, 1);
}

void drop_color_mark(std::optional<std::string>& color) {
    if (color) drop_color_mark(*color);
}

void drop_style_color_marks(Style& style) {
    if (style.font) drop_color_mark(style.font->color);
    if (style.fill) {
        drop_color_mark(style.fill->fg_color);
        drop_color_mark(style.fill->bg_color);
    }
    if (style.border) {
        for (auto* side : {&style.border->left, &style.border->right, &style.border->top,
                           &style.border->bottom})
            if (*side) drop_color_mark((*side)->color);
    }
}

}  // namespace

void drop_color_marks(SheetOptions& options) {
    drop_color_mark(options.tab_color);
    if (options.header_style) drop_style_color_marks(*options.header_style);
    for (auto& cell : options.cell_styles) drop_style_color_marks(cell.style);
    for (auto& rule : options.conditional_formats) {
        drop_style_color_marks(rule.style);
        if (auto* scale = std::get_if<ColorScaleCondition>(&rule.kind)) {
            drop_color_mark(scale->min_color);
            drop_color_mark(scale->mid_color);
            drop_color_mark(scale->max_color);
        } else if (auto* bar = std::get_if<DataBarCondition>(&rule.kind)) {
            drop_color_mark(bar->color);
        }
    }
    for (auto& chart : options.charts) {
        drop_color_mark(chart.title_color);
        drop_color_mark(chart.axis_title_color);
    }
}

Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry, Sheet& sheet) {
    SheetOptions& options = sheet.options;
    SheetStyleIndexes indexes;
    const size_t columns = sheet.data->column_count();
    auto register_column = [&](size_t column, const NumberFormat& format) -> Status {
        Style style;
        style.number_format = format;
        auto index = registry.register_style(style);
        if (!index) return index.error();
        indexes.column_formats[column] = index.value();
        return ok_status();
    };
    // The formats the caller asked for (by name, kind or precision) are registered before the
    // time formats, as column formats always were, so that existing workbooks keep their
    // indexes.
    for (size_t column = 0; column < columns; ++column) {
        if (auto format = xml::requested_column_format(*sheet.data, column, options))
            if (Status registered = register_column(column, *format); !registered)
                return registered.error();
    }
    // Times of day would show as bare fractions of a day; a requested format decides instead
    // when there is one. Only workbooks with such a column get this cell format.
    for (size_t column = 0; column < columns; ++column) {
        if (indexes.column_formats.count(column)) continue;
        if (auto format = xml::column_number_format(*sheet.data, column, options))
            if (Status registered = register_column(column, *format); !registered)
                return registered.error();
    }
    // One cell format for every header cell, however many there are.
    if (options.header_style) {
        auto index = registry.register_style(*options.header_style);
        if (!index) return index.error();
        options.header_style_index = index.value();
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
// data's columns (the sheet checks have made sure those columns exist).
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
