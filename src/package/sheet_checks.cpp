/*
 * Checks a sheet's options and data against the grid and the file's limits before the sheet is
 * written, and returns the first refusal found as a WriteError. Each refusal's message is built by
 * `refusal`, which reads the option from the message's first word and the cell from a leading
 * "Cell X". The checks are grouped by theme: cells, blocks, sizes, texts, colours, number formats,
 * fit to the grid and tables. Entry names are passed as callables and built only when a check
 * fails. `check_sheet_options` runs every group in a fixed order and registers table names in a
 * workbook-wide set; `check_sheet_rows` reruns only blocks, fit and tables, and leaves names
 * alone.
 */
#include "package/sheet_checks.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/grid.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/cell_writer.hpp"
#include "xml/number_format_code.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_range.hpp"
#include "xml/text.hpp"
#include "xml/unicode_alphabetic.hpp"
#include "xml/utf8.hpp"

namespace brisk::package {

namespace {

// The option a refusal is about: the word its message starts with ("merge_cells entry ...",
// "tab_color '...'"); a table's name and columns are the tables option's.
std::optional<std::string> option_of(std::string_view message) {
    // Table messages start with "Table '", "Table name" or "Table display name", none of which
    // begins with a lowercase word, so they are mapped to the tables option here.
    if (message.starts_with("Table ")) return "tables";
    // The word is the leading run of lowercase letters and underscores. In "tab_color 'x' is not
    // ...", end is 9, the word is "tab_color", and a space follows it.
    const size_t end = message.find_first_not_of("abcdefghijklmnopqrstuvwxyz_");
    const std::string_view word = message.substr(0, end);
    // The word must be followed by a space or a colon. A message that is all word (npos), or that
    // starts with an uppercase letter, as "Cell C5 ..." does (end 0), names no option.
    if (end == std::string_view::npos || end == 0 || (message[end] != ' ' && message[end] != ':'))
        return std::nullopt;
    // Every option but these few single words has an underscore in its name.
    constexpr std::string_view kSingleWords[] = {"hyperlinks", "formulas", "tables",
                                                 "charts",     "images",   "blocks"};
    // A leading lowercase word without an underscore that is not one of the listed option names is
    // ordinary prose, so it gives no option.
    if (word.find('_') == std::string_view::npos &&
        std::find(std::begin(kSingleWords), std::end(kSingleWords), word) ==
            std::end(kSingleWords)) {
        return std::nullopt;
    }
    return std::string(word);
}

// A refusal of the sheet's options, naming its option for callers that handle it by program.
WriteError refusal(std::string message) {
    std::optional<std::string> option = option_of(message);
    // A text of a cell is named by its cell: "Cell C5 holds ...".
    std::optional<std::string> cell;
    // The cell is the text between "Cell " and the next space, so "Cell C5 holds ..." gives "C5".
    // With no later space, find returns npos and the oversized count makes substr take the rest of
    // the message.
    if (message.starts_with("Cell ")) cell = message.substr(5, message.find(' ', 5) - 5);
    WriteError error = WriteError::validation(std::move(message));
    error.option = std::move(option);
    error.cell = std::move(cell);
    return error;
}

// Declared ahead so the table refusals can show block areas; it is defined with the other text
// helpers below.
std::string area_text(const xml::BlockArea& area);

// A table names its columns after the columns of the data it lies over, the main data or a
// block, so its completed columns must be columns of that data. A table over a block starts on
// the block's header row, which its header is.
Status check_tables_fit(const xml::SheetColumns& data, const SheetOptions& options) {
    // No tables means nothing to complete, so the data's size is not even read.
    if (options.tables.empty()) return ok_status();
    uint64_t rows = data.row_count();
    uint64_t columns = data.column_count();
    for (const auto& requested : options.tables) {
        // The requested table is completed against the data's row and column counts before any
        // bound is compared, so an open end is judged at its completed value.
        TableOptions table = xml::complete_sheet_table(requested, rows, columns, options);
        const std::optional<size_t> block = xml::block_under_table(requested, options);
        if (!block) {
            // A table over the main data passes when its last column is one of the data's columns;
            // the order of start and end columns is refused later by check_range in check_tables.
            if (table.end_col < columns && table.start_col <= table.end_col + 1) continue;
            return refusal("Table '" + table.name + "' spans columns " +
                           grid::column_letters(table.start_col) + " to " +
                           grid::column_letters(table.end_col) + " but the data has " +
                           std::to_string(columns) + " columns");
        }
        // The block's cells, as block_area computes them, give the bounds that the table must stay
        // within.
        const xml::BlockArea area = xml::block_area(options.blocks[*block]);
        const std::string over = "Table '" + table.name + "' lies over blocks entry " +
                                 std::to_string(*block) + " (" + area_text(area) + ")";
        // A table over a block takes the block's header row as its own header, so a block written
        // without one cannot carry a table.
        if (!options.blocks[*block].write_header_row)
            return refusal(over + ", which has no header row for it");
        // The table must start exactly on the block's first row, which is its header row.
        if (table.start_row != area.first_row)
            return refusal(over + " but starts below its header row " +
                           std::to_string(area.first_row));
        // The table's end column must not pass the block's last column and must not lie before the
        // table's start column.
        if (table.end_col > area.last_col || table.end_col < table.start_col)
            return refusal(over + " but spans columns " + grid::column_letters(table.start_col) +
                           " to " + grid::column_letters(table.end_col));
    }
    return ok_status();
}

// Zoom is accepted from 10 to 400 percent, both ends included.
constexpr uint64_t kMinZoom = 10, kMaxZoom = 400;
constexpr double kMaxRowHeight = 409;      // points
constexpr double kMaxColumnWidth = 255;    // characters
// The widest column in pixels is 255 × 7 = 1785, the pixel limit that check_sizes applies.
constexpr double kPixelsPerCharacter = 7;  // as the column writer converts pixel widths
// Counted per sheet; check_sizes refuses a sheet with more hyperlink entries than this.
constexpr uint64_t kMaxHyperlinks = 65530;
constexpr uint64_t kMaxListCharacters = 255;
constexpr uint64_t kMaxTableNameCharacters = 255;
constexpr uint64_t kMaxFormulaCharacters = 8192;
constexpr uint64_t kMaxUrlCharacters = 2079;
constexpr uint64_t kMaxErrorTitleCharacters = 32;
// Data-validation error texts are limited to 32 characters for the title and 255 for the message.
constexpr uint64_t kMaxErrorMessageCharacters = 255;
// Longer extensions name no picture type; the media part's name must fit a ZIP header.
constexpr uint64_t kMaxPictureExtensionCharacters = 16;
// A float_precision is accepted from 0 to this value, both included.
constexpr int64_t kMaxFloatPrecision = 15;  // the digits a double holds

// ---- How a failure is told -------------------------------------------------------------

// Entries are named lazily, by a callable, so that checking builds no text.
template <class T>
concept EntryName = std::is_invocable_r_v<std::string, T>;

// One overload per number type lets `outside` format whatever Number it is given.
std::string number_text(uint64_t value) { return std::to_string(value); }
std::string number_text(int64_t value) { return std::to_string(value); }

// The shortest text that reads back as the value ("409", "0.5", "nan").
std::string number_text(double value) {
    // 32 bytes is more than the shortest round-trip form of any double needs, so to_chars never
    // runs out of room here.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// For example, {1, 0, 2, 3} gives "(1, 0, 2, 3)". A size above 1 means a number already follows
// "(", so a separator goes first.
std::string tuple_text(std::initializer_list<uint64_t> values) {
    std::string text = "(";
    for (uint64_t value : values) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(value);
    }
    return text + ")";
}

// The column's letters followed by the row number as given, so rows must be 1-based here.
std::string cell_text(uint64_t row, uint64_t column) {
    return grid::column_letters(column) + number_text(row);
}

std::string area_text(const xml::BlockArea& area) {
    return cell_text(area.first_row, area.first_col) + ":" +
           cell_text(area.last_row, area.last_col);
}

// Wraps the text in single quotes as it is, with no escaping of quotes inside it.
std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

// "`subject` `value` is outside `low` to `high`", the one message of every limit.
template <class Number>
WriteError outside(const std::string& subject, Number value, Number low, Number high,
                   std::string_view unit = "") {
    // The unit is attached to every number. outside("x", 2000.0, 0.0, 1785.0, "px") gives "x
    // 2000px is outside 0px to 1785px", and the limit "0px to 1785px" is attached to the error.
    std::string u(unit);
    std::string limit = number_text(low) + u + " to " + number_text(high) + u;
    return refusal(subject + " " + number_text(value) + u + " is outside " + limit)
        .with_limit(std::move(limit));
}

// ---- Cells and ranges ------------------------------------------------------------------

template <EntryName Name>
Status check_row(const Name& name, uint64_t row) {
    // Rows are 1-based: 1 to grid::kRows, both included.
    if (row >= 1 && row <= grid::kRows) return ok_status();
    return outside(name() + ": row", row, uint64_t(1), grid::kRows);
}

template <EntryName Name>
Status check_column(const Name& name, uint64_t column) {
    // Columns are 0-based and unsigned, so only the upper bound can fail.
    if (column <= grid::kLastColumn) return ok_status();
    return outside(name() + ": column", column, uint64_t(0), grid::kLastColumn);
}

template <EntryName Name>
Status check_cell(const Name& name, uint64_t row, uint64_t column) {
    // The row is tested first, so a cell bad in both row and column is reported by its row.
    if (Status valid = check_row(name, row); !valid) return valid;
    return check_column(name, column);
}

// Both corners inside the grid and the last not before the first.
template <EntryName Name>
Status check_range(const Name& name, uint64_t first_row, uint64_t first_col, uint64_t last_row,
                   uint64_t last_col) {
    if (Status first = check_cell(name, first_row, first_col); !first) return first;
    if (Status last = check_cell(name, last_row, last_col); !last) return last;
    // The corners are known to be inside the grid by now; the last one may equal the first, which
    // makes a one-cell range.
    if (last_row >= first_row && last_col >= first_col) return ok_status();
    return refusal(name() + " ends before it starts");
}

std::string merge_text(const MergeRange& range) {
    return tuple_text({range.first_row, range.first_col, range.last_row, range.last_col});
}

// Merged ranges in order and apart: a cell belongs to one merge at most. The ranges are
// swept by first row, each compared with those still open at that row.
Status check_merge_cells(const std::vector<MergeRange>& merges) {
    // Every range is checked against the grid first, in the caller's order, so the overlap sweep
    // sees valid corners only.
    for (const MergeRange& range : merges) {
        auto name = [&] { return "merge_cells entry " + merge_text(range); };
        if (Status valid =
                check_range(name, range.first_row, range.first_col, range.last_row, range.last_col);
            !valid)
            return valid;
    }
    // Indexes are sorted instead of the ranges themselves, so refusals can still name entries in
    // the caller's order.
    std::vector<size_t> order(merges.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return merges[a].first_row < merges[b].first_row; });
    std::vector<size_t> open;
    for (size_t index : order) {
        const MergeRange& range = merges[index];
        // A range that ends above the current first row cannot meet it or any later range, because
        // later ranges start no higher. Every range left open therefore shares rows with this one,
        // and only the columns remain to test.
        std::erase_if(open, [&](size_t other) { return merges[other].last_row < range.first_row; });
        for (size_t other : open) {
            const MergeRange& earlier = merges[other];
            if (earlier.last_col < range.first_col || range.last_col < earlier.first_col) continue;
            // For example, (1, 0, 2, 1) and (2, 1, 3, 2) share row 2 and column 1. They are
            // reported as "merge_cells entries (1, 0, 2, 1) and (2, 1, 3, 2) overlap", the lower
            // index first.
            const auto [first, second] = std::minmax(index, other);
            return refusal("merge_cells entries " + merge_text(merges[first]) + " and " +
                           merge_text(merges[second]) + " overlap");
        }
        // Pushed after the comparisons, so a range is never compared with itself.
        open.push_back(index);
    }
    return ok_status();
}

// A cell holds one header-content text.
Status check_header_content_cells(const std::vector<HeaderContentEntry>& entries) {
    // emplace returns false for a (row, col) pair already seen, which is how a duplicate is
    // detected.
    std::set<std::pair<uint64_t, uint64_t>> cells;
    for (const auto& entry : entries) {
        if (!cells.emplace(entry.row, entry.col).second)
            return refusal("header_content has two entries for cell " +
                           cell_text(entry.row, entry.col));
    }
    return ok_status();
}

// Every option that names a cell, a row or a column.
Status check_cells(const SheetOptions& options) {
    // freeze_rows may be 0 up to kRows - 1 and freeze_cols 0 up to kLastColumn.
    if (options.freeze_rows > grid::kRows - 1)
        return outside("freeze_rows", options.freeze_rows, uint64_t(0), grid::kRows - 1);
    if (options.freeze_cols > grid::kLastColumn)
        return outside("freeze_cols", options.freeze_cols, uint64_t(0), grid::kLastColumn);
    // The header row may be the last row of the grid; every row after it is counted from it.
    if (options.data_start_row > grid::kRows)
        return outside("data_start_row", options.data_start_row, uint64_t(0), grid::kRows);
    // Only the table's start cell and end bounds are checked here; its full range is checked in
    // check_tables once the table is completed.
    for (const auto& table : options.tables) {
        auto name = [&] { return "tables entry " + quoted(table.name); };
        if (Status start = check_cell(name, table.start_row, table.start_col); !start) return start;
        // An end of 0 runs to the end of the data.
        if (table.end_row != 0)
            if (Status end = check_row(name, table.end_row); !end) return end;
        if (Status end = check_column(name, table.end_col); !end) return end;
    }
    if (Status merges = check_merge_cells(options.merge_cells); !merges) return merges;
    // Generic lambdas serve every option whose entries carry row and col, or first/last rows and
    // columns.
    auto check_cells_of = [](std::string_view option, const auto& entries) -> Status {
        for (const auto& entry : entries) {
            auto name = [&] {
                return std::string(option) + " entry " + tuple_text({entry.row, entry.col});
            };
            if (Status valid = check_cell(name, entry.row, entry.col); !valid) return valid;
        }
        return ok_status();
    };
    auto check_ranges_of = [](std::string_view option, const auto& rules) -> Status {
        for (const auto& rule : rules) {
            auto name = [&] {
                return std::string(option) + " entry " +
                       tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
            };
            if (Status valid =
                    check_range(name, rule.first_row, rule.first_col, rule.last_row, rule.last_col);
                !valid)
                return valid;
        }
        return ok_status();
    };
    // All six checks run while the list is built, and the first failure in the listed order is the
    // one returned.
    for (Status valid : {check_cells_of("header_content", options.header_content),
                         check_cells_of("hyperlinks", options.hyperlinks),
                         check_cells_of("formulas", options.formulas),
                         check_cells_of("cell_styles", options.cell_styles),
                         check_ranges_of("conditional_formats", options.conditional_formats),
                         check_ranges_of("data_validations", options.data_validations)}) {
        if (!valid) return valid;
    }
    // Duplicate header-content cells are tested only after every cell is known to be in the grid.
    if (Status cells = check_header_content_cells(options.header_content); !cells) return cells;
    for (uint64_t row : options.hidden_rows) {
        // The name callable is passed inline; it is built only if the row fails.
        if (Status valid = check_row([&] { return "hidden_rows entry " + number_text(row); }, row);
            !valid)
            return valid;
    }
    for (uint64_t column : options.hidden_columns) {
        auto name = [&] { return "hidden_columns entry " + number_text(column); };
        if (Status valid = check_column(name, column); !valid) return valid;
    }
    return ok_status();
}

// ---- Data blocks -----------------------------------------------------------------------

bool areas_meet(const xml::BlockArea& a, const xml::BlockArea& b) {
    // Bounds are inclusive on both axes, and an empty area never meets anything.
    return !a.empty && !b.empty && a.first_row <= b.last_row && b.first_row <= a.last_row &&
           a.first_col <= b.last_col && b.first_col <= a.last_col;
}

// The cells the main data writes: its header row and data rows, in its columns.
xml::BlockArea main_data_area(const Sheet& sheet) {
    const SheetOptions& options = sheet.options;
    const uint64_t columns = sheet.data->column_count();
    const uint64_t rows = sheet.data->row_count();
    const xml::SheetLayout layout = xml::layout_sheet(rows, columns, options);
    xml::BlockArea area;
    // With no columns, or with no data rows and no header row, the main data writes no cell and
    // the area stays empty.
    if (columns == 0 || (rows == 0 && !options.write_header_row)) return area;
    // The area starts at the header row when one is written, and otherwise at the first data row.
    area.first_row = options.write_header_row ? layout.first_row : layout.first_data_row;
    // With no data rows, only the header row is written, so the area is that single row.
    area.last_row = rows > 0 ? layout.last_data_row : layout.first_row;
    area.first_col = 0;
    // The main data always starts at column 0 and spans its column count.
    area.last_col = columns - 1;
    area.empty = false;
    return area;
}

// Declared ahead so check_blocks can check a block's header texts before the text checks appear.
Status check_cell_text(uint64_t row, uint64_t column, std::string_view text);

// Each block holds data, lies in the grid, and shares no cell with the main data, another
// block or a header-content text.
Status check_blocks(const Sheet& sheet) {
    const SheetOptions& options = sheet.options;
    // With no blocks there is nothing to compare, and the main data area is not laid out.
    if (options.blocks.empty()) return ok_status();
    std::vector<xml::BlockArea> areas;
    for (size_t i = 0; i < options.blocks.size(); ++i) {
        const DataBlock& block = options.blocks[i];
        auto name = [&] { return "blocks entry " + std::to_string(i); };
        if (block.data->block_count() == 0) return refusal(name() + " holds no data");
        // The block's own data check comes first, and its status is passed back unchanged.
        if (Status data = block.data->check(); !data) return data;
        // Only the anchor cell is checked here; the far corner follows from block_area.
        if (Status cell = check_cell(name, block.row, block.col); !cell) return cell;
        const xml::BlockArea area = xml::block_area(block);
        if (!area.empty) {
            // The anchor lies in the grid, but the block's size may carry its last row or column
            // past the grid.
            if (area.last_row > grid::kRows)
                return outside(name() + ": last row", area.last_row, uint64_t(1), grid::kRows);
            if (area.last_col > grid::kLastColumn)
                return outside(name() + ": last column", area.last_col, uint64_t(0),
                               grid::kLastColumn);
        }
        // A block's header names are written on its anchor row, one column each from block.col, so
        // each is checked as the text of that cell.
        if (block.write_header_row) {
            for (size_t c = 0; c < block.data->column_count(); ++c)
                if (Status text =
                        check_cell_text(block.row, block.col + c, block.data->column_name(c));
                    !text)
                    return text;
        }
        // Areas are kept in entry order, empty ones included, so index i still names blocks entry
        // i.
        areas.push_back(area);
    }
    // The main data area is laid out only after every block is known to be in the grid.
    const xml::BlockArea main = main_data_area(sheet);
    for (size_t i = 0; i < areas.size(); ++i) {
        const std::string block =
            "blocks entry " + std::to_string(i) + " (" + area_text(areas[i]) + ")";
        if (areas_meet(areas[i], main))
            return refusal(block + " overlaps the data (" + area_text(main) + ")");
        // Each block is compared only with earlier ones, so each pair is tested once and named in
        // entry order.
        for (size_t j = 0; j < i; ++j) {
            if (areas_meet(areas[i], areas[j]))
                return refusal("blocks entry " + std::to_string(j) + " (" + area_text(areas[j]) +
                               ") and " + block + " overlap");
        }
        for (const auto& entry : options.header_content) {
            // Only header-content entries on rows before xml::first_sheet_row are compared with
            // the blocks.
            if (entry.row < xml::first_sheet_row(options) && areas[i].holds(entry.row, entry.col))
                return refusal("header_content entry " + tuple_text({entry.row, entry.col}) +
                               " lies in " + block);
        }
    }
    return ok_status();
}

// ---- Sizes -----------------------------------------------------------------------------

// Within [low, high]; NaN is not.
bool within(double value, double low, double high) { return value >= low && value <= high; }

Status check_sizes(const SheetOptions& options) {
    // The zoom is shown in the message as a whole number; the test itself is on the value as
    // given.
    if (options.zoom_scale && !within(*options.zoom_scale, kMinZoom, kMaxZoom))
        return outside("zoom_scale", uint64_t(*options.zoom_scale), kMinZoom, kMaxZoom);
    if (options.float_precision &&
        (*options.float_precision < 0 || *options.float_precision > kMaxFloatPrecision))
        return outside("float_precision", *options.float_precision, int64_t(0), kMaxFloatPrecision);
    if (options.default_row_height && !within(*options.default_row_height, 0, kMaxRowHeight))
        return outside("default_row_height", *options.default_row_height, 0.0, kMaxRowHeight);
    // Each row's number is checked against the grid before its height, which may be 0 to 409
    // points.
    if (options.row_heights) {
        for (const auto& [row, height] : *options.row_heights) {
            auto name = [&] { return "row_heights entry " + number_text(row); };
            if (Status valid = check_row(name, row); !valid) return valid;
            if (!within(height, 0, kMaxRowHeight))
                return outside(name() + ": height", height, 0.0, kMaxRowHeight);
        }
    }
    if (options.column_widths) {
        for (const auto& [column, width] : *options.column_widths) {
            auto subject = [&] { return "column_widths entry " + quoted(column) + ": width"; };
            // Character widths may be 0 to 255, pixel widths 0 to 1785 px, and the px unit appears
            // in the message.
            if (width.kind == ColumnWidth::Kind::Characters &&
                !within(width.value, 0, kMaxColumnWidth))
                return outside(subject(), width.value, 0.0, kMaxColumnWidth);
            const double max_pixels = kMaxColumnWidth * kPixelsPerCharacter;
            if (width.kind == ColumnWidth::Kind::Pixels && !within(width.value, 0, max_pixels))
                return outside(subject(), width.value, 0.0, max_pixels, "px");
        }
    }
    // Only the number of entries is compared here; each link's cell and texts are checked
    // elsewhere.
    if (options.hyperlinks.size() > kMaxHyperlinks) {
        return refusal("hyperlinks holds " + number_text(uint64_t(options.hyperlinks.size())) +
                       " entries; a sheet holds at most " + number_text(kMaxHyperlinks));
    }
    return ok_status();
}

// ---- Texts -----------------------------------------------------------------------------

// "`subject` holds N characters; `holder` holds at most `limit`".
WriteError too_long_text(const std::string& subject, uint64_t characters,
                         std::string_view holder = "a cell",
                         uint64_t limit = xml::kMaxCellCharacters) {
    // The limit is also attached to the error as text, for example "32767 characters" for a cell
    // if that is what kMaxCellCharacters holds.
    return refusal(subject + " holds " + number_text(characters) + " characters; " +
                   std::string(holder) + " holds at most " + number_text(limit))
        .with_limit(number_text(limit) + " characters");
}

// A text within `limit` characters, counted in UTF-16 code units as the applications count.
template <EntryName Name>
Status check_text_length(const Name& subject, std::string_view text, std::string_view holder,
                         uint64_t limit) {
    // A UTF-8 code point takes at least as many bytes as it makes UTF-16 units: a 4-byte point
    // makes 2 units. A text within the limit in bytes therefore passes without being decoded.
    if (text.size() <= limit) return ok_status();  // no text has more characters than bytes
    const uint64_t characters = xml::utf16_length(text);
    if (characters <= limit) return ok_status();
    return too_long_text(subject(), characters, holder, limit);
}

// A cell's text within what a cell holds, counted as the applications count it. Texts of at
// most kMaxCellCharacters bytes cannot exceed it, so only longer ones are counted.
Status check_cell_text(uint64_t row, uint64_t column, std::string_view text) {
    // The same byte shortcut applies, with the cell's limit and the message naming the cell.
    if (text.size() <= xml::kMaxCellCharacters) return ok_status();
    const uint64_t characters = xml::utf16_length(text);
    if (characters <= xml::kMaxCellCharacters) return ok_status();
    return too_long_text("Cell " + cell_text(row, column), characters);
}

// The header row, the header-content cells, hyperlink cells and the table header rows show
// texts the options and names give.
Status check_option_texts(const Sheet& sheet) {
    const SheetOptions& options = sheet.options;
    for (const auto& entry : options.header_content)
        if (Status valid = check_cell_text(entry.row, entry.col, entry.text); !valid) return valid;
    for (const auto& link : options.hyperlinks) {
        // The cell shows the display text when one is given, and otherwise the target.
        std::string_view shown = link.display ? std::string_view(*link.display) : link.target;
        if (Status valid = check_cell_text(link.row, link.col, shown); !valid) return valid;
        auto subject = [&] {
            return "hyperlinks entry " + tuple_text({link.row, link.col}) + ": the URL";
        };
        // The target has its own limit of 2079 characters in addition to the shown cell text.
        if (Status valid = check_text_length(subject, link.target, "a URL", kMaxUrlCharacters);
            !valid)
            return valid;
    }
    for (const auto& formula : options.formulas) {
        // The file stores a formula without the "=" a caller may put first.
        std::string_view text = formula.formula;
        // Only one leading "=" is dropped, so "=SUM(A1:A3)" is counted as "SUM(A1:A3)", 10
        // characters.
        if (text.starts_with('=')) text.remove_prefix(1);
        auto subject = [&] {
            return "formulas entry " + tuple_text({formula.row, formula.col}) + ": the formula";
        };
        if (Status valid = check_text_length(subject, text, "a formula", kMaxFormulaCharacters);
            !valid)
            return valid;
    }
    // Extensions longer than 16 characters are refused here.
    for (size_t position = 0; position < options.images.size(); ++position) {
        auto subject = [&] {
            return "images entry " + number_text(uint64_t(position)) + ": the extension";
        };
        if (Status valid = check_text_length(subject, options.images[position].extension,
                                             "an extension", kMaxPictureExtensionCharacters);
            !valid)
            return valid;
    }
    // A name shows in the header row, or, without one, in the table header rows.
    const uint64_t header_row = xml::first_sheet_row(options);
    for (size_t column = 0; column < sheet.data->column_count(); ++column) {
        std::string_view name = sheet.data->column_name(column);
        // The same byte and UTF-16 shortcuts as check_cell_text, inlined because the message
        // depends on where the name is shown.
        if (name.size() <= xml::kMaxCellCharacters) continue;
        const uint64_t characters = xml::utf16_length(name);
        if (characters <= xml::kMaxCellCharacters) continue;
        if (options.write_header_row)
            return too_long_text("Cell " + cell_text(header_row, column), characters);
        // Without a header row, a long name matters only when tables show it in their header rows;
        // with neither, it is not refused.
        if (!options.tables.empty())
            return too_long_text("Column " + grid::column_letters(column) + "'s name", characters);
    }
    for (const auto& rule : options.data_validations) {
        auto name = [&] {
            return "data_validations entry " +
                   tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
        };
        // Each tuple holds a pointer to the optional text, its key for the message, the holder
        // wording and the limit, so both texts go through one loop.
        for (const auto& [text, key, holder, limit] :
             {std::tuple{&rule.error_title, "error_title", "an error title",
                         kMaxErrorTitleCharacters},
              std::tuple{&rule.error_message, "error_message", "an error message",
                         kMaxErrorMessageCharacters}}) {
            // An absent title or message is skipped.
            if (!*text) continue;
            auto subject = [&, key = key] { return name() + ": " + key; };
            if (Status valid = check_text_length(subject, **text, holder, limit); !valid)
                return valid;
        }
        const auto* list = std::get_if<ListValidation>(&rule.kind);
        if (!list) continue;
        // n items are joined by n - 1 commas. Items "a", "bc" and "d" count as 2 + 1 + 2 + 1 = 6
        // characters.
        uint64_t characters = list->items.empty() ? 0 : list->items.size() - 1;  // the commas
        for (const auto& item : list->items) {
            // A comma inside an item would split it into two items, so such an item is refused
            // before its length is added.
            if (item.find(',') != std::string::npos)
                return refusal(name() + ": list item " + quoted(item) +
                               " holds a comma, which separates the items");
            characters += xml::utf16_length(item);
        }
        if (characters > kMaxListCharacters) {
            return refusal(name() + ": the list holds " + number_text(characters) +
                           " characters with its commas; a list holds at most " +
                           number_text(kMaxListCharacters));
        }
    }
    return ok_status();
}

// ---- Colours ---------------------------------------------------------------------------

template <EntryName Name>
Status check_color(const Name& subject, const Color& color) {
    // A colour passes only when its given text parsed to an ARGB value; otherwise the given text
    // is quoted in the refusal.
    if (color.argb) return ok_status();
    return refusal(subject() + " " + quoted(color.given) +
                   " is not a colour of 6 or 8 hexadecimal digits");
}

template <EntryName Name>
Status check_color(const Name& subject, const std::optional<Color>& color) {
    // An absent optional colour passes.
    return color ? check_color(subject, *color) : ok_status();
}

// The colours of a style: of the font, the fill and each border side.
template <EntryName Name>
Status check_style_colors(const Name& entry, const Style& style) {
    // The labels and colour pointers are collected first, then checked in the order font, fill fg,
    // fill bg, border left, right, top, bottom, and the first bad one is reported.
    std::vector<std::pair<const char*, const std::optional<Color>*>> colors;
    if (style.font) colors.emplace_back("font color", &style.font->color);
    if (style.fill) {
        colors.emplace_back("fill fg_color", &style.fill->fg_color);
        colors.emplace_back("fill bg_color", &style.fill->bg_color);
    }
    if (style.border) {
        const Border& border = *style.border;
        for (const auto& [what, side] : {std::pair{"border left color", &border.left},
                                         std::pair{"border right color", &border.right},
                                         std::pair{"border top color", &border.top},
                                         std::pair{"border bottom color", &border.bottom}}) {
            // Only sides that are present are collected; a side's colour is itself optional and is
            // tested by the optional overload.
            if (*side) colors.emplace_back(what, &(*side)->color);
        }
    }
    for (const auto& [what, color] : colors) {
        // The subject captures the entry callable by reference and the label by value, and is used
        // only inside this iteration.
        auto subject = [&entry, what] { return entry() + ": " + what; };
        if (Status valid = check_color(subject, *color); !valid) return valid;
    }
    return ok_status();
}

Status check_colors(const SheetOptions& options) {
    if (Status tab = check_color([] { return std::string("tab_color"); }, options.tab_color); !tab)
        return tab;
    if (options.header_style) {
        if (Status valid = check_style_colors([] { return std::string("header_style"); },
                                              *options.header_style);
            !valid)
            return valid;
    }
    for (const auto& cell : options.cell_styles) {
        auto entry = [&] { return "cell_styles entry " + tuple_text({cell.row, cell.col}); };
        if (Status valid = check_style_colors(entry, cell.style); !valid) return valid;
    }
    for (size_t i = 0; i < options.blocks.size(); ++i) {
        if (!options.blocks[i].header_style) continue;
        auto entry = [&] { return "blocks entry " + std::to_string(i) + ": header_style"; };
        if (Status valid = check_style_colors(entry, *options.blocks[i].header_style); !valid)
            return valid;
    }
    for (const auto& rule : options.conditional_formats) {
        auto entry = [&] {
            return "conditional_formats entry " +
                   tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
        };
        // key("x") returns a callable naming "conditional_formats entry (...): x"; it refers to
        // `entry`, which outlives each check.
        auto key = [&](const char* what) {
            return [&entry, what] { return entry() + ": " + what; };
        };
        Status valid = ok_status();
        if (const auto* scale = std::get_if<ColorScaleCondition>(&rule.kind)) {
            // All three colour checks run while the list is built, and the first failure among
            // min, mid and max is returned.
            for (Status check : {check_color(key("min_color"), scale->min_color),
                                 check_color(key("mid_color"), scale->mid_color),
                                 check_color(key("max_color"), scale->max_color)}) {
                if (!check) return check;
            }
        } else if (const auto* bar = std::get_if<DataBarCondition>(&rule.kind)) {
            valid = check_color(key("color"), bar->color);
        } else {
            // Rules that are neither colour scales nor data bars are checked through the colours
            // of their style.
            valid = check_style_colors(entry, rule.style);
        }
        if (!valid) return valid;
    }
    for (size_t position = 0; position < options.charts.size(); ++position) {
        const ChartOptions& chart = options.charts[position];
        // The callable captures the position by value, so it stays valid without referring to the
        // loop.
        auto key = [position](const char* what) {
            return [position, what] {
                return "charts entry " + number_text(uint64_t(position)) + ": " + what;
            };
        };
        if (Status title = check_color(key("title_color"), chart.title_color); !title) return title;
        if (Status axis = check_color(key("axis_title_color"), chart.axis_title_color); !axis)
            return axis;
    }
    return ok_status();
}

// ---- Number formats --------------------------------------------------------------------

// A custom code that reads as no format code, most often a mistyped format name.
template <EntryName Name>
Status check_number_format(const char* option, const Name& subject, const NumberFormat& format) {
    // Only custom codes are tested; any other kind of number format passes.
    if (format.kind != NumberFormat::Kind::Custom || xml::is_number_format_code(format.code))
        return ok_status();
    std::string message = subject() + " " + quoted(format.code) + " is not a number format";
    if (auto name = xml::closest_number_format_name(format.code))
        message += " (did you mean " + quoted(*name) + "?)";
    // Built with validation and about_option instead of refusal, so the option is the one passed
    // in, for example "blocks" for a block's column format.
    return WriteError::validation(message).about_option(option);
}

template <EntryName Name>
Status check_style_number_format(const char* option, const Name& entry, const Style& style) {
    if (!style.number_format) return ok_status();
    return check_number_format(
        option, [&entry] { return entry() + ": number_format"; }, *style.number_format);
}

// Every entry of a map of column formats (`option`, "in" `where` when a block's), whether or
// not a column of that name exists: a mistyped code is a mistake.
Status check_column_formats(const char* option, const std::string& where,
                            const std::optional<std::map<std::string, NumberFormat>>& formats) {
    if (!formats) return ok_status();
    for (const auto& [column, format] : *formats) {
        // For a block, where is "blocks entry 0: ", giving messages such as "blocks entry 0:
        // column_formats entry 'price': 'x' is not a number format".
        auto entry = [&] { return where + "column_formats entry " + quoted(column) + ":"; };
        if (Status valid = check_number_format(option, entry, format); !valid) return valid;
    }
    return ok_status();
}

Status check_number_formats(const SheetOptions& options) {
    if (Status valid = check_column_formats("column_formats", "", options.column_formats); !valid)
        return valid;
    for (const auto& [kind, format] : options.dtype_formats) {
        auto entry = [kind] {
            // The kind's numeric value indexes kValueKindNames to name it in the message.
            return "dtype_formats entry " + quoted(kValueKindNames[size_t(kind)]) + ":";
        };
        if (Status valid = check_number_format("dtype_formats", entry, format); !valid)
            return valid;
    }
    if (options.header_style) {
        auto entry = [] { return std::string("header_style"); };
        if (Status valid = check_style_number_format("header_style", entry, *options.header_style);
            !valid)
            return valid;
    }
    for (size_t position = 0; position < options.blocks.size(); ++position) {
        const DataBlock& block = options.blocks[position];
        const std::string where = "blocks entry " + std::to_string(position) + ": ";
        if (Status valid = check_column_formats("blocks", where, block.column_formats); !valid)
            return valid;
        if (!block.header_style) continue;
        auto entry = [&] { return where + "header_style"; };
        if (Status valid = check_style_number_format("blocks", entry, *block.header_style); !valid)
            return valid;
    }
    for (const auto& cell : options.cell_styles) {
        auto entry = [&] { return "cell_styles entry " + tuple_text({cell.row, cell.col}); };
        if (Status valid = check_style_number_format("cell_styles", entry, cell.style); !valid)
            return valid;
    }
    // Only the rules that carry a style use its number format.
    for (const auto& rule : options.conditional_formats) {
        // A rule that carries no style has no number format to test.
        if (!rule.carries_style()) continue;
        auto entry = [&] {
            return "conditional_formats entry " +
                   tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
        };
        Status valid = check_style_number_format("conditional_formats", entry, rule.style);
        if (!valid) return valid;
    }
    return ok_status();
}

// ---- Tables ----------------------------------------------------------------------------

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// OR with 0x20 folds ASCII upper case onto lower case ('A' 0x41 becomes 'a' 0x61); only code
// points in A–Z or a–z land in a–z.
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Why a table name is refused, or nothing: a letter, an underscore or a backslash first;
// letters, digits, periods and underscores after; not a cell reference; at most 255
// characters.
std::optional<std::string_view> table_name_fault(std::string_view name) {
    // Empty is refused first. The length is then counted in UTF-16 units, so "255 characters"
    // means 255 units.
    if (name.empty()) return "it is empty";
    if (xml::utf16_length(name) > kMaxTableNameCharacters)
        return "it is longer than 255 characters";
    bool first = true;
    for (size_t at = 0; at < name.size();) {
        // A byte that does not decode moves the scan by one byte and is tested as U+FFFD.
        const xml::CodePoint c = xml::decode_utf8(name.data() + at, name.size() - at);
        const char32_t value = c.length == 0 ? char32_t(0xFFFD) : c.value;
        at += c.length == 0 ? 1 : c.length;
        // Non-ASCII code points count as letters when xml::is_alphabetic says so.
        const bool letter = is_ascii_letter(value) || (value >= 0x80 && xml::is_alphabetic(value));
        if (first && !letter && value != '_' && value != '\\')
            return "it must start with a letter, an underscore or a backslash";
        if (!first && !letter && !is_ascii_digit(value) && value != '.' && value != '_')
            return "after the first character it may hold only letters, digits, periods and "
                   "underscores";
        first = false;
    }
    // Only a name whose characters all pass is tested against cell references.
    if (grid::reads_as_cell_reference(name)) return "it reads as a cell reference";
    return std::nullopt;
}

Status check_table_name(std::string_view kind, const std::string& name) {
    if (auto fault = table_name_fault(name))
        return refusal(std::string(kind) + " " + quoted(name) +
                       " is not valid: " + std::string(*fault));
    return ok_status();
}

// The names a table's header cells show: non-empty and different ignoring case.
Status check_table_columns(const xml::TableSource& source, const TableOptions& table) {
    // SheetNameSet's insert reports false for a name already held, which the message describes as
    // the same name ignoring case.
    SheetNameSet names;
    for (uint64_t column = table.start_col; column <= table.end_col; ++column) {
        // The table's sheet column minus the source's first column gives the column index within
        // the source data.
        std::string_view name = source.data->column_name(column - source.first_col);
        auto entry = [&] {
            return "tables entry " + quoted(table.name) + ": column " +
                   grid::column_letters(column);
        };
        if (name.empty())
            return refusal(entry() + " has an empty name; a table's columns need names");
        if (!names.insert(name))
            return refusal(entry() + " is named " + quoted(name) +
                           " like another of its columns; a table's column "
                           "names differ ignoring case");
    }
    return ok_status();
}

// The names are checked and taken from `table_names` unless it is null (they were already).
Status check_tables(const Sheet& sheet, SheetNameSet* table_names) {
    const uint64_t rows = sheet.data->row_count();
    const uint64_t columns = sheet.data->column_count();
    for (const auto& requested : sheet.options.tables) {
        // Names are validated and registered only on the first pass; check_sheet_rows passes null
        // and skips this step.
        if (table_names) {
            if (Status name = check_table_name("Table name", requested.name); !name) return name;
            if (Status name = check_table_name("Table display name", requested.display_name); !name)
                return name;
            // A name already registered anywhere in the workbook's set is refused.
            if (!table_names->insert(requested.name))
                return refusal("Table name " + quoted(requested.name) + " is already used");
            // The own set holds the table's name, so a display name equal to it is not registered
            // a second time and not refused. Any other display name must also be new to the
            // workbook.
            SheetNameSet own{};
            own.insert(requested.name);
            if (own.insert(requested.display_name) && !table_names->insert(requested.display_name))
                return refusal("Table display name " + quoted(requested.display_name) +
                               " is already used");
        }
        // The table is completed again from the data's size, so its range and header columns are
        // judged as they will be written.
        const TableOptions table =
            xml::complete_sheet_table(requested, rows, columns, sheet.options);
        auto name = [&] { return "tables entry " + quoted(table.name); };
        if (Status range =
                check_range(name, table.start_row, table.start_col, table.end_row, table.end_col);
            !range)
            return range;
        // The header check reads names from the data the table lies over, the main data or a
        // block.
        if (Status header = check_table_columns(
                xml::table_source(requested, *sheet.data, sheet.options), table);
            !header)
            return header;
    }
    return ok_status();
}

// Fails when the sheet's rows or columns do not fit the grid, or a table's columns are not
// all columns of the data.
Status check_sheet_fits(const Sheet& sheet) {
    const std::string& sheet_name = sheet.name;
    const SheetOptions& options = sheet.options;
    // Tables are fitted to the data before the grid limits, so a table outside its data is
    // reported as such.
    if (Status tables = check_tables_fit(*sheet.data, options); !tables) return tables;
    uint64_t columns = sheet.data->column_count();
    if (columns > grid::kColumns)
        return refusal("Sheet '" + sheet_name + "' has " + std::to_string(columns) +
                       " columns; a worksheet holds at most 16384")
            .with_limit("16384 columns");
    // A sheet with no columns writes no rows, so it needs no row count.
    if (columns == 0) return ok_status();
    const uint64_t data_rows = sheet.data->row_count();
    // Header, data, inserted table header rows and the cells formulas and hyperlinks add;
    // too many data rows are counted here, before the layout, whose sums they would wrap.
    uint64_t rows = 0;
    // Within the grid, the layout's sums cannot wrap, and its last row is the number of rows
    // needed.
    if (data_rows <= grid::kRows) {
        rows = xml::layout_sheet(data_rows, columns, options).last_row;
    } else if (__builtin_add_overflow(
                   data_rows, xml::first_sheet_row(options) - (options.write_header_row ? 0 : 1),
                   &rows)) {
        rows = std::numeric_limits<uint64_t>::max();
    }
    if (rows > grid::kRows)
        return refusal("Sheet '" + sheet_name + "' needs " + std::to_string(rows) +
                       " rows; a worksheet holds at most 1048576")
            .with_limit("1048576 rows");
    return ok_status();
}

}  // namespace

Status check_sheet_options(const Sheet& sheet, SheetNameSet& table_names) {
    // Each option's own entries first, so that a cell beyond the grid is named as such
    // rather than as a sheet that needs too many rows, and the sheet's layout is computed
    // from numbers within the grid only; the tables' names come last, once their columns are
    // known to be columns of the data.
    if (Status cells = check_cells(sheet.options); !cells) return cells;
    if (Status blocks = check_blocks(sheet); !blocks) return blocks;
    if (Status sizes = check_sizes(sheet.options); !sizes) return sizes;
    if (Status texts = check_option_texts(sheet); !texts) return texts;
    if (Status colors = check_colors(sheet.options); !colors) return colors;
    if (Status formats = check_number_formats(sheet.options); !formats) return formats;
    if (Status fits = check_sheet_fits(sheet); !fits) return fits;
    // Tables come last, with the workbook's name set, so names are registered only once every
    // other check has passed.
    return check_tables(sheet, &table_names);
}

// Reruns only the checks that depend on the data's rows and blocks, and passes null so that table
// names are neither checked nor registered again.
Status check_sheet_rows(const Sheet& sheet) {
    if (Status blocks = check_blocks(sheet); !blocks) return blocks;
    if (Status fits = check_sheet_fits(sheet); !fits) return fits;
    return check_tables(sheet, nullptr);
}

}  // namespace brisk::package
