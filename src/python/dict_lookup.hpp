#pragma once
// Reading the keys of an option dict: lookups that tell "absent" from "failed", the
// KeyError of a missing required key, and which failures count as a value of the wrong type.
#include <Python.h>

#include "python/py_ref.hpp"

namespace brisk::python {

// Looks `key` up in `dict`. Returns false with an exception set when the lookup itself
// fails; otherwise true, with `value` holding the value or null when the key is absent.
bool lookup_key(PyObject* dict, const char* key, PyRef& value);

// KeyError "Missing 'KEY' key".
void raise_missing_key(const char* key);

// Whether the pending exception comes from converting a value of the wrong type or range
// (TypeError, ValueError, OverflowError). Parsers ignore such values or drop the entry;
// anything else (MemoryError, an interrupt) ends the call.
bool conversion_failed();

}  // namespace brisk::python
