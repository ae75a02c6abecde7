/*
 * Reads options from a Python dict for one module call and, when the thread's current call is
 * strict, turns unread keys, non-str keys and conversion failures into Python errors. StrictCall
 * sets a thread-local flag for its lifetime and restores the outer setting, and strict_call reads
 * that flag. An OptionReader looks keys up through find or find_required, recording each name
 * asked for, and end_of_keys then checks every dict key against those names. Failures move the
 * reader to Rejected or EndsCall, and raise_strict replaces any pending Python error with a
 * ValueError that keeps the old error as its cause.
 */
#include "python/option_reader.hpp"

#include <algorithm>

#include "python/binding.hpp"
#include "xml/edit_distance.hpp"

namespace brisk::python {

namespace {

// Set for the length of one module call on its thread; calls from Python code that a
// conversion runs nest and restore the outer call's setting.
thread_local bool strict_now = false;

}  // namespace

bool strict_call() { return strict_now; }

// Picks the first candidate with the smallest edit distance below 3, so a tie keeps the earlier
// name in known.
std::string nearest_name_hint(std::string_view name, std::span<const std::string_view> known) {
    std::string_view closest;
    size_t best = 3;  // at most two edits away
    for (std::string_view candidate : known) {
        const size_t distance = xml::edit_distance(name, candidate);
        if (distance < best) {
            best = distance;
            closest = candidate;
        }
    }
    // No candidate was within two edits, so no hint is added.
    if (closest.empty()) return {};
    return " (did you mean '" + std::string(closest) + "'?)";
}

StrictCall::StrictCall(bool strict) : previous_(strict_now) { strict_now = strict; }

StrictCall::~StrictCall() { strict_now = previous_; }

// Always returns false, so callers can return its result directly as a failure.
bool raise_strict(const std::string& what) {
    PyObject *type = nullptr, *cause = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &cause, &traceback);
    std::string text = "strict: " + what;
    if (cause) {
        // Normalizing makes cause an exception instance, which both the message text and the
        // chaining below need.
        PyErr_NormalizeException(&type, &cause, &traceback);
        PyRef message = PyRef::steal(PyObject_Str(cause));
        const char* utf8 = message ? PyUnicode_AsUTF8(message.get()) : nullptr;
        if (utf8 && *utf8) text += std::string(": ") + utf8;
        // Clears any error that PyObject_Str or PyUnicode_AsUTF8 left, so only the new ValueError
        // is pending.
        PyErr_Clear();
    }
    PyErr_SetString(PyExc_ValueError, text.c_str());
    if (cause) {
        PyObject *raised_type, *raised, *raised_traceback;
        PyErr_Fetch(&raised_type, &raised, &raised_traceback);
        PyErr_NormalizeException(&raised_type, &raised, &raised_traceback);
        PyException_SetCause(raised, cause);  // steals the reference
        PyErr_Restore(raised_type, raised, raised_traceback);
    }
    // The fetched value was handed to the new exception as its cause, so only type and traceback
    // are released here.
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return false;
}

bool OptionReader::end_of_keys(std::initializer_list<std::string_view> also_read) {
    // Outside strict calls, or once the reader has stopped reading, the key check is skipped.
    if (!strict_call() || state_ != State::Reading) return reading();
    PyRef keys = PyRef::steal(PyDict_Keys(dict_));
    if (!keys) {
        state_ = State::EndsCall;
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
        PyObject* key = PyList_GET_ITEM(keys.get(), i);
        const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
        if (!utf8) {
            PyErr_Clear();
            state_ = State::EndsCall;
            return raise_strict(std::string(subject_) + " has a key that is not a str");
        }
        const std::string_view name(utf8);
        auto same = [&](std::string_view known) { return known == name; };
        // A key passes if find asked for it or the caller lists it in also_read; the first other
        // key raises and ends the call.
        if (std::any_of(asked_.begin(), asked_.end(), same) ||
            std::any_of(also_read.begin(), also_read.end(), same)) {
            continue;
        }
        state_ = State::EndsCall;
        return raise_strict(std::string(subject_) + " key '" + std::string(name) +
                            "' is not one brisk reads" + nearest_name_hint(name, asked_));
    }
    return true;
}

bool OptionReader::drop_rejected() {
    if (!strict_call()) {
        PyErr_Clear();
        return true;
    }
    state_ = State::EndsCall;
    return raise_strict(std::string("a ") + subject_ + " is left out");
}

PyRef OptionReader::find(const char* key) {
    if (!reading()) return {};
    // Recorded before the lookup, so an absent or failed key still counts as read in end_of_keys.
    asked_.emplace_back(key);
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
    // The key is absent with no lookup error pending, so a KeyError is raised.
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
    // A pending value error only rejects this option, and drop_rejected decides later; any other
    // error ends the call.
    state_ = value_error_pending() ? State::Rejected : State::EndsCall;
    return false;
}

bool OptionReader::ignore_failure(const char* key) {
    if (strict_call() && value_error_pending()) {
        state_ = State::EndsCall;
        return raise_strict(std::string(subject_) + " key '" + key + "'");
    }
    // Otherwise reading goes on only if the value error can be cleared.
    if (clear_value_error()) return true;
    state_ = State::EndsCall;
    return false;
}

}  // namespace brisk::python
