#pragma once
// Sheet options from Python: the keyword arguments of the single-sheet functions and the
// sheet dicts of the multi-sheet functions, read into a SheetOptions with the GIL held.
#include <Python.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/sheet_options.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

// What the interpreter shows of one sheet option of the single-sheet functions.
struct SheetOptionDoc {
    const char* name;
    const char* default_text;  // as the signature writes it
    const char* help;          // the help text's line after the name
    bool in_sheet_dicts;       // also a key of the multi-sheet functions' sheet dicts
};

inline constexpr size_t kSheetOptionCount = 33;

// The sheet options in parameter order, from the one table (options.cpp) that also reads them.
extern const std::array<SheetOptionDoc, kSheetOptionCount> kSheetOptionDocs;

// The option dicts of a sheet, type-checked and held until their parsers read them.
struct OptionDicts {
    std::vector<PyRef> data_validations;
    std::vector<PyRef> cell_styles;
    std::vector<PyRef> conditional_formats;
    std::vector<PyRef> tables;
    std::vector<PyRef> charts;
    std::vector<PyRef> images;
    std::vector<PyRef> blocks;
};

// The keyword arguments after conversion. Plain values already sit in `options`; the values
// that are read only after the Arrow data (column widths, number formats, the header style,
// option dicts) wait here.
struct KeywordArguments {
    std::optional<std::string> sheet_name;
    SheetOptions options;
    std::optional<std::vector<std::pair<std::string, PyRef>>> column_widths;
    std::optional<std::vector<std::pair<std::string, std::string>>> column_formats;
    std::optional<std::vector<std::pair<std::string, std::string>>> dtype_formats;
    PyRef header_style;  // a dict, or empty when not given
    OptionDicts dicts;
};

// Converts the bound sheet options (`values` in the order of kSheetOptionDocs, null where
// not given); a TypeError names its argument.
bool convert_keyword_arguments(PyObject* const* values, KeywordArguments& out);

// Builds the record from converted keyword arguments. Fails only when an option dict's
// parser ends the call, or for running out of memory or an interrupt.
bool read_keyword_options(KeywordArguments arguments, SheetOptions& out);

// One sheet dict of write_sheets_arrow or write_sheets_arrow_to_bytes: every option but
// header_content.
bool read_sheet_dict_options(PyObject* sheet, SheetOptions& out);

// A `column_formats` dict: text keys and values, each value a named format or a format code;
// an empty one is dropped (in a strict call it raises).
bool convert_formats(PyObject* value, std::map<std::string, NumberFormat>& out);

// One `column_widths` value into `out`, left empty when the value cannot be read. Fails
// only for what must end the call (running out of memory, an interrupt).
bool parse_column_width(PyObject* value, std::optional<ColumnWidth>& out);

}  // namespace brisk::python
