#pragma once
// Arrow data from Python objects through the Arrow PyCapsule interface.
#include <Python.h>

#include <memory>

#include "arrow/record_batch.hpp"
#include "xml/arrow_sheet_columns.hpp"

namespace brisk::python {

// Appends the record batches of `obj` (array form first, then stream form) to `out`, zero-copy.
// Returns false with a Python exception set, appending nothing. The GIL must be held; the
// batches must also be released with the GIL held, because their owners call the producer's
// release callbacks (which set any pending Python exception aside while they run).
// An empty stream gives an empty list: the caller decides whether that is an error.
bool read_arrow_batches(PyObject* obj, brisk::arrow::BatchList& out);

// A sheet's data from `obj`: its one batch (array form), or its stream (stream form), of
// which only the schema is read here and the batches while the sheet is written, on
// whichever thread writes it, without the GIL: a producer that needs the interpreter takes
// the GIL itself, as the C stream interface has it. Returns null with a Python exception
// set. The GIL must be held. With `whole`, a stream is read to its end here: an object that is
// the data of several sheets, whose streams may share one reader, is read one sheet after
// another as it always was, never by two threads at once.
std::unique_ptr<xml::ArrowSheetColumns> read_arrow_sheet_data(PyObject* obj, bool whole = false);

}  // namespace brisk::python
