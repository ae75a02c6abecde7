#pragma once
// One element of the `images` option, read into an ImageOptions with the GIL held. A picture
// named by `path` is read from disk here, on the calling thread.
#include <Python.h>

#include <optional>

#include "model/image_options.hpp"

namespace brisk::python {

// Reads the picture dict `dict` (a dict or subclass). A dict that cannot describe a picture
// (a value of the wrong type, a file that cannot be read, neither `path` nor `data`, an
// extension that is not letters and digits) leaves `out` empty and no exception set: the
// caller drops it silently. A dict that lacks a required key returns false with KeyError
// "Missing 'KEY' key" set, and so does an interrupt or running out of memory with its own
// exception: the whole call ends.
bool parse_image(PyObject* dict, std::optional<ImageOptions>& out);

}  // namespace brisk::python
