#pragma once
// The reader of option dicts (sheet dicts, and the dicts of the option lists). Each key is
// read by its policy:
//   required  absent: KeyError "Missing 'KEY' key", the call ends; wrong type: the dict is
//             rejected with that value's exception pending;
//   strict    absent: the field stays as it is; wrong type: rejected as for required;
//   lenient   absent or wrong type: the field stays as it is.
// "Wrong type" is the rule of clear_value_error (binding.hpp). Running out of memory or an
// interrupt always ends the call. The first key that stops the reading decides: every read
// after it returns false at once, so no Python code runs on top of a pending exception.
//
// What a rejection means is the caller's: a parser of option-list elements drops the dict
// (finish), while the readers of sheet dicts and cell styles pass the exception on.
//
// In a strict call (StrictCall) nothing is ignored: a lenient key's failure, a dropped dict
// and a key the reader never asked for (end_of_keys) raise ValueError naming them.
#include <Python.h>

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/py_ref.hpp"

namespace brisk::python {

// The value type an optional field holds, or the field's own type.
template <class Field>
struct OptionalValue {
    using type = Field;
};
template <class Value>
struct OptionalValue<std::optional<Value>> {
    using type = Value;
};

// Whether the module function running on this thread was called with strict=True.
bool strict_call();

// Makes the calls on this thread strict (or not) while it lives.
class StrictCall {
public:
    explicit StrictCall(bool strict);
    ~StrictCall();
    StrictCall(const StrictCall&) = delete;
    StrictCall& operator=(const StrictCall&) = delete;

private:
    bool previous_;
};

// " (did you mean 'KNOWN'?)" for the name of `known` at most two edits from `name` (the
// nearest, the first of equals), or nothing: the hint of strict messages about unknown keys.
std::string nearest_name_hint(std::string_view name, std::span<const std::string_view> known);

// ValueError "strict: " and `what`, the pending exception (if any) its cause and the end of
// its text. Always false.
bool raise_strict(const std::string& what);

class OptionReader {
public:
    // What an exception raised while the dict is searched (a key's comparison) does.
    enum class SearchError {
        EndsCall,  // sheet dicts and most option dicts
        Rejects,   // charts and pictures: the dict is rejected like one of the wrong type
    };

    // `subject` names the dict in strict messages ("chart", "sheet dict").
    OptionReader(PyObject* dict, const char* subject,
                 SearchError search_error = SearchError::EndsCall)
        : dict_(dict), subject_(subject), search_error_(search_error) {}

    // The value under `key` (a new reference); empty when the key is absent, or when the
    // search failed or the reading had already stopped (then reading() is false).
    PyRef find(const char* key);

    // As find, but an absent key raises KeyError "Missing 'KEY' key" and ends the call.
    PyRef find_required(const char* key);

    template <class Field, class Convert>
    bool required(const char* key, Convert convert, Field& field) {
        PyRef value = find_required(key);
        return value && convert_into(value.get(), convert, field);
    }

    template <class Field, class Convert>
    bool strict(const char* key, Convert convert, Field& field) {
        PyRef value = find(key);
        if (!value) return reading();
        return convert_into(value.get(), convert, field);
    }

    template <class Field, class Convert>
    bool lenient(const char* key, Convert convert, Field& field) {
        PyRef value = find(key);
        if (!value) return reading();
        Converted<Field> converted{};
        if (!convert(value.get(), converted)) return ignore_failure(key);
        field = std::move(converted);
        return true;
    }

    // As lenient and strict, for a reader that fills its own part of `record` and leaves it
    // as it was when it fails.
    template <class Record, class Read>
    bool lenient_in_place(const char* key, Read read, Record& record) {
        PyRef value = find(key);
        if (!value) return reading();
        return read(value.get(), record) || ignore_failure(key);
    }

    template <class Record, class Read>
    bool strict_in_place(const char* key, Read read, Record& record) {
        PyRef value = find(key);
        if (!value) return reading();
        return read(value.get(), record) || fail();
    }

    // Stops the reading: the dict cannot describe its record, with no exception. False.
    bool reject();
    // Stops the reading at the pending exception: a value of the wrong type rejects the
    // dict, anything else ends the call. False.
    bool fail();
    // Clears the pending exception of `key`'s value, which is ignored (true); anything else,
    // and any failure in a strict call, stops the reading and ends the call (false).
    bool ignore_failure(const char* key);

    // In a strict call, raises for the first key of the dict that was never asked for (other
    // than `also_read`, keys another reader of the same dict takes) and ends the call. True
    // when there is none, or the call is not strict.
    bool end_of_keys(std::initializer_list<std::string_view> also_read = {});

    bool reading() const { return state_ == State::Reading; }

    // The outcome for an element of an option list: `record` when the reading went through,
    // nothing when the dict was rejected (its exception cleared). False when the call must
    // end, with its exception pending.
    // In a strict call a rejected dict ends the call, naming why.
    template <class Record>
    bool finish(Record& record, std::optional<Record>& out) {
        out.reset();
        if (state_ == State::EndsCall) return false;
        if (state_ == State::Rejected) return drop_rejected();
        if (!end_of_keys()) return false;
        out = std::move(record);
        return true;
    }

private:
    enum class State { Reading, Rejected, EndsCall };

    // A rejected dict is dropped (true), or in a strict call ends it (false).
    bool drop_rejected();

    // An optional field receives a converted value of the type it holds.
    template <class Field>
    using Converted = typename OptionalValue<Field>::type;

    template <class Field, class Convert>
    bool convert_into(PyObject* value, Convert& convert, Field& field) {
        if constexpr (std::is_same_v<Field, Converted<Field>>) {
            if (convert(value, field)) return true;
        } else {
            Converted<Field> converted{};
            if (convert(value, converted)) {
                field = std::move(converted);
                return true;
            }
        }
        return fail();
    }

    PyObject* dict_;
    const char* subject_;
    SearchError search_error_;
    State state_ = State::Reading;
    std::vector<std::string_view> asked_;  // the keys looked up, for end_of_keys
};

}  // namespace brisk::python
