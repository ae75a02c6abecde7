#pragma once
// Where a workbook goes, as the `filename` argument says, and the OSError that names what
// went wrong with it. Every function needs the GIL.
#include <Python.h>

#include <optional>
#include <string>

#include "model/write_error.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

// A path, encoded for the file system, or a writable binary file object; neither for bytes.
struct OutputTarget {
    std::optional<std::string> path;
    PyRef file;
};

// A str or os.PathLike is a path, encoded as the interpreter's own open encodes it; an object
// with a `write` method is a file object. Anything else is the TypeError of a str argument;
// a path with a NUL in it is a ValueError.
bool convert_output_target(PyObject* value, OutputTarget& out);

// Hands the workbook's bytes to the file object's `write` in one call, and what a call leaves
// over to further calls. `write` must return the count it took: None (it would block), no int
// or a count of nothing or of more than offered fails with an exception naming the object.
bool write_to_file_object(PyObject* file, PyObject* bytes);

// For an I/O failure of a system call: the OSError subclass of its errno (FileNotFoundError,
// PermissionError, ...) with errno, strerror and the path as filename, whose text is
// "IO error: " then the system's text and the path, as OSError itself says after its
// "[Errno N] ". The class is a subclass of that built-in one, so that its text can keep the
// start every write error has.
void raise_system_error(const WriteError& error);

}  // namespace brisk::python
