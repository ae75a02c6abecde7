#include "package/sheet_checks.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "xml/cell_writer.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_range.hpp"
#include "xml/text.hpp"
#include "xml/unicode_alphabetic.hpp"
#include "xml/utf8.hpp"

namespace brisk::package {

namespace {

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



constexpr uint64_t kMaxColumn = kMaxSheetColumns - 1;
constexpr uint64_t kMinZoom = 10, kMaxZoom = 400;
constexpr double kMaxRowHeight = 409;  // points
constexpr double kMaxColumnWidth = 255;  // characters
constexpr double kPixelsPerCharacter = 7;  // as the column writer converts pixel widths
constexpr uint64_t kMaxHyperlinks = 65530;
constexpr uint64_t kMaxListCharacters = 255;
constexpr uint64_t kMaxTableNameCharacters = 255;
constexpr int64_t kMaxFloatPrecision = 15;  // the digits a double holds

// ---- How a failure is told -------------------------------------------------------------

// Entries are named lazily, by a callable, so that checking builds no text.
template <class T>
concept EntryName = std::is_invocable_r_v<std::string, T>;

std::string number_text(uint64_t value) { return std::to_string(value); }
std::string number_text(int64_t value) { return std::to_string(value); }

// The shortest text that reads back as the value ("409", "0.5", "nan").
std::string number_text(double value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string tuple_text(std::initializer_list<uint64_t> values) {
    std::string text = "(";
    for (uint64_t value : values) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(value);
    }
    return text + ")";
}

std::string cell_text(uint64_t row, uint64_t column) {
    return xml::column_letters(column) + number_text(row);
}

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
    std::string u(unit);
    return WriteError::validation(subject + " " + number_text(value) + u + " is outside " +
                                  number_text(low) + u + " to " + number_text(high) + u);
}

// ---- Cells and ranges ------------------------------------------------------------------

template <EntryName Name>
Status check_row(const Name& name, uint64_t row) {
    if (row >= 1 && row <= kMaxSheetRows) return ok_status();
    return outside(name() + ": row", row, uint64_t(1), kMaxSheetRows);
}

template <EntryName Name>
Status check_column(const Name& name, uint64_t column) {
    if (column <= kMaxColumn) return ok_status();
    return outside(name() + ": column", column, uint64_t(0), kMaxColumn);
}

template <EntryName Name>
Status check_cell(const Name& name, uint64_t row, uint64_t column) {
    if (Status valid = check_row(name, row); !valid) return valid;
    return check_column(name, column);
}

// Both corners inside the grid and the last not before the first.
template <EntryName Name>
Status check_range(const Name& name, uint64_t first_row, uint64_t first_col, uint64_t last_row,
                   uint64_t last_col) {
    if (Status first = check_cell(name, first_row, first_col); !first) return first;
    if (Status last = check_cell(name, last_row, last_col); !last) return last;
    if (last_row >= first_row && last_col >= first_col) return ok_status();
    return WriteError::validation(name() + " ends before it starts");
}

std::string merge_text(const MergeRange& range) {
    return tuple_text({range.first_row, range.first_col, range.last_row, range.last_col});
}

// Merged ranges in order and apart: a cell belongs to one merge at most. The ranges are
// swept by first row, each compared with those still open at that row.
Status check_merge_cells(const std::vector<MergeRange>& merges) {
    for (const MergeRange& range : merges) {
        auto name = [&] { return "merge_cells entry " + merge_text(range); };
        if (Status valid = check_range(name, range.first_row, range.first_col, range.last_row,
                                       range.last_col);
            !valid)
            return valid;
    }
    std::vector<size_t> order(merges.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return merges[a].first_row < merges[b].first_row; });
    std::vector<size_t> open;
    for (size_t index : order) {
        const MergeRange& range = merges[index];
        std::erase_if(open, [&](size_t other) { return merges[other].last_row < range.first_row; });
        for (size_t other : open) {
            const MergeRange& earlier = merges[other];
            if (earlier.last_col < range.first_col || range.last_col < earlier.first_col) continue;
            const auto [first, second] = std::minmax(index, other);
            return WriteError::validation("merge_cells entries " + merge_text(merges[first]) +
                                          " and " + merge_text(merges[second]) + " overlap");
        }
        open.push_back(index);
    }
    return ok_status();
}

// A cell holds one header-content text.
Status check_header_content_cells(const std::vector<HeaderContentEntry>& entries) {
    std::set<std::pair<uint64_t, uint64_t>> cells;
    for (const auto& entry : entries) {
        if (!cells.emplace(entry.row, entry.col).second)
            return WriteError::validation("header_content has two entries for cell " +
                                          cell_text(entry.row, entry.col));
    }
    return ok_status();
}

// Every option that names a cell, a row or a column.
Status check_cells(const SheetOptions& options) {
    if (options.freeze_rows > kMaxSheetRows - 1)
        return outside("freeze_rows", options.freeze_rows, uint64_t(0), kMaxSheetRows - 1);
    if (options.freeze_cols > kMaxColumn)
        return outside("freeze_cols", options.freeze_cols, uint64_t(0), kMaxColumn);
    if (Status merges = check_merge_cells(options.merge_cells); !merges) return merges;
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
            if (Status valid = check_range(name, rule.first_row, rule.first_col, rule.last_row,
                                           rule.last_col);
                !valid)
                return valid;
        }
        return ok_status();
    };
    for (Status valid : {check_cells_of("header_content", options.header_content),
                         check_cells_of("hyperlinks", options.hyperlinks),
                         check_cells_of("formulas", options.formulas),
                         check_cells_of("cell_styles", options.cell_styles),
                         check_ranges_of("conditional_formats", options.conditional_formats),
                         check_ranges_of("data_validations", options.data_validations)}) {
        if (!valid) return valid;
    }
    if (Status cells = check_header_content_cells(options.header_content); !cells) return cells;
    for (uint64_t row : options.hidden_rows) {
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

// ---- Sizes -----------------------------------------------------------------------------

// Within [low, high]; NaN is not.
bool within(double value, double low, double high) { return value >= low && value <= high; }

Status check_sizes(const SheetOptions& options) {
    if (options.zoom_scale && !within(*options.zoom_scale, kMinZoom, kMaxZoom))
        return outside("zoom_scale", uint64_t(*options.zoom_scale), kMinZoom, kMaxZoom);
    if (options.float_precision &&
        (*options.float_precision < 0 || *options.float_precision > kMaxFloatPrecision))
        return outside("float_precision", *options.float_precision, int64_t(0), kMaxFloatPrecision);
    if (options.default_row_height && !within(*options.default_row_height, 0, kMaxRowHeight))
        return outside("default_row_height", *options.default_row_height, 0.0, kMaxRowHeight);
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
            if (width.kind == ColumnWidth::Kind::Characters &&
                !within(width.value, 0, kMaxColumnWidth))
                return outside(subject(), width.value, 0.0, kMaxColumnWidth);
            const double max_pixels = kMaxColumnWidth * kPixelsPerCharacter;
            if (width.kind == ColumnWidth::Kind::Pixels && !within(width.value, 0, max_pixels))
                return outside(subject(), width.value, 0.0, max_pixels, "px");
        }
    }
    if (options.hyperlinks.size() > kMaxHyperlinks) {
        return WriteError::validation("hyperlinks holds " +
                                      number_text(uint64_t(options.hyperlinks.size())) +
                                      " entries; a sheet holds at most " +
                                      number_text(kMaxHyperlinks));
    }
    return ok_status();
}

// ---- Texts -----------------------------------------------------------------------------

WriteError too_long_text(const std::string& subject, uint64_t characters) {
    return WriteError::validation(subject + " holds " + number_text(characters) +
                                  " characters; a cell holds at most " +
                                  number_text(xml::kMaxCellCharacters));
}

// A cell's text within what a cell holds, counted as the applications count it. Texts of at
// most kMaxCellCharacters bytes cannot exceed it, so only longer ones are counted.
Status check_cell_text(uint64_t row, uint64_t column, std::string_view text) {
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
        std::string_view shown = link.display ? std::string_view(*link.display) : link.target;
        if (Status valid = check_cell_text(link.row, link.col, shown); !valid) return valid;
    }
    // A name shows in the header row, or, without one, in the table header rows.
    const uint64_t header_row = xml::first_sheet_row(options);
    for (size_t column = 0; column < sheet.data->column_count(); ++column) {
        std::string_view name = sheet.data->column_name(column);
        if (name.size() <= xml::kMaxCellCharacters) continue;
        const uint64_t characters = xml::utf16_length(name);
        if (characters <= xml::kMaxCellCharacters) continue;
        if (options.write_header_row)
            return too_long_text("Cell " + cell_text(header_row, column), characters);
        if (!options.tables.empty())
            return too_long_text("Column " + xml::column_letters(column) + "'s name", characters);
    }
    for (const auto& rule : options.data_validations) {
        const auto* list = std::get_if<ListValidation>(&rule.kind);
        if (!list) continue;
        auto name = [&] {
            return "data_validations entry " +
                   tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
        };
        uint64_t characters = list->items.empty() ? 0 : list->items.size() - 1;  // the commas
        for (const auto& item : list->items) {
            if (item.find(',') != std::string::npos)
                return WriteError::validation(name() + ": list item " + quoted(item) +
                                              " holds a comma, which separates the items");
            characters += xml::utf16_length(item);
        }
        if (characters > kMaxListCharacters) {
            return WriteError::validation(name() + ": the list holds " + number_text(characters) +
                                          " characters with its commas; a list holds at most " +
                                          number_text(kMaxListCharacters));
        }
    }
    return ok_status();
}

// ---- Colours ---------------------------------------------------------------------------

// RRGGBB or AARRGGBB in hexadecimal digits, after an optional "#".
bool is_color(std::string_view color) {
    if (!color.empty() && color.front() == '#') color.remove_prefix(1);
    return (color.size() == 6 || color.size() == 8) &&
           std::all_of(color.begin(), color.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

template <EntryName Name>
Status check_color(const Name& subject, const std::optional<std::string>& color) {
    if (!color || is_color(*color)) return ok_status();
    return WriteError::validation(subject() + " " + quoted(*color) +
                                  " is not a colour of 6 or 8 hexadecimal digits");
}

// The colours of a style: of the font, the fill and each border side.
template <EntryName Name>
Status check_style_colors(const Name& entry, const Style& style) {
    std::vector<std::pair<const char*, const std::optional<std::string>*>> colors;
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
            if (*side) colors.emplace_back(what, &(*side)->color);
        }
    }
    for (const auto& [what, color] : colors) {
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
    for (const auto& rule : options.conditional_formats) {
        auto entry = [&] {
            return "conditional_formats entry " +
                   tuple_text({rule.first_row, rule.first_col, rule.last_row, rule.last_col});
        };
        auto key = [&](const char* what) { return [&entry, what] { return entry() + ": " + what; }; };
        Status valid = ok_status();
        if (const auto* scale = std::get_if<ColorScaleCondition>(&rule.kind)) {
            for (Status check : {check_color(key("min_color"), scale->min_color),
                                 check_color(key("mid_color"), scale->mid_color),
                                 check_color(key("max_color"), scale->max_color)}) {
                if (!check) return check;
            }
        } else if (const auto* bar = std::get_if<DataBarCondition>(&rule.kind)) {
            valid = check_color(key("color"), bar->color);
        } else {
            valid = check_style_colors(entry, rule.style);
        }
        if (!valid) return valid;
    }
    for (size_t position = 0; position < options.charts.size(); ++position) {
        const ChartOptions& chart = options.charts[position];
        auto key = [position](const char* what) {
            return [position, what] { return "charts entry " + number_text(uint64_t(position)) + ": " + what; };
        };
        if (Status title = check_color(key("title_color"), chart.title_color); !title) return title;
        if (Status axis = check_color(key("axis_title_color"), chart.axis_title_color); !axis)
            return axis;
    }
    return ok_status();
}

// ---- Tables ----------------------------------------------------------------------------

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A1 (one to three letters, then digits only) or R1C1 ("R", "C", "RC", "R1C1" and the like)
// references read as cells, not names.
bool reads_as_cell_reference(std::string_view name) {
    size_t letters = 0;
    while (letters < name.size() && is_ascii_letter(char32_t(name[letters]))) ++letters;
    auto all_digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(char32_t(c)); });
    };
    if (letters >= 1 && letters <= 3 && letters < name.size() && all_digits(name.substr(letters)))
        return true;
    if (name.empty() || (name[0] | 0x20) != 'r') {
        return !name.empty() && (name[0] | 0x20) == 'c' && all_digits(name.substr(1));
    }
    const size_t c = name.find_first_of("Cc", 1);
    if (c == std::string_view::npos) return all_digits(name.substr(1));
    return all_digits(name.substr(1, c - 1)) && all_digits(name.substr(c + 1));
}

// Why a table name is refused, or nothing: a letter, an underscore or a backslash first;
// letters, digits, periods and underscores after; not a cell reference; at most 255
// characters.
std::optional<std::string_view> table_name_fault(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (xml::utf16_length(name) > kMaxTableNameCharacters)
        return "it is longer than 255 characters";
    bool first = true;
    for (size_t at = 0; at < name.size();) {
        const xml::CodePoint c = xml::decode_utf8(name.data() + at, name.size() - at);
        const char32_t value = c.length == 0 ? char32_t(0xFFFD) : c.value;
        at += c.length == 0 ? 1 : c.length;
        const bool letter = is_ascii_letter(value) || (value >= 0x80 && xml::is_alphabetic(value));
        if (first && !letter && value != '_' && value != '\\')
            return "it must start with a letter, an underscore or a backslash";
        if (!first && !letter && !is_ascii_digit(value) && value != '.' && value != '_')
            return "after the first character it may hold only letters, digits, periods and "
                   "underscores";
        first = false;
    }
    if (reads_as_cell_reference(name)) return "it reads as a cell reference";
    return std::nullopt;
}

Status check_table_name(std::string_view kind, const std::string& name) {
    if (auto fault = table_name_fault(name))
        return WriteError::validation(std::string(kind) + " " + quoted(name) +
                                      " is not valid: " + std::string(*fault));
    return ok_status();
}

// The names a table's header cells show: non-empty and different ignoring case.
Status check_table_columns(const xml::SheetColumns& data, const TableOptions& table) {
    SheetNameSet names;
    for (uint64_t column = table.start_col; column <= table.end_col; ++column) {
        std::string_view name = data.column_name(column);
        auto entry = [&] { return "tables entry " + quoted(table.name) + ": column " + xml::column_letters(column); };
        if (name.empty())
            return WriteError::validation(entry() + " has an empty name; a table's columns need names");
        if (!names.insert(name))
            return WriteError::validation(entry() + " is named " + quoted(name) +
                                          " like another of its columns; a table's column "
                                          "names differ ignoring case");
    }
    return ok_status();
}

Status check_tables(const Sheet& sheet, SheetNameSet& table_names) {
    const uint64_t rows = sheet.data->row_count();
    const uint64_t columns = sheet.data->column_count();
    for (const auto& requested : sheet.options.tables) {
        if (Status name = check_table_name("Table name", requested.name); !name) return name;
        if (Status name = check_table_name("Table display name", requested.display_name); !name)
            return name;
        if (!table_names.insert(requested.name))
            return WriteError::validation("Table name " + quoted(requested.name) + " is already used");
        SheetNameSet own{};
        own.insert(requested.name);
        if (own.insert(requested.display_name) && !table_names.insert(requested.display_name))
            return WriteError::validation("Table display name " + quoted(requested.display_name) +
                                          " is already used");
        const TableOptions table = xml::complete_table_range(requested, rows, columns);
        auto name = [&] { return "tables entry " + quoted(table.name); };
        if (Status range = check_range(name, table.start_row, table.start_col, table.end_row,
                                       table.end_col);
            !range)
            return range;
        if (Status header = check_table_columns(*sheet.data, table); !header) return header;
    }
    return ok_status();
}

// Fails when the sheet's rows or columns do not fit the grid, or a table's columns are not
// all columns of the data.
Status check_sheet_fits(const Sheet& sheet) {
    const std::string& sheet_name = sheet.name;
    const SheetOptions& options = sheet.options;
    if (Status tables = check_tables_fit(*sheet.data, options); !tables) return tables;
    uint64_t columns = sheet.data->column_count();
    if (columns > kMaxSheetColumns)
        return WriteError::validation("Sheet '" + sheet_name + "' has " + std::to_string(columns) +
                                      " columns; a worksheet holds at most 16384");
    if (columns == 0) return ok_status();
    // Header, data, inserted table header rows and the cells formulas and hyperlinks add.
    uint64_t rows = xml::layout_sheet(sheet.data->row_count(), columns, options).last_row;
    if (rows > kMaxSheetRows)
        return WriteError::validation("Sheet '" + sheet_name + "' needs " + std::to_string(rows) +
                                      " rows; a worksheet holds at most 1048576");
    return ok_status();
}

}  // namespace

Status check_sheet_options(const Sheet& sheet, SheetNameSet& table_names) {
    // Each option's own entries first, so that a cell beyond the grid is named as such
    // rather than as a sheet that needs too many rows; the tables' names come last, once
    // their columns are known to be columns of the data.
    for (Status valid : {check_cells(sheet.options), check_sizes(sheet.options),
                         check_option_texts(sheet), check_colors(sheet.options),
                         check_sheet_fits(sheet)}) {
        if (!valid) return valid;
    }
    return check_tables(sheet, table_names);
}

}  // namespace brisk::package
