#pragma once
// One `conditional_formats` entry from Python.
#include <Python.h>

#include "model/conditional_format.hpp"

namespace brisk::python {

enum class EntryOutcome {
    Parsed,    // `out` holds the rule
    Rejected,  // a value of the wrong type or an unknown rule type: the entry is dropped
    Failed,    // a required key is missing (KeyError) or Python failed: the call ends
};

// Reads the range, rule_type, priority, the kind's own keys and the style, in that order,
// stopping at the first key that rejects the entry.
EntryOutcome parse_conditional_format(PyObject* dict, ConditionalFormatRule& out);

}  // namespace brisk::python
