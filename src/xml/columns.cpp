#include "xml/columns.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "xml/arrow_sheet_columns.hpp"
#include "xml/column_number_format.hpp"
#include "xml/text.hpp"
#include "xml/text_width.hpp"

namespace brisk::xml {

namespace {

constexpr double kDefaultWidth = 8.43;
constexpr double kPixelsPerCharacter = 7.0;
constexpr double kAutoWidthFactor = 1.2;
constexpr double kAutoWidthMargin = 2.0;
constexpr double kAutoWidthMaximum = 100.0;
constexpr uint64_t kSampledRows = 100;

// Width in characters from the name and the values sampled from row `first_row` of the first
// batch as they are shown in the column's format (`column_formats` are those of its data).
double automatic_width(const SheetColumns& columns, size_t column, uint64_t first_row,
                       const ColumnFormats& column_formats, const SheetOptions& options) {
    const std::optional<NumberFormat> format =
        column_number_format(columns, column, column_formats, options);
    const uint64_t widest = std::max<uint64_t>(
        text_width(columns.column_name(column)),
        columns.sampled_width(column, first_row, kSampledRows, format ? &*format : nullptr));
    return std::min(double(widest) * kAutoWidthFactor + kAutoWidthMargin, kAutoWidthMaximum);
}

// The main data's rows above the header are skipped.
double automatic_width(const SheetColumns& columns, size_t column, const SheetOptions& options) {
    return automatic_width(columns, column, options.data_start_row, options.column_formats,
                           options);
}

// The columns right of the main data that blocks fill, with the automatic width of the widest
// block column in each.
std::map<uint64_t, double> block_column_widths(size_t main_columns, const SheetOptions& options) {
    std::map<uint64_t, double> widths;
    if (!options.auto_width) return widths;
    for (const DataBlock& block : options.blocks) {
        const SheetColumns& data = *block.data;
        for (size_t c = 0; c < data.column_count(); ++c) {
            const uint64_t column = block.col + c;
            if (column < main_columns) continue;
            const double width = automatic_width(data, c, 0, block.column_formats, options);
            auto [found, added] = widths.emplace(column, width);
            if (!added) found->second = std::max(found->second, width);
        }
    }
    return widths;
}

double column_width(const SheetColumns& columns, size_t column, const SheetOptions& options) {
    const std::string_view name = columns.column_name(column);
    if (options.column_widths) {
        auto given = options.column_widths->find(std::string(name));
        if (given != options.column_widths->end()) {
            switch (given->second.kind) {
                case ColumnWidth::Kind::Characters: return given->second.value;
                case ColumnWidth::Kind::Pixels: return given->second.value / kPixelsPerCharacter;
                case ColumnWidth::Kind::Automatic: break;
            }
            return automatic_width(columns, column, options);
        }
    }
    if (options.auto_width) return automatic_width(columns, column, options);
    return kDefaultWidth;
}

// One `col` entry of a single column.
void write_column(ByteBuffer& out, uint64_t column, double width, bool hidden) {
    out.append("<col min=\"");
    format_integer(out, column + 1);
    out.append("\" max=\"");
    format_integer(out, column + 1);
    out.append("\" width=\"");
    format_float(out, width);
    out.append("\" customWidth=\"1\"");
    if (hidden) out.append(" hidden=\"1\"");
    out.append("/>");
}

}  // namespace

bool needs_column_section(const SheetOptions& options) {
    return options.auto_width || options.column_widths.has_value() ||
           !options.hidden_columns.empty();
}

void write_columns(ByteBuffer& out, const SheetColumns& columns, const SheetOptions& options) {
    bool any_hidden = !options.hidden_columns.empty();
    const size_t count = columns.column_count();
    out.append("<cols>");
    for (size_t i = 0; i < count; ++i) {
        write_column(out, i, column_width(columns, i, options),
                     any_hidden && options.hidden_columns.count(i));
    }
    // Right of the data, the columns of blocks take their automatic widths, and hidden
    // columns keep their option, in entries of their own.
    std::map<uint64_t, double> beyond = block_column_widths(count, options);
    for (uint64_t column : options.hidden_columns)
        if (column >= count) beyond.emplace(column, kDefaultWidth);
    for (const auto& [column, width] : beyond)
        write_column(out, column, width, any_hidden && options.hidden_columns.count(column));
    out.append("</cols>");
}

}  // namespace brisk::xml
