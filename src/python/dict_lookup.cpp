#include "python/dict_lookup.hpp"

namespace brisk::python {

bool lookup_key(PyObject* dict, const char* key, PyRef& value) {
    PyRef name = PyRef::steal(PyUnicode_FromString(key));
    if (!name) return false;
    // A strong reference: converting the value may run Python code that changes the dict.
    value = PyRef::borrow(PyDict_GetItemWithError(dict, name.get()));
    return value || !PyErr_Occurred();
}

void raise_missing_key(const char* key) {
    PyErr_Format(PyExc_KeyError, "Missing '%s' key", key);
}

bool conversion_failed() {
    return PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
           PyErr_ExceptionMatches(PyExc_OverflowError);
}

}  // namespace brisk::python
