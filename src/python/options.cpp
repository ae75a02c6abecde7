#include "python/options.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/parse_cell_style.hpp"
#include "python/parse_chart.hpp"
#include "python/parse_conditional_format.hpp"
#include "python/parse_data_validation.hpp"
#include "python/parse_image.hpp"
#include "python/parse_table.hpp"
#include "xml/number_format.hpp"

namespace brisk::python {

namespace {

// Positions in kSheetOptionNames.
enum Option : size_t {
    SheetName, AutoFilter, FreezeRows, FreezeCols, AutoWidth, StyledHeaders, WriteHeaderRow,
    ColumnWidths, ColumnFormats, MergeCells, DataValidations, Hyperlinks, RowHeights, CellStyles,
    Formulas, ConditionalFormats, Tables, Charts, Images, GridlinesVisible, ZoomScale, TabColor,
    DefaultRowHeight, HiddenColumns, HiddenRows, RightToLeft, DataStartRow, HeaderContent,
    TimestampZoneOption
};

// ---- Option dicts -------------------------------------------------------------------------
// Each kind's records come from that kind's parser, called once per dict in list order; a
// dict the parser rejects is dropped, and a parser fails the call only for a missing
// required key.

// Runs `parse` (a parser of the form parse_table) over `dicts`, keeping what it accepts.
template <class Record, class Parse>
bool parse_dicts(const std::vector<PyRef>& dicts, Parse parse, std::vector<Record>& out) {
    for (const auto& dict : dicts) {
        std::optional<Record> record;
        if (!parse(dict.get(), record)) return false;
        if (record) out.push_back(std::move(*record));
    }
    return true;
}

bool read_data_validations(const std::vector<PyRef>& dicts, std::vector<DataValidationRule>& out) {
    return parse_dicts(dicts, parse_data_validation, out);
}
// A cell style of the wrong type is not dropped: it raises and ends the call.
bool read_cell_styles(const std::vector<PyRef>& dicts, std::vector<CellStyle>& out) {
    for (const auto& dict : dicts) {
        std::optional<CellStyle> style = parse_cell_style(dict.get());
        if (!style) return false;
        out.push_back(std::move(*style));
    }
    return true;
}
bool read_conditional_formats(const std::vector<PyRef>& dicts,
                              std::vector<ConditionalFormatRule>& out) {
    return parse_dicts(dicts, parse_conditional_format, out);
}
bool read_tables(const std::vector<PyRef>& dicts, std::vector<TableOptions>& out) {
    return parse_dicts(dicts, parse_table, out);
}
bool read_charts(const std::vector<PyRef>& dicts, std::vector<ChartOptions>& out) {
    return parse_dicts(dicts, parse_chart, out);
}
bool read_images(const std::vector<PyRef>& dicts, std::vector<ImageOptions>& out) {
    return parse_dicts(dicts, parse_image, out);
}

// ---- Entry shapes, shared by the keyword and sheet-dict paths --------------------------

bool convert_merge_range(PyObject* item, MergeRange& out) {
    return check_tuple(item, 4) && convert_count(PyTuple_GET_ITEM(item, 0), out.first_row) &&
           convert_count(PyTuple_GET_ITEM(item, 1), out.first_col) &&
           convert_count(PyTuple_GET_ITEM(item, 2), out.last_row) &&
           convert_count(PyTuple_GET_ITEM(item, 3), out.last_col);
}

bool convert_optional_text(PyObject* value, std::optional<std::string>& out) {
    if (value == Py_None) {
        out.reset();
        return true;
    }
    std::string text;
    if (!convert_text(value, text)) return false;
    out = std::move(text);
    return true;
}

bool convert_hyperlink(PyObject* item, HyperlinkEntry& out) {
    return check_tuple(item, 4) && convert_count(PyTuple_GET_ITEM(item, 0), out.row) &&
           convert_count(PyTuple_GET_ITEM(item, 1), out.col) &&
           convert_text(PyTuple_GET_ITEM(item, 2), out.target) &&
           convert_optional_text(PyTuple_GET_ITEM(item, 3), out.display);
}

bool convert_formula(PyObject* item, FormulaEntry& out) {
    return check_tuple(item, 4) && convert_count(PyTuple_GET_ITEM(item, 0), out.row) &&
           convert_count(PyTuple_GET_ITEM(item, 1), out.col) &&
           convert_text(PyTuple_GET_ITEM(item, 2), out.formula) &&
           convert_optional_text(PyTuple_GET_ITEM(item, 3), out.cached_value);
}

bool convert_header_content(PyObject* item, HeaderContentEntry& out) {
    return check_tuple(item, 3) && convert_count(PyTuple_GET_ITEM(item, 0), out.row) &&
           convert_count(PyTuple_GET_ITEM(item, 1), out.col) &&
           convert_text(PyTuple_GET_ITEM(item, 2), out.text);
}

// A sequence (keyword path) whose items all convert; the first failure ends the call.
template <class Entry, class Convert>
bool convert_entries(PyObject* value, Convert convert, std::vector<Entry>& out) {
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        Entry entry;
        if (!convert(PyList_GET_ITEM(items.get(), i), entry)) return false;
        out.push_back(std::move(entry));
    }
    return true;
}

// The items of a `list` option (sheet-dict path), copied so that Python code run while an
// item converts cannot change what is walked; null with TypeError for anything else.
PyRef copy_of_list(PyObject* value) {
    if (!PyList_Check(value)) {
        raise_not_instance(value, "list");
        return PyRef();
    }
    return PyRef::steal(PySequence_List(value));
}

// A list (sheet-dict path) whose items that do not convert are skipped.
template <class Entry, class Convert>
bool read_list_entries(PyObject* value, Convert convert, std::vector<Entry>& out) {
    PyRef items = copy_of_list(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        Entry entry;
        if (convert(PyList_GET_ITEM(items.get(), i), entry)) {
            out.push_back(std::move(entry));
        } else if (!clear_value_error()) {
            return false;
        }
    }
    return true;
}

// A list (sheet-dict path) of which only the dicts are kept.
bool read_list_dicts(PyObject* value, std::vector<PyRef>& out) {
    PyRef items = copy_of_list(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(items.get(), i);
        if (PyDict_Check(item)) out.push_back(PyRef::borrow(item));
    }
    return true;
}

// Adds the items of a private list of indexes to `out`.
bool add_indexes(PyObject* items, std::unordered_set<uint64_t>& out) {
    Py_ssize_t count = PyList_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < count; ++i) {
        uint64_t index = 0;
        if (!convert_count(PyList_GET_ITEM(items, i), index)) return false;
        out.insert(index);
    }
    return true;
}

// A sequence of indexes (keyword path).
bool convert_index_set(PyObject* value, std::unordered_set<uint64_t>& out) {
    PyRef items = convert_sequence(value);
    return items && add_indexes(items.get(), out);
}

// A set or frozenset of indexes (sheet-dict path); anything else is a TypeError.
bool convert_set_of_indexes(PyObject* value, std::unordered_set<uint64_t>& out) {
    if (!PyAnySet_Check(value)) {
        raise_not_instance(value, "set");
        return false;
    }
    PyRef items = PyRef::steal(PySequence_List(value));
    return items && add_indexes(items.get(), out);
}

bool convert_row_heights(PyObject* value, std::unordered_map<uint64_t, double>& out) {
    if (!check_dict(value)) return false;
    PyRef items = dict_items(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        uint64_t row = 0;
        double height = 0.0;
        if (!convert_count(PyTuple_GET_ITEM(pair, 0), row) ||
            !convert_real(PyTuple_GET_ITEM(pair, 1), height)) {
            return false;
        }
        out[row] = height;
    }
    return true;
}

bool convert_format_texts(PyObject* value,
                          std::vector<std::pair<std::string, std::string>>& out) {
    if (!check_dict(value)) return false;
    PyRef items = dict_items(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        std::string name, text;
        if (!convert_text(PyTuple_GET_ITEM(pair, 0), name) ||
            !convert_text(PyTuple_GET_ITEM(pair, 1), text)) {
            return false;
        }
        out.emplace_back(std::move(name), std::move(text));
    }
    return true;
}

std::map<std::string, NumberFormat> parse_formats(
    const std::vector<std::pair<std::string, std::string>>& texts) {
    std::map<std::string, NumberFormat> formats;
    for (const auto& [name, text] : texts) {
        if (auto format = xml::parse_number_format(text)) formats.insert_or_assign(name, *format);
    }
    return formats;
}

// Column width values by name; `skip_other_keys` drops entries whose key is not a str,
// otherwise such a key is a TypeError.
bool collect_width_values(PyObject* dict, bool skip_other_keys,
                          std::vector<std::pair<std::string, PyRef>>& out) {
    PyRef items = dict_items(dict);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        PyObject* key = PyTuple_GET_ITEM(pair, 0);
        if (skip_other_keys && !PyUnicode_Check(key)) continue;
        std::string name;
        if (!convert_text(key, name)) return false;
        out.emplace_back(std::move(name), PyRef::borrow(PyTuple_GET_ITEM(pair, 1)));
    }
    return true;
}

bool parse_widths(const std::vector<std::pair<std::string, PyRef>>& values,
                  std::map<std::string, ColumnWidth>& out) {
    for (const auto& [name, value] : values) {
        std::optional<ColumnWidth> width;
        if (!parse_column_width(value.get(), width)) return false;
        if (width) out.insert_or_assign(name, *width);
    }
    return true;
}

bool read_option_dicts(const OptionDicts& dicts, SheetOptions& out) {
    return read_data_validations(dicts.data_validations, out.data_validations) &&
           read_cell_styles(dicts.cell_styles, out.cell_styles) &&
           read_conditional_formats(dicts.conditional_formats, out.conditional_formats) &&
           read_tables(dicts.tables, out.tables) && read_charts(dicts.charts, out.charts) &&
           read_images(dicts.images, out.images);
}

// ---- Keyword path ------------------------------------------------------------------------

// Converts one given option; a TypeError names it. An option not given keeps its default.
template <class Convert>
bool convert_option(PyObject* const* values, Option option, Convert convert) {
    PyObject* value = values[option];
    if (!value) return true;
    return convert_argument(kSheetOptionNames[option], [&] { return convert(value); });
}

// As convert_option, for the options whose default is None: None leaves them absent.
template <class Convert>
bool convert_optional_option(PyObject* const* values, Option option, Convert convert) {
    PyObject* value = values[option];
    if (!value || value == Py_None) return true;
    return convert_argument(kSheetOptionNames[option], [&] { return convert(value); });
}

// ---- Sheet-dict paths --------------------------------------------------------------------

// A list (sheet-dict path) of which only the dicts go to `parse` (one of read_tables...).
template <class Record, class Parse>
auto dicts_parsed_by(Parse parse) {
    return [parse](PyObject* value, std::vector<Record>& out) {
        std::vector<PyRef> dicts;
        return read_list_dicts(value, dicts) && parse(dicts, out);
    };
}

template <class Entry, class Convert>
auto entries_by(Convert convert) {
    return [convert](PyObject* value, std::vector<Entry>& out) {
        return read_list_entries(value, convert, out);
    };
}

// A dict of widths whose entries with a key other than a str are skipped.
bool convert_sheet_widths(PyObject* value, std::map<std::string, ColumnWidth>& out) {
    std::vector<std::pair<std::string, PyRef>> values;
    return check_dict(value) && collect_width_values(value, true, values) &&
           parse_widths(values, out);
}

bool convert_formats(PyObject* value, std::map<std::string, NumberFormat>& out) {
    std::vector<std::pair<std::string, std::string>> texts;
    if (!convert_format_texts(value, texts)) return false;
    out = parse_formats(texts);
    return true;
}

// "utc" or "column"; any other text is a ValueError, since guessing a clock would move every
// timestamp of the sheet.
bool convert_timestamp_zone(PyObject* value, TimestampZone& out) {
    std::string text;
    if (!convert_text(value, text)) return false;
    if (text == "utc") {
        out = TimestampZone::Utc;
    } else if (text == "column") {
        out = TimestampZone::Column;
    } else {
        PyErr_Format(PyExc_ValueError, "timestamp_zone must be 'utc' or 'column', not '%.100s'",
                     text.c_str());
        return false;
    }
    return true;
}

// Width text as a number of `kind`, or `fallback` when the text is not a number. False only
// when the call must end.
bool width_from_text(std::string_view text, ColumnWidth::Kind kind, double fallback,
                     std::optional<ColumnWidth>& out) {
    // NUL-terminated for the interpreter; a NUL inside the text stops it short of the end.
    std::string copy(text);
    char* end = nullptr;
    double number = PyOS_string_to_double(copy.c_str(), &end, nullptr);
    if (number == -1.0 && PyErr_Occurred()) {
        if (!clear_value_error()) return false;
        number = fallback;
    } else if (end != copy.c_str() + copy.size()) {
        number = fallback;
    }
    out = ColumnWidth{kind, number};
    return true;
}

}  // namespace

bool convert_keyword_arguments(PyObject* const* values, KeywordArguments& out) {
    SheetOptions& options = out.options;
    auto flag = [](bool& field) { return [&field](PyObject* v) { return convert_flag(v, field); }; };
    auto count = [](uint64_t& field) {
        return [&field](PyObject* v) { return convert_count(v, field); };
    };
    auto dicts = [](std::vector<PyRef>& field) {
        return [&field](PyObject* v) { return convert_dict_sequence(v, field); };
    };
    // An option whose default is None: a given value fills the optional field.
    auto into_optional = [](auto convert, auto& field) {
        return [convert, &field](PyObject* v) {
            typename std::remove_reference_t<decltype(field)>::value_type value{};
            if (!convert(v, value)) return false;
            field = std::move(value);
            return true;
        };
    };
    return convert_optional_option(values, SheetName, into_optional(convert_text, out.sheet_name)) &&
           convert_option(values, AutoFilter, flag(options.auto_filter)) &&
           convert_option(values, FreezeRows, count(options.freeze_rows)) &&
           convert_option(values, FreezeCols, count(options.freeze_cols)) &&
           convert_option(values, AutoWidth, flag(options.auto_width)) &&
           convert_option(values, StyledHeaders, flag(options.styled_headers)) &&
           convert_option(values, WriteHeaderRow, flag(options.write_header_row)) &&
           convert_optional_option(values, ColumnWidths,
                                   [&](PyObject* v) {
                                       if (!check_dict(v)) return false;
                                       out.column_widths.emplace();
                                       return collect_width_values(v, false, *out.column_widths);
                                   }) &&
           convert_optional_option(values, ColumnFormats,
                                   [&](PyObject* v) {
                                       out.column_formats.emplace();
                                       return convert_format_texts(v, *out.column_formats);
                                   }) &&
           convert_optional_option(values, MergeCells,
                                   [&](PyObject* v) {
                                       return convert_entries(v, convert_merge_range,
                                                              options.merge_cells);
                                   }) &&
           convert_optional_option(values, DataValidations, dicts(out.dicts.data_validations)) &&
           convert_optional_option(values, Hyperlinks,
                                   [&](PyObject* v) {
                                       return convert_entries(v, convert_hyperlink,
                                                              options.hyperlinks);
                                   }) &&
           convert_optional_option(values, RowHeights,
                                   [&](PyObject* v) {
                                       options.row_heights.emplace();
                                       return convert_row_heights(v, *options.row_heights);
                                   }) &&
           convert_optional_option(values, CellStyles, dicts(out.dicts.cell_styles)) &&
           convert_optional_option(values, Formulas,
                                   [&](PyObject* v) {
                                       return convert_entries(v, convert_formula,
                                                              options.formulas);
                                   }) &&
           convert_optional_option(values, ConditionalFormats,
                                   dicts(out.dicts.conditional_formats)) &&
           convert_optional_option(values, Tables, dicts(out.dicts.tables)) &&
           convert_optional_option(values, Charts, dicts(out.dicts.charts)) &&
           convert_optional_option(values, Images, dicts(out.dicts.images)) &&
           convert_option(values, GridlinesVisible, flag(options.gridlines_visible)) &&
           convert_optional_option(values, ZoomScale,
                                   into_optional(convert_integer<uint16_t>, options.zoom_scale)) &&
           convert_optional_option(values, TabColor,
                                   into_optional(convert_text, options.tab_color)) &&
           convert_optional_option(values, DefaultRowHeight,
                                   into_optional(convert_real, options.default_row_height)) &&
           convert_optional_option(values, HiddenColumns,
                                   [&](PyObject* v) {
                                       return convert_index_set(v, options.hidden_columns);
                                   }) &&
           convert_optional_option(values, HiddenRows,
                                   [&](PyObject* v) {
                                       return convert_index_set(v, options.hidden_rows);
                                   }) &&
           convert_option(values, RightToLeft, flag(options.right_to_left)) &&
           convert_option(values, DataStartRow, count(options.data_start_row)) &&
           convert_optional_option(values, HeaderContent, [&](PyObject* v) {
               return convert_entries(v, convert_header_content, options.header_content);
           }) &&
           convert_option(values, TimestampZoneOption, [&](PyObject* v) {
               return convert_timestamp_zone(v, options.timestamp_zone);
           });
}

bool read_keyword_options(KeywordArguments arguments, SheetOptions& out) {
    out = std::move(arguments.options);
    if (arguments.column_widths &&
        !parse_widths(*arguments.column_widths, out.column_widths.emplace())) {
        return false;
    }
    if (arguments.column_formats) out.column_formats = parse_formats(*arguments.column_formats);
    return read_option_dicts(arguments.dicts, out);
}

bool read_sheet_dict_options(PyObject* sheet, SheetOptions& out) {
    out = SheetOptions{};
    OptionReader reader(sheet);
    return reader.lenient("auto_filter", convert_flag, out.auto_filter) &&
           reader.lenient("freeze_rows", convert_count, out.freeze_rows) &&
           reader.lenient("freeze_cols", convert_count, out.freeze_cols) &&
           reader.lenient("auto_width", convert_flag, out.auto_width) &&
           reader.lenient("styled_headers", convert_flag, out.styled_headers) &&
           reader.lenient("write_header_row", convert_flag, out.write_header_row) &&
           reader.strict("column_widths", convert_sheet_widths, out.column_widths) &&
           reader.strict("column_formats", convert_formats, out.column_formats) &&
           reader.strict("merge_cells", entries_by<MergeRange>(convert_merge_range),
                         out.merge_cells) &&
           reader.strict("data_validations",
                         dicts_parsed_by<DataValidationRule>(read_data_validations),
                         out.data_validations) &&
           reader.strict("hyperlinks", entries_by<HyperlinkEntry>(convert_hyperlink),
                         out.hyperlinks) &&
           reader.strict("row_heights", convert_row_heights, out.row_heights) &&
           reader.strict("cell_styles", dicts_parsed_by<CellStyle>(read_cell_styles),
                         out.cell_styles) &&
           reader.strict("formulas", entries_by<FormulaEntry>(convert_formula), out.formulas) &&
           reader.strict("conditional_formats",
                         dicts_parsed_by<ConditionalFormatRule>(read_conditional_formats),
                         out.conditional_formats) &&
           reader.strict("tables", dicts_parsed_by<TableOptions>(read_tables), out.tables) &&
           reader.strict("charts", dicts_parsed_by<ChartOptions>(read_charts), out.charts) &&
           reader.strict("images", dicts_parsed_by<ImageOptions>(read_images), out.images) &&
           reader.lenient("gridlines_visible", convert_flag, out.gridlines_visible) &&
           reader.lenient("zoom_scale", convert_integer<uint16_t>, out.zoom_scale) &&
           reader.lenient("tab_color", convert_text, out.tab_color) &&
           reader.lenient("default_row_height", convert_real, out.default_row_height) &&
           reader.lenient("hidden_columns", convert_set_of_indexes, out.hidden_columns) &&
           reader.lenient("hidden_rows", convert_set_of_indexes, out.hidden_rows) &&
           reader.lenient("right_to_left", convert_flag, out.right_to_left) &&
           reader.lenient("data_start_row", convert_count, out.data_start_row) &&
           reader.strict("timestamp_zone", convert_timestamp_zone, out.timestamp_zone);
}

bool parse_column_width(PyObject* value, std::optional<ColumnWidth>& out) {
    using Kind = ColumnWidth::Kind;
    out.reset();
    if (PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(value, &size);
        if (!bytes) return clear_value_error();
        std::string_view text(bytes, static_cast<size_t>(size));
        // Only the ASCII letters A, U, T and O lower-case to the letters of "auto", so an
        // ASCII comparison matches exactly what full Unicode lower-casing would.
        if (text.size() == 4 && PyOS_strnicmp(text.data(), "auto", 4) == 0) {
            out = ColumnWidth{Kind::Automatic, 0.0};
            return true;
        }
        if (!text.ends_with("px")) return width_from_text(text, Kind::Characters, 8.43, out);
        while (text.ends_with("px")) text.remove_suffix(2);
        return width_from_text(text, Kind::Pixels, 50.0, out);
    }
    if (PyFloat_Check(value)) {
        out = ColumnWidth{Kind::Characters, PyFloat_AS_DOUBLE(value)};
        return true;
    }
    double number = PyFloat_AsDouble(value);
    if (number == -1.0 && PyErr_Occurred()) {
        if (!clear_value_error()) return false;
        long long integer = PyLong_AsLongLong(value);
        if (integer == -1 && PyErr_Occurred()) return clear_value_error();
        number = static_cast<double>(integer);
    }
    out = ColumnWidth{Kind::Characters, number};
    return true;
}

}  // namespace brisk::python
