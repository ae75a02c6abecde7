#pragma once
// One element of the `charts` option, read into a ChartOptions with the GIL held.
#include <Python.h>

#include <optional>

#include "model/chart_options.hpp"

namespace brisk::python {

// Reads the chart dict `dict` (a dict or subclass). A dict that cannot describe a chart
// leaves `out` empty and no exception set: the caller drops it silently. A dict that lacks a
// required key returns false with KeyError "Missing 'KEY' key" set, and so does an
// interrupt or running out of memory with its own exception: the whole call ends.
bool parse_chart(PyObject* dict, std::optional<ChartOptions>& out);

}  // namespace brisk::python
