#include "python/option_reader.hpp"

#include "python/binding.hpp"

namespace brisk::python {

PyRef OptionReader::find(const char* key) {
    if (!reading()) return {};
    PyRef name = PyRef::steal(PyUnicode_FromString(key));
    if (!name) {
        state_ = State::EndsCall;
        return {};
    }
    // A strong reference: converting the value may run Python code that changes the dict.
    PyRef value = PyRef::borrow(PyDict_GetItemWithError(dict_, name.get()));
    if (!value && PyErr_Occurred()) {
        if (search_error_ == SearchError::Rejects) {
            fail();
        } else {
            state_ = State::EndsCall;
        }
    }
    return value;
}

PyRef OptionReader::find_required(const char* key) {
    PyRef value = find(key);
    if (!value && reading()) {
        PyErr_Format(PyExc_KeyError, "Missing '%s' key", key);
        state_ = State::EndsCall;
    }
    return value;
}

bool OptionReader::reject() {
    state_ = State::Rejected;
    return false;
}

bool OptionReader::fail() {
    state_ = value_error_pending() ? State::Rejected : State::EndsCall;
    return false;
}

bool OptionReader::ignore_failure() {
    if (clear_value_error()) return true;
    state_ = State::EndsCall;
    return false;
}

}  // namespace brisk::python
