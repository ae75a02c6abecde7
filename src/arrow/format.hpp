#pragma once
// The data type that an Arrow format string names.
#include <cstdint>
#include <optional>
#include <string_view>

#include "arrow/array_view.hpp"

namespace brisk::arrow {

struct FormatType {
    TypeKind kind = TypeKind::Other;
    TimeUnit unit = TimeUnit::Second;  // Timestamp, Time32, Time64
    int32_t decimal_scale = 0;         // the Decimal kinds
    std::string_view time_zone;        // Timestamp: the zone's name, empty for none
};

// Parses one format string. Formats of the Arrow format whose values the writer does not read
// (binary, lists, durations, ...) give TypeKind::Other; a string that is no Arrow format at all
// gives nothing, since it can only come from a broken producer.
std::optional<FormatType> parse_format(const char* format);

// True for the integer kinds that may serve as dictionary indices.
bool is_integer_kind(TypeKind kind);

}  // namespace brisk::arrow
