#include "xml/columns.hpp"

#include <algorithm>
#include <optional>
#include <vector>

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

// Width in characters from the name and the first sampled values as they are shown,
// skipping the rows above the header.
double automatic_width(const SheetColumns& columns, size_t column, const SheetOptions& options) {
    const std::optional<NumberFormat> format = column_number_format(columns, column, options);
    const uint64_t widest = std::max<uint64_t>(
        text_width(columns.column_name(column)),
        columns.sampled_width(column, options.data_start_row, kSampledRows,
                              format ? &*format : nullptr));
    return std::min(double(widest) * kAutoWidthFactor + kAutoWidthMargin, kAutoWidthMaximum);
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
    // Hidden columns right of the data keep their option in entries of their own.
    std::vector<uint64_t> beyond;
    for (uint64_t column : options.hidden_columns)
        if (column >= count) beyond.push_back(column);
    std::sort(beyond.begin(), beyond.end());
    for (uint64_t column : beyond) write_column(out, column, kDefaultWidth, true);
    out.append("</cols>");
}

}  // namespace brisk::xml
