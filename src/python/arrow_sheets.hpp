#pragma once
// The sheet dicts of write_sheets_arrow and write_sheets_arrow_to_bytes, read into plain
// sheets with the GIL held.
#include <Python.h>

#include <vector>

#include "package/sheet.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

// Both functions read every sheet option by the same rules; they differ in the name only.
enum class SheetNameRule {
    Required,    // write_sheets_arrow: "name" must be given
    ByPosition,  // write_sheets_arrow_to_bytes: without a text "name", "Sheet" and the position
};

// Fails (with a Python exception set) at the first dict that cannot be read.
bool read_arrow_sheets(const std::vector<PyRef>& dicts, SheetNameRule name_rule,
                       std::vector<package::Sheet>& out);

}  // namespace brisk::python
