/*
 * Binds fast-call arguments to the slots of a Signature and converts the bound Python objects to
 * C++ values, with TypeErrors worded like the interpreter's own. bind_arguments runs first. Each
 * slot is then converted by one of the convert_ or check_ helpers, which share type_name and
 * raise_not_instance for their messages. When a conversion fails, name_argument_in_error can
 * rewrap the pending TypeError so that it names the argument. value_error_pending separates
 * failures caused by a value from memory errors and interrupts.
 */
#include "python/binding.hpp"

#include <cstring>

namespace brisk::python {

namespace {

// No parameter can have this index, because `count` is always smaller.
constexpr size_t kNotFound = static_cast<size_t>(-1);

// A linear scan over the ASCII parameter names, returning the first match.
size_t find_parameter(const Signature& signature, PyObject* keyword) {
    for (size_t i = 0; i < signature.count; ++i) {
        if (PyUnicode_CompareWithASCIIString(keyword, signature.names[i]) == 0) return i;
    }
    return kNotFound;
}

// With required 2, count 3 and 4 given, the message is "f() takes from 2 to 3 positional arguments
// but 4 were given".
void raise_too_many_positional(const Signature& signature, size_t given) {
    std::string message = signature.function;
    message += "() takes ";
    if (signature.required == signature.count) {
        message += std::to_string(signature.count);
        message += signature.count == 1 ? " positional argument" : " positional arguments";
    } else {
        message += "from " + std::to_string(signature.required) + " to " +
                   std::to_string(signature.count) + " positional arguments";
    }
    message += " but " + std::to_string(given) + (given == 1 ? " was given" : " were given");
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

// Three missing names give "missing 3 required positional arguments: 'a', 'b', and 'c'", and two
// give "'a' and 'b'".
void raise_missing(const Signature& signature, const std::vector<const char*>& missing) {
    std::string message = signature.function;
    message += "() missing " + std::to_string(missing.size()) + " required positional argument";
    message += missing.size() == 1 ? ": " : "s: ";
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            if (missing.size() == 2) {
                message += " and ";
            } else {
                message += i + 1 == missing.size() ? ", and " : ", ";
            }
        }
        message += '\'';
        message += missing[i];
        message += '\'';
    }
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

}  // namespace

bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** slots) {
    size_t given = static_cast<size_t>(nargs);
    // This is checked before any slot is filled, because `slots` holds only `count` entries.
    if (given > signature.count) {
        raise_too_many_positional(signature, given);
        return false;
    }
    // Slots with no positional argument start as null, so that keywords can fill them and
    // duplicates can be detected.
    for (size_t i = 0; i < signature.count; ++i) slots[i] = i < given ? args[i] : nullptr;

    Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        size_t index = find_parameter(signature, keyword);
        if (index == kNotFound) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         signature.function, keyword);
            return false;
        }
        // The slot was already filled, either by position or by an earlier keyword.
        if (slots[index]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                         signature.function, signature.names[index]);
            return false;
        }
        // In a fast call, the keyword values follow the positional ones in `args`.
        slots[index] = args[nargs + k];
    }

    std::vector<const char*> missing;
    // Only the first `required` parameters must be present; optional ones may stay null.
    for (size_t i = 0; i < signature.required; ++i) {
        if (!slots[i]) missing.push_back(signature.names[i]);
    }
    if (!missing.empty()) {
        raise_missing(signature, missing);
        return false;
    }
    return true;
}

std::string_view type_name(PyObject* object) {
    std::string_view name = Py_TYPE(object)->tp_name;
    // "numpy.ndarray" becomes "ndarray", while a built-in type such as "int" has no dot and stays
    // whole.
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

void raise_not_instance(PyObject* given, const char* expected) {
    if (given == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
        return;
    }
    std::string name(type_name(given));
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", name.c_str(), expected);
}

bool convert_text(PyObject* value, std::string& out) {
    if (!PyUnicode_Check(value)) {
        raise_not_instance(value, "str");
        return false;
    }
    Py_ssize_t size = 0;
    // This fails for a str holding lone surrogates, and the encoding error stays pending. The size
    // keeps embedded NUL characters.
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (!text) return false;
    out.assign(text, static_cast<size_t>(size));
    return true;
}

bool is_flag(PyObject* value) {
    if (PyBool_Check(value)) return true;
    // Matching the type by name keeps NumPy out of the module: NumPy 1 calls its scalar
    // type bool_, NumPy 2 calls it bool.
    const char* name = Py_TYPE(value)->tp_name;
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

bool convert_flag(PyObject* value, bool& out) {
    if (PyBool_Check(value)) {
        out = value == Py_True;
        return true;
    }
    if (is_flag(value)) {
        // A NumPy scalar's truth comes from its own __bool__, and a negative result means it
        // raised.
        int truth = PyObject_IsTrue(value);
        if (truth < 0) return false;
        out = truth == 1;
        return true;
    }
    raise_not_instance(value, "bool");
    return false;
}

bool convert_count(PyObject* value, uint64_t& out) {
    // PyNumber_Index rejects a float with a TypeError and accepts any int or object with
    // __index__.
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (!index) return false;
    unsigned long long number = PyLong_AsUnsignedLongLong(index.get());
    // -1 is both the error mark and 2^64-1, so the pending exception decides; a negative int gives
    // an OverflowError.
    if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = number;
    return true;
}

bool convert_long(PyObject* value, long& out) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (!index) return false;
    long number = PyLong_AsLong(index.get());
    // -1 is also a valid value, so only a pending exception means failure.
    if (number == -1 && PyErr_Occurred()) return false;
    out = number;
    return true;
}

void raise_out_of_range() {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
}

bool convert_color(PyObject* value, Color& out) {
    std::string text;
    if (!convert_text(value, text)) return false;
    out = Color::parse(text);
    return true;
}

bool convert_real(PyObject* value, double& out) {
    double number = PyFloat_AsDouble(value);
    // -1.0 is a valid number, so only a pending exception means failure.
    if (number == -1.0 && PyErr_Occurred()) return false;
    out = number;
    return true;
}

PyRef convert_sequence(PyObject* value) {
    // A str is a sequence, but it is refused here so that "abc" is never read as three items.
    if (PyUnicode_Check(value)) {
        std::string name(type_name(value));
        PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                     name.c_str());
        return {};
    }
    if (!PySequence_Check(value)) {
        raise_not_instance(value, "Sequence");
        return {};
    }
    // PySequence_List builds a new list, which later Python code cannot change.
    return PyRef::steal(PySequence_List(value));
}

bool convert_dict_sequence(PyObject* value, std::vector<PyRef>& out) {
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(items.get(), i);
        // Conversion stops at the first item that is not a dict, and `out` keeps the dicts pushed
        // before it.
        if (!check_dict(item)) return false;
        out.push_back(PyRef::borrow(item));
    }
    return true;
}

bool check_tuple(PyObject* value, Py_ssize_t length) {
    if (!PyTuple_Check(value)) {
        raise_not_instance(value, "tuple");
        return false;
    }
    if (PyTuple_GET_SIZE(value) != length) {
        // For example, "expected tuple of length 2, but got tuple of length 3".
        PyErr_Format(PyExc_ValueError, "expected tuple of length %zd, but got tuple of length %zd",
                     length, PyTuple_GET_SIZE(value));
        return false;
    }
    return true;
}

bool check_dict(PyObject* value) {
    if (PyDict_Check(value)) return true;
    raise_not_instance(value, "dict");
    return false;
}

PyRef dict_items(PyObject* dict) { return PyRef::steal(PyDict_Items(dict)); }

bool value_error_pending() {
    // KeyboardInterrupt derives from BaseException rather than Exception, so it is excluded as
    // well as MemoryError.
    return PyErr_ExceptionMatches(PyExc_Exception) && !PyErr_ExceptionMatches(PyExc_MemoryError);
}

bool clear_value_error() {
    if (!value_error_pending()) return false;
    PyErr_Clear();
    return true;
}

void name_argument_in_error(const char* name) {
    // Exceptions other than TypeError stay pending unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
#if PY_VERSION_HEX >= 0x030C0000
    // This call takes the pending exception together with its traceback.
    PyRef cause = PyRef::steal(PyErr_GetRaisedException());
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The exception is normalized to an instance and given its traceback, so the cause keeps where
    // it was raised.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyRef cause = PyRef::steal(value);
#endif
    PyRef text = PyRef::steal(PyObject_Str(cause.get()));
    if (!text) return;
    // This gives, for example, "argument 'filename': 'int' object is not an instance of 'str'".
    PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
    // When any step here fails, the exception from that step is the one left pending, and the
    // original is released.
    if (!message) return;
    PyRef error = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!error) return;
    // PyException_SetCause steals a reference, hence the release.
    PyException_SetCause(error.get(), cause.release());
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(error.release());
#else
    // PyErr_Restore steals its references, so the type needs one of its own.
    Py_INCREF(PyExc_TypeError);
    PyErr_Restore(PyExc_TypeError, error.release(), nullptr);
#endif
}

}  // namespace brisk::python
