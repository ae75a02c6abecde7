#pragma once
// Reading the sheets of write_sheet and write_sheets from Python: the columns dict, every value
// typed into a CellValue, with the GIL held. Every function returns false with a Python
// exception set when it fails.
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "model/list_sheet.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

// `columns` must be a dict (or subclass) of str keys to lists. The sheet is named
// `sheet_name`, or "Sheet1" without one.
bool read_list_columns(PyObject* columns, std::optional<std::string> sheet_name, ListSheet& out);

// The sheet dicts of write_sheets, in order: "columns" is required, "name" is used when it is
// a str and otherwise the sheet is named "Sheet" and its 1-based position.
bool read_list_sheets(const std::vector<PyRef>& sheet_dicts, std::vector<ListSheet>& out);

}  // namespace brisk::python
