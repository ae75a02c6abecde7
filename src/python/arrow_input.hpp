#pragma once
// Arrow data from Python objects through the Arrow PyCapsule interface.
#include <Python.h>

#include "arrow/record_batch.hpp"

namespace brisk::python {

// Appends the record batches of `obj` (array form first, then stream form) to `out`, zero-copy.
// Returns false with a Python exception set, appending nothing. The GIL must be held; the
// batches must also be released with the GIL held, because their owners call the producer's
// release callbacks (which set any pending Python exception aside while they run).
// An empty stream gives an empty list: the caller decides whether that is an error.
bool read_arrow_batches(PyObject* obj, brisk::arrow::BatchList& out);

}  // namespace brisk::python
