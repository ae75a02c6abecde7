#pragma once
// One element of the `data_validations` option, read into a DataValidationRule with the GIL
// held.
#include <Python.h>

#include <optional>

#include "model/data_validation.hpp"

namespace brisk::python {

// Reads the validation dict `dict` (a dict or subclass). A dict with an unknown "type" or a
// value of the wrong type leaves `out` empty and no exception set: the caller drops it
// silently. A dict that lacks a key required for its type returns false with KeyError
// "Missing 'KEY' key" set: the whole call ends.
bool parse_data_validation(PyObject* dict, std::optional<DataValidationRule>& out);

}  // namespace brisk::python
