#pragma once
// Typed, read-only views over imported Arrow arrays. The buffers stay the producer's
// (zero-copy); the RecordBatch that owns a view keeps them alive.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brisk::arrow {

enum class TypeKind {
    Null,
    Boolean,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float16,
    Float32,
    Float64,
    Timestamp,
    Date32,
    Date64,
    Time32,
    Time64,
    Utf8,
    LargeUtf8,
    Utf8View,
    Decimal32,
    Decimal64,
    Decimal128,
    Decimal256,
    Dictionary,
    Other  // every kind the writer does not read values of
};

enum class TimeUnit { Second, Milli, Micro, Nano };

struct ArrayView {
    TypeKind kind = TypeKind::Other;
    TimeUnit unit = TimeUnit::Second;  // Timestamp, Time32, Time64
    int32_t decimal_scale = 0;         // the Decimal kinds
    int64_t length = 0;
    int64_t offset = 0;
    int64_t null_count = 0;
    const uint8_t* validity = nullptr;          // null: no nulls
    const void* values = nullptr;               // buffer 1: values, offsets or 16-byte views
    const uint8_t* data = nullptr;              // buffer 2 of Utf8 / LargeUtf8
    const uint8_t* const* view_data = nullptr;  // data buffers of Utf8View
    int64_t view_data_count = 0;
    // Dictionary: `values` holds the indices of kind `index_kind`; `dictionary` the values.
    TypeKind index_kind = TypeKind::Int32;
    const ArrayView* dictionary = nullptr;

    bool is_null(int64_t i) const {
        if (!validity || null_count == 0) return false;
        int64_t bit = offset + i;
        return ((validity[bit >> 3] >> (bit & 7)) & 1) == 0;
    }

    template <class T>
    T value(int64_t i) const {
        T out;
        std::memcpy(&out, static_cast<const char*>(values) + (offset + i) * sizeof(T), sizeof(T));
        return out;
    }

    bool bool_at(int64_t i) const {
        int64_t bit = offset + i;
        return (static_cast<const uint8_t*>(values)[bit >> 3] >> (bit & 7)) & 1;
    }

    // Text of a Utf8, LargeUtf8 or Utf8View slot.
    std::string_view string_at(int64_t i) const {
        if (kind == TypeKind::Utf8) {
            auto offsets = static_cast<const int32_t*>(values) + offset + i;
            return {reinterpret_cast<const char*>(data) + offsets[0],
                    size_t(offsets[1] - offsets[0])};
        }
        if (kind == TypeKind::LargeUtf8) {
            auto offsets = static_cast<const int64_t*>(values) + offset + i;
            return {reinterpret_cast<const char*>(data) + offsets[0],
                    size_t(offsets[1] - offsets[0])};
        }
        const uint8_t* view = static_cast<const uint8_t*>(values) + (offset + i) * 16;
        int32_t size;
        std::memcpy(&size, view, 4);
        if (size <= 12) return {reinterpret_cast<const char*>(view + 4), size_t(size)};
        int32_t buffer_index, buffer_offset;
        std::memcpy(&buffer_index, view + 8, 4);
        std::memcpy(&buffer_offset, view + 12, 4);
        return {reinterpret_cast<const char*>(view_data[buffer_index]) + buffer_offset,
                size_t(size)};
    }

    // Index into `dictionary` of a non-null Dictionary slot; the importer checked that every
    // non-null slot's index lies within the dictionary, so no check is needed here.
    int64_t dictionary_index(int64_t i) const;

    // Value of a Decimal slot (any width) as the nearest 64-bit float (correctly rounded;
    // beyond the float range it is an infinity).
    double decimal_value(int64_t i) const;

    // Value of a Float16 slot widened to 64 bits (exact).
    double half_float_value(int64_t i) const;
};

// Calls `visit` with a value of the C++ type that a dictionary's index kind names (an integer
// kind, as the importer made sure), so that a loop over indices is chosen once by type.
template <class Visit>
decltype(auto) visit_index_type(TypeKind index_kind, Visit visit) {
    switch (index_kind) {
        case TypeKind::Int8: return visit(int8_t{});
        case TypeKind::UInt8: return visit(uint8_t{});
        case TypeKind::Int16: return visit(int16_t{});
        case TypeKind::UInt16: return visit(uint16_t{});
        case TypeKind::Int32: return visit(int32_t{});
        case TypeKind::UInt32: return visit(uint32_t{});
        case TypeKind::UInt64: return visit(uint64_t{});
        default: return visit(int64_t{});
    }
}

inline int64_t ArrayView::dictionary_index(int64_t i) const {
    return visit_index_type(
        index_kind, [&](auto index) { return static_cast<int64_t>(value<decltype(index)>(i)); });
}

}  // namespace brisk::arrow
