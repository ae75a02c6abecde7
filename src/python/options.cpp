#include "python/options.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/parse_block.hpp"
#include "python/parse_cell_style.hpp"
#include "python/parse_chart.hpp"
#include "python/parse_conditional_format.hpp"
#include "python/parse_data_validation.hpp"
#include "python/parse_image.hpp"
#include "python/parse_table.hpp"
#include "xml/number_format.hpp"

namespace brisk::python {

namespace {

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
// A block is data: one that cannot be read raises rather than vanish from the sheet.
bool read_blocks(const std::vector<PyRef>& dicts, std::vector<DataBlock>& out) {
    for (const auto& dict : dicts) {
        std::optional<DataBlock> block;
        if (!parse_block(dict.get(), block)) return false;
        out.push_back(std::move(*block));
    }
    return true;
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

// "NAME item I", for strict messages.
std::string item_text(const char* option, Py_ssize_t index) {
    return std::string(option) + " item " + std::to_string(index);
}

// A list (sheet-dict path) of option `name` whose items that do not convert are skipped (in
// a strict call they raise).
template <class Entry, class Convert>
bool read_list_entries(PyObject* value, Convert convert, std::vector<Entry>& out,
                       const char* name) {
    PyRef items = copy_of_list(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        Entry entry;
        if (convert(PyList_GET_ITEM(items.get(), i), entry)) {
            out.push_back(std::move(entry));
        } else if (strict_call() && value_error_pending()) {
            return raise_strict(item_text(name, i));
        } else if (!clear_value_error()) {
            return false;
        }
    }
    return true;
}

// A list (sheet-dict path) of option `name` of which only the dicts are kept (in a strict
// call another item raises).
bool read_list_dicts(PyObject* value, std::vector<PyRef>& out, const char* name) {
    PyRef items = copy_of_list(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(items.get(), i);
        if (PyDict_Check(item)) {
            out.push_back(PyRef::borrow(item));
        } else if (strict_call()) {
            return raise_strict(item_text(name, i) + " is a '" + std::string(type_name(item)) +
                                "', not a dict");
        }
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

bool convert_format_texts(PyObject* value, std::vector<std::pair<std::string, std::string>>& out) {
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

// An empty text names no format: its entry is dropped (in a strict call it raises).
bool parse_formats(const std::vector<std::pair<std::string, std::string>>& texts,
                   std::map<std::string, NumberFormat>& formats,
                   const char* option = "column_formats") {
    for (const auto& [name, text] : texts) {
        if (auto format = xml::parse_number_format(text)) {
            formats.insert_or_assign(name, *format);
        } else if (strict_call()) {
            return raise_strict(std::string(option) + " entry '" + name + "' is empty");
        }
    }
    return true;
}

// Formats by kind of column; a key that names no kind is ignored (in a strict call it raises).
bool parse_dtype_formats(const std::vector<std::pair<std::string, std::string>>& texts,
                         std::map<ValueKind, NumberFormat>& out) {
    std::map<std::string, NumberFormat> by_name;
    if (!parse_formats(texts, by_name, "dtype_formats")) return false;
    for (const auto& [name, format] : by_name) {
        const auto known = std::find(kValueKindNames.begin(), kValueKindNames.end(), name);
        if (known != kValueKindNames.end()) {
            out.insert_or_assign(ValueKind(known - kValueKindNames.begin()), format);
        } else if (strict_call()) {
            return raise_strict("dtype_formats key '" + name + "' is not a kind of column " +
                                "brisk knows" + nearest_name_hint(name, kValueKindNames));
        }
    }
    return true;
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
        if (skip_other_keys && !PyUnicode_Check(key)) {
            if (strict_call()) return raise_strict("column_widths has a key that is not a str");
            continue;
        }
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
        if (width) {
            out.insert_or_assign(name, *width);
        } else if (strict_call()) {
            return raise_strict("column_widths entry '" + name + "' is not a width");
        }
    }
    return true;
}

bool read_option_dicts(const OptionDicts& dicts, SheetOptions& out) {
    return read_data_validations(dicts.data_validations, out.data_validations) &&
           read_cell_styles(dicts.cell_styles, out.cell_styles) &&
           read_conditional_formats(dicts.conditional_formats, out.conditional_formats) &&
           read_tables(dicts.tables, out.tables) && read_charts(dicts.charts, out.charts) &&
           read_images(dicts.images, out.images) && read_blocks(dicts.blocks, out.blocks);
}

}  // namespace

bool convert_formats(PyObject* value, std::map<std::string, NumberFormat>& out) {
    std::vector<std::pair<std::string, std::string>> texts;
    return convert_format_texts(value, texts) && parse_formats(texts, out);
}

namespace {

// ---- Sheet-dict paths --------------------------------------------------------------------

// A dict of widths whose entries with a key other than a str are skipped.
bool convert_sheet_widths(PyObject* value, std::map<std::string, ColumnWidth>& out) {
    std::vector<std::pair<std::string, PyRef>> values;
    return check_dict(value) && collect_width_values(value, true, values) &&
           parse_widths(values, out);
}

bool convert_dtype_formats(PyObject* value, std::map<ValueKind, NumberFormat>& out) {
    std::vector<std::pair<std::string, std::string>> texts;
    return convert_format_texts(value, texts) && parse_dtype_formats(texts, out);
}

// A dict of the keys of a cell style (anything else raises), as cell_styles entries read them.
bool convert_header_style(PyObject* value, Style& out) {
    if (!check_dict(value)) return false;
    std::optional<Style> style = parse_style_dict(value, {}, "header_style");
    if (!style) return false;
    out = std::move(*style);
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
    bool readable = true;
    if (number == -1.0 && PyErr_Occurred()) {
        if (!clear_value_error()) return false;
        readable = false;
    } else if (end != copy.c_str() + copy.size()) {
        readable = false;
    }
    if (!readable && strict_call())
        return raise_strict("column_widths value '" + copy + "' is not a width");
    out = ColumnWidth{kind, readable ? number : fallback};
    return true;
}

// ---- The readers of each option -----------------------------------------------------------
// Each option has a reader for its keyword argument (into KeywordArguments) and, unless it is
// a keyword only, one for its sheet-dict value (into SheetOptions). A reader assigns only what
// converted, so that a lenient sheet-dict key that fails leaves the default.

using KeywordReader = bool (*)(PyObject*, KeywordArguments&);
// The option's name comes along for the messages of strict calls.
using DictReader = bool (*)(PyObject*, SheetOptions&, const char* name);

// A plain value: `Convert` fills a value of the field's type, which replaces the field.
template <auto Field, auto Convert>
bool into_field(PyObject* value, SheetOptions& options, const char* = nullptr) {
    using FieldType = std::remove_reference_t<decltype(options.*Field)>;
    using Value = typename OptionalValue<FieldType>::type;
    Value converted{};
    if (!Convert(value, converted)) return false;
    options.*Field = std::move(converted);
    return true;
}

template <auto Field, auto Convert>
bool keyword_into_field(PyObject* value, KeywordArguments& arguments) {
    return into_field<Field, Convert>(value, arguments.options);
}

// A list option whose items all convert (keyword path): the first failure ends the call.
template <auto Field, auto ConvertItem>
bool keyword_entries(PyObject* value, KeywordArguments& arguments) {
    return convert_entries(value, ConvertItem, arguments.options.*Field);
}

// A list option (sheet-dict path) whose items that do not convert are skipped.
template <auto Field, auto ConvertItem>
bool dict_entries(PyObject* value, SheetOptions& options, const char* name) {
    return read_list_entries(value, ConvertItem, options.*Field, name);
}

// A list of option dicts (keyword path): held until the parsers read them after the data.
template <auto Dicts>
bool keyword_dicts(PyObject* value, KeywordArguments& arguments) {
    return convert_dict_sequence(value, arguments.dicts.*Dicts);
}

// A list of option dicts (sheet-dict path): the items that are dicts, parsed at once.
template <auto Field, auto Parse>
bool dict_dicts(PyObject* value, SheetOptions& options, const char* name) {
    std::vector<PyRef> dicts;
    return read_list_dicts(value, dicts, name) && Parse(dicts, options.*Field);
}

bool keyword_sheet_name(PyObject* value, KeywordArguments& arguments) {
    std::string name;
    if (!convert_text(value, name)) return false;
    arguments.sheet_name = std::move(name);
    return true;
}

bool keyword_column_widths(PyObject* value, KeywordArguments& arguments) {
    if (!check_dict(value)) return false;
    arguments.column_widths.emplace();
    return collect_width_values(value, false, *arguments.column_widths);
}

bool keyword_column_formats(PyObject* value, KeywordArguments& arguments) {
    arguments.column_formats.emplace();
    return convert_format_texts(value, *arguments.column_formats);
}

bool keyword_dtype_formats(PyObject* value, KeywordArguments& arguments) {
    arguments.dtype_formats.emplace();
    return convert_format_texts(value, *arguments.dtype_formats);
}

bool keyword_header_style(PyObject* value, KeywordArguments& arguments) {
    if (!check_dict(value)) return false;
    arguments.header_style = PyRef::borrow(value);
    return true;
}

bool keyword_row_heights(PyObject* value, KeywordArguments& arguments) {
    arguments.options.row_heights.emplace();
    return convert_row_heights(value, *arguments.options.row_heights);
}

// ---- The table ------------------------------------------------------------------------------

// How a sheet dict treats the key of an option.
enum class DictPolicy {
    Lenient,      // a value of the wrong type is ignored: the default stays
    Strict,       // a value of the wrong type ends the call with its exception
    KeywordOnly,  // not read from sheet dicts
};

struct SheetOption {
    SheetOptionDoc doc;
    DictPolicy dict_policy;
    KeywordReader from_keyword;
    DictReader from_dict;
};

using O = SheetOptions;
using D = OptionDicts;
constexpr DictPolicy kLenient = DictPolicy::Lenient;
constexpr DictPolicy kStrict = DictPolicy::Strict;

// Every sheet option, in parameter order (the sheet dicts read their keys in the same order).
// The signature text, the binding, both readers and the help text come from here.
constexpr std::array<SheetOption, kSheetOptionCount> kSheetOptions = {{
    {{"sheet_name", "None", "(str, optional): Sheet name. Defaults to \"Sheet1\"", false},
     DictPolicy::KeywordOnly,
     keyword_sheet_name,
     nullptr},
    {{"auto_filter", "False", "(bool): Enable autofilter on headers", true},
     kLenient,
     keyword_into_field<&O::auto_filter, convert_flag>,
     into_field<&O::auto_filter, convert_flag>},
    {{"freeze_rows", "0", "(int): Number of rows to freeze", true},
     kLenient,
     keyword_into_field<&O::freeze_rows, convert_count>,
     into_field<&O::freeze_rows, convert_count>},
    {{"freeze_cols", "0", "(int): Number of columns to freeze", true},
     kLenient,
     keyword_into_field<&O::freeze_cols, convert_count>,
     into_field<&O::freeze_cols, convert_count>},
    {{"auto_width", "False", "(bool): Auto-calculate column widths", true},
     kLenient,
     keyword_into_field<&O::auto_width, convert_flag>,
     into_field<&O::auto_width, convert_flag>},
    {{"styled_headers", "False", "(bool): Apply bold style to headers", true},
     kLenient,
     keyword_into_field<&O::styled_headers, convert_flag>,
     into_field<&O::styled_headers, convert_flag>},
    {{"write_header_row", "True", "(bool): Write header row with column names", true},
     kLenient,
     keyword_into_field<&O::write_header_row, convert_flag>,
     into_field<&O::write_header_row, convert_flag>},
    {{"column_widths", "None",
      "(dict[str, str|float], optional): Column widths - accepts:\n"
      "        - float/int: Excel character units (e.g., 15.5)\n"
      "        - \"150px\": Pixel width (converted to characters)\n"
      "        - \"auto\": Auto-calculate from data",
      true},
     kStrict,
     keyword_column_widths,
     into_field<&O::column_widths, convert_sheet_widths>},
    {{"column_formats", "None",
      "(dict[str, str], optional): Number formats: \"integer\", \"decimal2\", \"currency\", "
      "\"date\", \"percentage\", etc.",
      true},
     kStrict,
     keyword_column_formats,
     into_field<&O::column_formats, convert_formats>},
    {{"merge_cells", "None",
      "(list[tuple], optional): List of (start_row, start_col, end_row, end_col)", true},
     kStrict,
     keyword_entries<&O::merge_cells, convert_merge_range>,
     dict_entries<&O::merge_cells, convert_merge_range>},
    {{"data_validations", "None", "(list[dict], optional): Data validation rules", true},
     kStrict,
     keyword_dicts<&D::data_validations>,
     dict_dicts<&O::data_validations, read_data_validations>},
    {{"hyperlinks", "None", "(list[tuple], optional): List of (row, col, url, display_text)", true},
     kStrict,
     keyword_entries<&O::hyperlinks, convert_hyperlink>,
     dict_entries<&O::hyperlinks, convert_hyperlink>},
    {{"row_heights", "None", "(dict[int, float], optional): Custom row heights", true},
     kStrict,
     keyword_row_heights,
     into_field<&O::row_heights, convert_row_heights>},
    {{"cell_styles", "None",
      "(list[dict], optional): Custom cell styles with font, fill, border, alignment", true},
     kStrict,
     keyword_dicts<&D::cell_styles>,
     dict_dicts<&O::cell_styles, read_cell_styles>},
    {{"formulas", "None", "(list[tuple], optional): List of (row, col, formula, cached_value)",
      true},
     kStrict,
     keyword_entries<&O::formulas, convert_formula>,
     dict_entries<&O::formulas, convert_formula>},
    {{"conditional_formats", "None", "(list[dict], optional): Conditional formatting rules", true},
     kStrict,
     keyword_dicts<&D::conditional_formats>,
     dict_dicts<&O::conditional_formats, read_conditional_formats>},
    {{"tables", "None", "(list[dict], optional): Excel table definitions", true},
     kStrict,
     keyword_dicts<&D::tables>,
     dict_dicts<&O::tables, read_tables>},
    {{"charts", "None", "(list[dict], optional): Chart definitions", true},
     kStrict,
     keyword_dicts<&D::charts>,
     dict_dicts<&O::charts, read_charts>},
    {{"images", "None", "(list[dict], optional): Image definitions", true},
     kStrict,
     keyword_dicts<&D::images>,
     dict_dicts<&O::images, read_images>},
    {{"gridlines_visible", "True", "(bool): Show gridlines (default: True)", true},
     kLenient,
     keyword_into_field<&O::gridlines_visible, convert_flag>,
     into_field<&O::gridlines_visible, convert_flag>},
    {{"zoom_scale", "None", "(int, optional): Zoom level 10-400%", true},
     kLenient,
     keyword_into_field<&O::zoom_scale, convert_integer<uint16_t>>,
     into_field<&O::zoom_scale, convert_integer<uint16_t>>},
    {{"tab_color", "None", "(str, optional): Sheet tab color in RGB format (e.g., \"FFFF0000\")",
      true},
     kLenient,
     keyword_into_field<&O::tab_color, convert_color>,
     into_field<&O::tab_color, convert_color>},
    {{"default_row_height", "None", "(float, optional): Default row height for all rows", true},
     kLenient,
     keyword_into_field<&O::default_row_height, convert_real>,
     into_field<&O::default_row_height, convert_real>},
    {{"hidden_columns", "None",
      "(list[int], optional): Column indices to hide (a set in sheet dicts)", true},
     kLenient,
     keyword_into_field<&O::hidden_columns, convert_index_set>,
     into_field<&O::hidden_columns, convert_set_of_indexes>},
    {{"hidden_rows", "None", "(list[int], optional): Row indices to hide (a set in sheet dicts)",
      true},
     kLenient,
     keyword_into_field<&O::hidden_rows, convert_index_set>,
     into_field<&O::hidden_rows, convert_set_of_indexes>},
    {{"right_to_left", "False", "(bool): Enable right-to-left layout (default: False)", true},
     kLenient,
     keyword_into_field<&O::right_to_left, convert_flag>,
     into_field<&O::right_to_left, convert_flag>},
    {{"data_start_row", "0",
      "(int): Skip this many rows when calculating auto_width (for dummy rows)", true},
     kLenient,
     keyword_into_field<&O::data_start_row, convert_count>,
     into_field<&O::data_start_row, convert_count>},
    {{"header_content", "None",
      "(list[tuple], optional): List of (row, col, text) above the header", false},
     DictPolicy::KeywordOnly,
     keyword_entries<&O::header_content, convert_header_content>,
     nullptr},
    {{"timestamp_zone", "'utc'",
      "(str): \"utc\" shows timestamps with a time zone as UTC clock times; \"column\" as the "
      "wall-clock time of the column's zone",
      true},
     kStrict,
     keyword_into_field<&O::timestamp_zone, convert_timestamp_zone>,
     into_field<&O::timestamp_zone, convert_timestamp_zone>},
    {{"header_style", "None",
      "(dict, optional): Style of the header cells, with the keys of a cell_styles entry "
      "(font, fill, border, alignment, number_format); replaces styled_headers' bold",
      true},
     kStrict,
     keyword_header_style,
     into_field<&O::header_style, convert_header_style>},
    {{"dtype_formats", "None",
      "(dict[str, str], optional): Number formats by column type (\"integer\", \"float\", "
      "\"decimal\", \"date\", \"datetime\", \"time\", \"boolean\", \"text\") for the "
      "columns column_formats does not name",
      true},
     kStrict,
     keyword_dtype_formats,
     into_field<&O::dtype_formats, convert_dtype_formats>},
    {{"float_precision", "None",
      "(int, optional): Decimals (0 to 15) of float and decimal columns that no other option "
      "formats",
      true},
     kLenient,
     keyword_into_field<&O::float_precision, convert_integer<int64_t>>,
     into_field<&O::float_precision, convert_integer<int64_t>>},
    {{"blocks", "None",
      "(list[dict], optional): More Arrow data on the sheet: {\"data\", \"row\", \"col\", "
      "\"write_header_row\"?, \"column_formats\"?, \"header_style\"?} with the top-left cell at "
      "(row, col)",
      true},
     kStrict,
     keyword_dicts<&D::blocks>,
     dict_dicts<&O::blocks, read_blocks>},
}};

constexpr std::array<SheetOptionDoc, kSheetOptionCount> option_docs() {
    std::array<SheetOptionDoc, kSheetOptionCount> docs{};
    for (size_t i = 0; i < kSheetOptionCount; ++i) docs[i] = kSheetOptions[i].doc;
    return docs;
}

}  // namespace

const std::array<SheetOptionDoc, kSheetOptionCount> kSheetOptionDocs = option_docs();

bool convert_keyword_arguments(PyObject* const* values, KeywordArguments& out) {
    for (size_t i = 0; i < kSheetOptionCount; ++i) {
        const SheetOption& option = kSheetOptions[i];
        PyObject* value = values[i];
        // An option not given keeps its default; None means absent where it is the default.
        if (!value || (value == Py_None && option.doc.default_text == std::string_view("None")))
            continue;
        if (!convert_argument(option.doc.name, [&] { return option.from_keyword(value, out); }))
            return false;
    }
    return true;
}

bool read_keyword_options(KeywordArguments arguments, SheetOptions& out) {
    out = std::move(arguments.options);
    if (arguments.column_widths &&
        !parse_widths(*arguments.column_widths, out.column_widths.emplace())) {
        return false;
    }
    if (arguments.column_formats &&
        !parse_formats(*arguments.column_formats, out.column_formats.emplace())) {
        return false;
    }
    if (arguments.dtype_formats &&
        !parse_dtype_formats(*arguments.dtype_formats, out.dtype_formats))
        return false;
    if (arguments.header_style &&
        !convert_header_style(arguments.header_style.get(), out.header_style.emplace())) {
        return false;
    }
    return read_option_dicts(arguments.dicts, out);
}

bool read_sheet_dict_options(PyObject* sheet, SheetOptions& out) {
    out = SheetOptions{};
    OptionReader reader(sheet, "sheet dict");
    for (const SheetOption& option : kSheetOptions) {
        if (option.dict_policy == DictPolicy::KeywordOnly) continue;
        auto read = [&](PyObject* value, SheetOptions& options) {
            return option.from_dict(value, options, option.doc.name);
        };
        const bool read_on = option.dict_policy == DictPolicy::Lenient
                                 ? reader.lenient_in_place(option.doc.name, read, out)
                                 : reader.strict_in_place(option.doc.name, read, out);
        if (!read_on) return false;
    }
    return reader.end_of_keys({"data", "name"});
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
