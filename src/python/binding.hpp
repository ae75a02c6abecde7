#pragma once
// Binding call arguments to parameters and converting Python values to plain C++ values,
// with the messages the module's callers see. Every function needs the GIL and returns
// false (or a null reference) with a Python exception set when it fails.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/color.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

// The parameters of one module function, all positional-or-keyword, required ones first.
struct Signature {
    const char* function;
    const char* const* names;
    size_t count;
    size_t required;
};

// Binds fast-call arguments: slots[i] receives the borrowed object given for parameter i,
// or null when it was not given. `slots` holds `signature.count` entries.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** slots);

// The type's own name, without its module ("int", "ndarray").
std::string_view type_name(PyObject* object);

// TypeError "'int' object is not an instance of 'str'" ("'None' is not ..." for None).
void raise_not_instance(PyObject* given, const char* expected);

// A `str` (or subclass) as UTF-8 text.
bool convert_text(PyObject* value, std::string& out);
// Whether the value is True, False or a NumPy boolean scalar; an int is not a flag.
bool is_flag(PyObject* value);
// A flag (is_flag) as a bool.
bool convert_flag(PyObject* value, bool& out);
// An int or an object with __index__, from 0 to 2^64-1.
bool convert_count(PyObject* value, uint64_t& out);
// An int or an object with __index__ that fits a C long.
bool convert_long(PyObject* value, long& out);
// OverflowError "out of range integral type conversion attempted".
void raise_out_of_range();
// An int or an object with __index__ within the range of `Integer`.
template <class Integer>
bool convert_integer(PyObject* value, Integer& out) {
    if constexpr (std::is_same_v<Integer, uint64_t>) {
        return convert_count(value, out);
    } else {
        static_assert(sizeof(Integer) <= sizeof(long));
        long number = 0;
        if (!convert_long(value, number)) return false;
        if (!std::in_range<Integer>(number)) {
            raise_out_of_range();
            return false;
        }
        out = static_cast<Integer>(number);
        return true;
    }
}
// A `str` as a colour: its text, and its ARGB value when it is one (checked later, where an
// entry that is no colour is refused by name).
bool convert_color(PyObject* value, Color& out);
// Anything the interpreter converts to a float.
bool convert_real(PyObject* value, double& out);

// The items of a sequence other than `str`, as a private list the caller may walk while
// running Python code (converting an item cannot change the list being walked).
PyRef convert_sequence(PyObject* value);
// A sequence of dicts, each kept by reference.
bool convert_dict_sequence(PyObject* value, std::vector<PyRef>& out);

// A tuple (or subclass) of exactly `length` items: TypeError for another type,
// ValueError for another length.
bool check_tuple(PyObject* value, Py_ssize_t length);
// A dict (or subclass).
bool check_dict(PyObject* value);
// The (key, value) pairs of a dict as a private list of 2-tuples.
PyRef dict_items(PyObject* dict);

// The one rule for a value that cannot be read: whether the pending exception can come from
// the value (a wrong type or range, or any other Exception its own conversion code raised)
// rather than from running out of memory or an interrupt, which must end the call.
bool value_error_pending();
// For readers that ignore a value that cannot be read: clears the pending exception and
// returns true when value_error_pending(); otherwise returns false and leaves it pending.
bool clear_value_error();

// Replaces a pending TypeError with "argument 'NAME': " and its message, the original
// exception becoming the cause. Any other pending exception stays as it is.
void name_argument_in_error(const char* name);

// Runs one argument's conversion; a TypeError from it names the argument.
template <class Convert>
bool convert_argument(const char* name, Convert&& convert) {
    if (convert()) return true;
    name_argument_in_error(name);
    return false;
}

}  // namespace brisk::python
