#pragma once
// Cell styles from Python: one `cell_styles` entry, and the formatting keys (font, fill,
// border, alignment, number format) shared with the style of a conditional format.
#include <Python.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "model/style.hpp"

namespace brisk::python {

// Reads the formatting keys of `dict`. A part given with the wrong type (a font that is
// not a dict, a flag that is not a bool, a pattern or number format that is not a str)
// raises; colours, names, sizes, alignment names and rotations of the wrong type are
// ignored. Nothing with an exception set. In a strict call a key the dict holds beyond these
// and `also_read` (keys the caller reads itself) raises, naming the dict as `subject`.
std::optional<Style> parse_style_dict(PyObject* dict,
                                      std::initializer_list<std::string_view> also_read = {},
                                      const char* subject = "cell style");

// Reads "row" and "col" (KeyError when missing), then the formatting keys. Nothing with an
// exception set.
std::optional<CellStyle> parse_cell_style(PyObject* dict);

}  // namespace brisk::python
