#pragma once
// One element of the `tables` option, read into a TableOptions with the GIL held.
#include <Python.h>

#include <optional>

#include "model/table_options.hpp"

namespace brisk::python {

// Reads the table dict `dict` (a dict or subclass). A dict whose name, start row, start
// column or show flag has the wrong type leaves `out` empty and no exception set: the caller
// drops it silently. A dict without "name", "start_row" or "start_col" returns false with
// KeyError "Missing 'KEY' key" set: the whole call ends.
bool parse_table(PyObject* dict, std::optional<TableOptions>& out);

}  // namespace brisk::python
