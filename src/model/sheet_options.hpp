#pragma once
// Every per-sheet option, converted from Python into plain values before the work starts.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/chart_options.hpp"
#include "model/color.hpp"
#include "model/conditional_format.hpp"
#include "model/data_validation.hpp"
#include "model/image_options.hpp"
#include "model/style.hpp"
#include "model/table_options.hpp"

namespace brisk::xml {
class ArrowSheetColumns;
}

namespace brisk {

struct ColumnWidth {
    enum class Kind { Characters, Pixels, Automatic };
    Kind kind = Kind::Characters;
    double value = 0.0;  // not read for Automatic
};

struct MergeRange {
    uint64_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
};

struct HyperlinkEntry {
    uint64_t row = 0, col = 0;
    std::string target;
    std::optional<std::string> display;
};

struct FormulaEntry {
    uint64_t row = 0, col = 0;
    std::string formula;
    std::optional<std::string> cached_value;
};

struct HeaderContentEntry {
    uint64_t row = 0, col = 0;
    std::string text;
};

// Arrow data placed on the sheet beside or below the main data: its top-left cell at
// (row, col), its header row first unless turned off. The columns are only carried here; the
// worksheet writer reads them like the main data.
struct DataBlock {
    std::shared_ptr<xml::ArrowSheetColumns> data;
    uint64_t row = 0, col = 0;
    bool write_header_row = true;
    std::optional<std::map<std::string, NumberFormat>> column_formats;
    std::optional<Style> header_style;  // of its header cells, instead of the sheet's
};

// Which clock a timestamp with a time zone shows: UTC, or the wall clock of its column's zone.
enum class TimestampZone { Utc, Column };

// What a column holds, by its data type: the kinds `dtype_formats` names. Other stands for
// columns of no one kind (nulls, unread types, the mixed values of Python lists).
enum class ValueKind { Integer, Float, Decimal, Date, Datetime, Time, Boolean, Text, Other };

// The kinds of column `dtype_formats` names, by their keys, in the order of ValueKind.
inline constexpr std::array<std::string_view, 8> kValueKindNames = {
    "integer", "float", "decimal", "date", "datetime", "time", "boolean", "text"};
static_assert(size_t(ValueKind::Text) == kValueKindNames.size() - 1);

struct SheetOptions {
    bool auto_filter = false;
    uint64_t freeze_rows = 0;
    uint64_t freeze_cols = 0;
    bool auto_width = false;
    bool styled_headers = false;
    bool write_header_row = true;
    // Ordered maps keep the caller's keys byte for byte; lookups happen once per column.
    std::optional<std::map<std::string, ColumnWidth>> column_widths;
    std::optional<std::map<std::string, NumberFormat>> column_formats;
    std::vector<MergeRange> merge_cells;
    std::vector<DataValidationRule> data_validations;
    std::vector<HyperlinkEntry> hyperlinks;
    std::optional<std::unordered_map<uint64_t, double>> row_heights;
    std::vector<CellStyle> cell_styles;
    std::vector<FormulaEntry> formulas;
    std::vector<ConditionalFormatRule> conditional_formats;
    std::unordered_map<uint64_t, uint32_t> conditional_format_dxf_ids;
    std::vector<TableOptions> tables;
    std::vector<ChartOptions> charts;
    std::vector<ImageOptions> images;
    bool gridlines_visible = true;
    std::optional<uint16_t> zoom_scale;
    std::optional<Color> tab_color;
    std::optional<double> default_row_height;
    std::unordered_set<uint64_t> hidden_columns;
    std::unordered_set<uint64_t> hidden_rows;
    bool right_to_left = false;
    uint64_t data_start_row = 0;
    std::vector<HeaderContentEntry> header_content;
    TimestampZone timestamp_zone = TimestampZone::Utc;
    std::optional<Style> header_style;
    std::map<ValueKind, NumberFormat> dtype_formats;
    std::optional<int64_t> float_precision;  // decimals of float and decimal columns
    // Filled by the pipeline: the cell format header_style registered as.
    std::optional<uint32_t> header_style_index;
    std::vector<DataBlock> blocks;
    // The sheets of write_sheet and write_sheets keep the layout their workbooks have always
    // had: no sheetViews or sheetFormatPr, and drawing object ids from 1001.
    bool list_layout = false;
};

}  // namespace brisk
