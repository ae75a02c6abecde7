#pragma once
// Reads the keys of one option dict in order, stopping at the first key that ends the
// reading: a value of the wrong type rejects the dict (dropped silently by the caller), while
// a missing required key or a failed lookup ends the whole call.
#include <Python.h>

#include <optional>
#include <utility>

#include "python/dict_lookup.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

class DictReader {
public:
    explicit DictReader(PyObject* dict) : dict_(dict) {}

    // The value under `key`, or an empty reference when the key is absent or the lookup
    // itself failed (then failed() is true).
    PyRef find(const char* key) {
        PyRef value;
        if (!lookup_key(dict_, key, value)) failed_ = true;
        return value;
    }

    // Converts the value under `key` into `field`. False stops the reading: when failed() is
    // true the call ends with the pending exception (KeyError "Missing 'KEY' key" for an
    // absent key); otherwise the value did not convert and the dict is rejected.
    template <class Field, class Convert>
    bool required(const char* key, Convert convert, Field& field) {
        PyRef value = find(key);
        if (!value) {
            if (!failed_) {
                raise_missing_key(key);
                failed_ = true;
            }
            return false;
        }
        return convert_value(value.get(), convert, field);
    }

    // As required, but an absent key leaves `field` unchanged and the reading goes on.
    template <class Field, class Convert>
    bool optional(const char* key, Convert convert, Field& field) {
        PyRef value = find(key);
        if (!value) return !failed_;
        return convert_value(value.get(), convert, field);
    }

    // As optional, into a field that stays empty when the key is absent.
    template <class Value, class Convert>
    bool optional(const char* key, Convert convert, std::optional<Value>& field) {
        PyRef value = find(key);
        if (!value) return !failed_;
        Value converted{};
        if (!convert_value(value.get(), convert, converted)) return false;
        field = std::move(converted);
        return true;
    }

    // Clears the pending exception of a value that did not convert; false when it was
    // something else (memory, an interrupt), which ends the call.
    bool clear_conversion_error() {
        if (!conversion_failed()) {
            failed_ = true;
            return false;
        }
        PyErr_Clear();
        return true;
    }

    bool failed() const { return failed_; }

private:
    template <class Field, class Convert>
    bool convert_value(PyObject* value, Convert convert, Field& field) {
        if (convert(value, field)) return true;
        clear_conversion_error();
        return false;
    }

    PyObject* dict_;
    bool failed_ = false;
};

}  // namespace brisk::python
