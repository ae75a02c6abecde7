#pragma once
// The sheet dicts of write_sheets_arrow and write_sheets_arrow_to_bytes, read into plain
// sheets with the GIL held.
#include <Python.h>

#include <vector>

#include "package/sheet.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

enum class SheetDictForm {
    Full,     // write_sheets_arrow: "name" required, every sheet option read
    Reduced,  // write_sheets_arrow_to_bytes: "name" optional, a few options read
};

// Fails (with a Python exception set) at the first dict that cannot be read.
bool read_arrow_sheets(const std::vector<PyRef>& dicts, SheetDictForm form,
                       std::vector<package::Sheet>& out);

}  // namespace brisk::python
