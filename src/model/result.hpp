/*
 * Holds either a T at index 0 or the WriteError at index 1. value() and error() use std::get, so
 * the caller checks ok() first; asking for the wrong one throws std::bad_variant_access. Status
 * carries the empty Done.
 */
#pragma once
// A value or the WriteError that prevented it.
#include <utility>
#include <variant>

#include "model/write_error.hpp"

namespace brisk {

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(WriteError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    WriteError& error() { return std::get<1>(state_); }
    const WriteError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, WriteError> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status ok_status() { return Done{}; }

}  // namespace brisk
