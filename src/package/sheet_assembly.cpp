#include "package/sheet_assembly.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <variant>

#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/chart_writer.hpp"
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

// The formats of the columns of `data` that `formats` names (an entry of `option`), and the
// time format of the columns of times of day that it does not name.
Result<ColumnFormatIndexes> register_column_formats(
    FormatRegistration& register_style, const xml::SheetColumns& data,
    const std::optional<std::map<std::string, NumberFormat>>& formats, const std::string& option) {
    ColumnFormatIndexes indexes;
    if (formats) {
        for (size_t column = 0; column < data.column_count(); ++column) {
            auto format = formats->find(std::string(data.column_name(column)));
            if (format == formats->end()) continue;
            Style style;
            style.number_format = format->second;
            auto index = register_style(style, [&] { return option + " entry '" + format->first + "'"; });
            if (!index) return index.error();
            indexes[column] = index.value();
        }
    }
    // Times of day would show as bare fractions of a day; a column format decides instead
    // when the caller gave one. Only workbooks with such a column get this cell format.
    for (size_t column = 0; column < data.column_count(); ++column) {
        if (indexes.count(column) || !data.holds_times_of_day(column)) continue;
        Style style;
        style.number_format = NumberFormat{NumberFormat::Kind::TimeOfDay, {}};
        auto index = register_style(style, [&] {
            return "Column '" + std::string(data.column_name(column)) + "' of times";
        });
        if (!index) return index.error();
        indexes[column] = index.value();
    }
    return indexes;
}

}  // namespace

Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry, Sheet& sheet) {
    SheetOptions& options = sheet.options;
    SheetStyleIndexes indexes;
    FormatRegistration register_style(registry);
    auto main = register_column_formats(register_style, *sheet.data, options.column_formats,
                                        "column_formats");
    if (!main) return main.error();
    indexes.column_formats = std::move(main.value());
    for (size_t position = 0; position < options.blocks.size(); ++position) {
        const DataBlock& block = options.blocks[position];
        const std::string entry = "blocks entry " + std::to_string(position);
        auto formats = register_column_formats(register_style, *block.data, block.column_formats,
                                               entry + ": column_formats");
        if (!formats) return formats.error();
        BlockFormatIndexes& block_indexes = indexes.blocks.emplace_back();
        block_indexes.columns = std::move(formats.value());
        if (block.header_style) {
            auto header = register_style(*block.header_style,
                                         [&] { return entry + ": header_style"; });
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
                   std::to_string(rule.first_col) + ", " + std::to_string(rule.last_row) +
                   ", " + std::to_string(rule.last_col) + ")";
        });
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
