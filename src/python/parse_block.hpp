#pragma once
// One dict of the `blocks` option: Arrow data and the cell its top-left corner takes.
#include <Python.h>

#include <optional>

#include "model/sheet_options.hpp"

namespace brisk::python {

// Reads "data" (imported at once), "row" and "col" (required), "write_header_row",
// "column_formats" and "header_style" (the formatting keys of a cell style). False with the
// exception pending when the dict cannot be read: a missing key, a value of the wrong type, Arrow
// data that does not import.
bool parse_block(PyObject* dict, std::optional<DataBlock>& out);

}  // namespace brisk::python
