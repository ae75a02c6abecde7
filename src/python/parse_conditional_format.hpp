#pragma once
// One element of the `conditional_formats` option, read into a ConditionalFormatRule with
// the GIL held.
#include <Python.h>

#include <optional>

#include "model/conditional_format.hpp"

namespace brisk::python {

// Reads the range, rule_type, priority, the kind's own keys and the style, in that order.
// An unknown rule type or a value of the wrong type (the style included) leaves `out` empty
// and no exception set: the caller drops the rule silently. A dict that lacks a required key
// returns false with KeyError "Missing 'KEY' key" set, and so does an interrupt or running
// out of memory with its own exception: the whole call ends.
bool parse_conditional_format(PyObject* dict, std::optional<ConditionalFormatRule>& out);

}  // namespace brisk::python
