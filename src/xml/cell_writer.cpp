#include "xml/cell_writer.hpp"

#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "model/cell_formats.hpp"
#include "xml/serial_date.hpp"
#include "xml/text.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

using arrow::ArrayView;
using arrow::TimeUnit;
using arrow::TypeKind;

namespace {

// Built-in cell formats a date-time or date value gets when nothing else styles it.
using cell_format::kDate;
using cell_format::kDateTime;

// Room for everything after the reference: index, shape, value and closing (and the
// overhang of the 16-byte moves).
constexpr size_t kCellRoom = 80;

// The calendar range a date may lie in, as days since 1970-01-01.
constexpr int64_t kFirstDay = days_from_civil(-262143, 1, 1);
constexpr int64_t kLastDay = days_from_civil(262142, 12, 31);

inline char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// A reference part, in one fixed-size move; the cell's room covers the overhang.
inline char* put_ref_part(char* p, std::string_view part) {
    std::memcpy(p, part.data(), 16);
    return p + part.size();
}

inline char* put_head(char* p, const CellRef& ref, uint32_t format_index) {
    p = put_ref_part(p, ref.open);
    p = put_ref_part(p, ref.row);
    if (format_index != kNoFormatIndex) {
        p = put(p, "\" s=\"");
        // The built-in formats that dates and times get have one digit.
        if (format_index < 10) *p++ = char('0' + format_index);
        else p += format_unsigned_to(p, format_index);
    }
    return p;
}

inline char* begin_cell(ByteBuffer& out, const CellRef& ref) {
    return out.prepare(ref.open.size() + ref.row.size() + kCellRoom);
}

inline void finish_cell(ByteBuffer& out, const char* start, const char* end) {
    out.commit(size_t(end - start));
}

CellError write_empty(ByteBuffer& out, const CellRef& ref, uint32_t format_index) {
    char* start = begin_cell(out, ref);
    char* p = put_head(start, ref, format_index);
    p = put(p, "\"/>");
    finish_cell(out, start, p);
    return {};
}

inline void write_boolean(ByteBuffer& out, const CellRef& ref, uint32_t format_index, bool value) {
    char* start = begin_cell(out, ref);
    char* p = put_head(start, ref, format_index);
    p = put(p, value ? std::string_view("\" t=\"b\"><v>1</v></c>")
                     : std::string_view("\" t=\"b\"><v>0</v></c>"));
    finish_cell(out, start, p);
}

// A number cell; `put_value` writes the value text at p and returns its end.
template <class PutValue>
inline void write_number_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                              PutValue put_value) {
    char* start = begin_cell(out, ref);
    char* p = put_head(start, ref, format_index);
    p = put(p, "\"><v>");
    p = put_value(p);
    p = put(p, "</v></c>");
    finish_cell(out, start, p);
}

inline void write_number_text(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                              const char* text, size_t length) {
    write_number_cell(out, ref, format_index, [&](char* p) { return put(p, {text, length}); });
}

inline void write_unsigned(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                           uint64_t value) {
    write_number_cell(out, ref, format_index,
                      [&](char* p) { return p + format_unsigned_to(p, value); });
}

inline void write_signed(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                         int64_t value) {
    write_number_cell(out, ref, format_index, [&](char* p) {
        if (value >= 0) return p + format_unsigned_to(p, uint64_t(value));
        *p++ = '-';
        return p + format_unsigned_to(p, uint64_t(0) - uint64_t(value));
    });
}

// Through format_float, which keeps a decimal point: serials of dates read "45000.0".
inline void write_float_text(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                             double value) {
    write_number_cell(out, ref, format_index,
                      [&](char* p) { return p + format_float_to(p, value); });
}

// Non-finite numbers have no cell value; whole numbers below 2^53 are written as integers.
inline CellError write_float_rule(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                                  double value) {
    if (std::fabs(value) < 9007199254740992.0) {
        int64_t whole = int64_t(value);
        if (double(whole) == value && whole != 0) {
            write_signed(out, ref, format_index, whole);
            return {};
        }
    } else if (!std::isfinite(value)) {
        return write_empty(out, ref, format_index);
    }
    write_float_text(out, ref, format_index, value);
    return {};
}

// Days since 1970-01-01 and seconds of the day as a serial number, when the date is in range.
inline CellError write_seconds_serial(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                                      int64_t seconds) {
    int64_t days = floor_div(seconds, kSecondsPerDay);
    int64_t second_of_day = seconds % kSecondsPerDay;
    if (second_of_day < 0) second_of_day += kSecondsPerDay;
    if (days < kFirstDay || days > kLastDay) return {CellError::Kind::InvalidTimestamp};
    write_float_text(out, ref, format_index, serial_number(days, second_of_day));
    return {};
}

template <class T>
CellError write_integer_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    T value = array.value<T>(slot);
    if constexpr (std::is_signed_v<T>) {
        write_signed(out, ref, format_index, int64_t(value));
    } else {
        write_unsigned(out, ref, format_index, uint64_t(value));
    }
    return {};
}

CellError write_boolean_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    write_boolean(out, ref, format_index, array.bool_at(slot));
    return {};
}

CellError write_float64_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_float_rule(out, ref, format_index, array.value<double>(slot));
}

CellError write_float32_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_float_rule(out, ref, format_index, double(array.value<float>(slot)));
}

CellError write_float16_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_float_rule(out, ref, format_index, array.half_float_value(slot));
}

CellError write_decimal_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                             const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_float_rule(out, ref, format_index, array.decimal_value(slot));
}

template <int64_t UnitsPerSecond>
CellError write_timestamp_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                               const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    int64_t value = array.value<int64_t>(slot);
    int64_t seconds = UnitsPerSecond == 1 ? value : floor_div(value, UnitsPerSecond);
    return write_seconds_serial(out, ref,
                                format_index == kNoFormatIndex ? kDateTime : format_index,
                                seconds);
}

CellError write_date32_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    int64_t days = array.value<int32_t>(slot);
    if (days < kFirstDay || days > kLastDay) return {CellError::Kind::DateOutOfRange};
    write_float_text(out, ref, format_index == kNoFormatIndex ? kDate : format_index,
                     serial_number(days, 0));
    return {};
}

CellError write_date64_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    int64_t seconds = floor_div(array.value<int64_t>(slot), 1000);
    return write_seconds_serial(out, ref,
                                format_index == kNoFormatIndex ? kDate : format_index,
                                seconds);
}

CellError write_time32_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    double value = double(array.value<int32_t>(slot));
    double fraction = 0.0;
    if (array.unit == TimeUnit::Second) fraction = value / 86400.0;
    else if (array.unit == TimeUnit::Milli) fraction = value / 1000.0 / 86400.0;
    return write_float_rule(out, ref, format_index, fraction);
}

CellError write_time64_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    double value = double(array.value<int64_t>(slot));
    double fraction = 0.0;
    if (array.unit == TimeUnit::Micro) fraction = value / 1000000.0 / 86400.0;
    else if (array.unit == TimeUnit::Nano) fraction = value / 1000000000.0 / 86400.0;
    return write_float_rule(out, ref, format_index, fraction);
}

// Readers strip white space at either end of a text unless the element says to keep it.
inline bool has_outer_white_space(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !text.empty() && (is_space(text.front()) || is_space(text.back()));
}

// A text cell; false, with the cell unfinished, when the text is not valid UTF-8.
bool put_text_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                   std::string_view text) {
    constexpr std::string_view open = "\" t=\"inlineStr\"><is><t>";
    constexpr std::string_view open_keeping_spaces = "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    constexpr std::string_view close = "</t></is></c>";
    char* start = out.prepare(ref.open.size() + ref.row.size() + kCellRoom + text.size());
    char* p = put(put_head(start, ref, format_index),
                  has_outer_white_space(text) ? open_keeping_spaces : open);
    if (is_plain_text(text)) {
        std::memcpy(p, text.data(), text.size());
        finish_cell(out, start, put(p + text.size(), close));
        return true;
    }
    finish_cell(out, start, p);
    if (!put_checked_text(out, text)) return false;
    out.append(close);
    return true;
}

// A text longer than a cell holds fails with its length. A text of at most
// kMaxCellCharacters bytes cannot be, so only longer ones are counted.
inline CellError check_text_length(std::string_view text) {
    if (text.size() <= kMaxCellCharacters) [[likely]] return {};
    const uint64_t characters = utf16_length(text);
    if (characters <= kMaxCellCharacters) return {};
    return {CellError::Kind::TextTooLong, characters};
}

CellError write_string_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    std::string_view text = array.string_at(slot);
    if (text.empty() && format_index == kNoFormatIndex) return {};
    if (CellError length = check_text_length(text); length.failed()) return length;
    if (!put_text_cell(out, ref, format_index, text)) return {CellError::Kind::InvalidUtf8};
    return {};
}

// A dictionary value is written as a value of the dictionary's own type would be.
CellError write_dictionary_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                                const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot) || array.dictionary == nullptr) return write_empty(out, ref, format_index);
    return arrow_cells(*array.dictionary)
        .write_cell(out, array.dictionary_index(slot), ref, format_index);
}

CellError write_empty_cell(ByteBuffer& out, const ArrayView&, int64_t, const CellRef& ref,
                           uint32_t format_index) {
    return write_empty(out, ref, format_index);
}


// A value read from a Python list: its kind was decided when it was read.
CellError write_list_cell(ByteBuffer& out, const void* column, int64_t slot, const CellRef& ref,
                          uint32_t format_index) {
    const ListColumn& list = *static_cast<const ListColumn*>(column);
    const CellValue& value = list.values[size_t(slot)];
    switch (value.kind) {
        case CellValue::Kind::Empty: return write_empty(out, ref, format_index);
        case CellValue::Kind::Text: {
            const std::string_view text = list.text_of(value);
            if (CellError length = check_text_length(text); length.failed()) return length;
            write_text_cell(out, ref, format_index, text);
            break;
        }
        case CellValue::Kind::Number: return write_float_rule(out, ref, format_index, value.number);
        case CellValue::Kind::Boolean: write_boolean(out, ref, format_index, value.boolean); break;
        case CellValue::Kind::DateTime: {
            const DateTimeFields& at = value.date_time;
            const int64_t days = days_from_civil(at.year, at.month, at.day);
            const int64_t second = at.hour * 3600 + at.minute * 60 + at.second;
            write_float_text(out, ref,
                             format_index == kNoFormatIndex ? kDateTime : format_index,
                             serial_number(days, second));
            break;
        }
    }
    return {};
}

}  // namespace

namespace {

// The Arrow writers read their column as an ArrayView; this gives them the common signature.
template <CellError (*Write)(ByteBuffer&, const ArrayView&, int64_t, const CellRef&, uint32_t)>
CellError from_array(ByteBuffer& out, const void* column, int64_t slot, const CellRef& ref,
                     uint32_t format_index) {
    return Write(out, *static_cast<const ArrayView*>(column), slot, ref, format_index);
}

CellWriter arrow_cell_writer(const ArrayView& array) {
    switch (array.kind) {
        case TypeKind::Boolean: return from_array<write_boolean_cell>;
        case TypeKind::Int8: return from_array<write_integer_cell<int8_t>>;
        case TypeKind::Int16: return from_array<write_integer_cell<int16_t>>;
        case TypeKind::Int32: return from_array<write_integer_cell<int32_t>>;
        case TypeKind::Int64: return from_array<write_integer_cell<int64_t>>;
        case TypeKind::UInt8: return from_array<write_integer_cell<uint8_t>>;
        case TypeKind::UInt16: return from_array<write_integer_cell<uint16_t>>;
        case TypeKind::UInt32: return from_array<write_integer_cell<uint32_t>>;
        case TypeKind::UInt64: return from_array<write_integer_cell<uint64_t>>;
        case TypeKind::Float16: return from_array<write_float16_cell>;
        case TypeKind::Float32: return from_array<write_float32_cell>;
        case TypeKind::Float64: return from_array<write_float64_cell>;
        case TypeKind::Timestamp:
            switch (array.unit) {
                case TimeUnit::Second: return from_array<write_timestamp_cell<1>>;
                case TimeUnit::Milli: return from_array<write_timestamp_cell<1000>>;
                case TimeUnit::Micro: return from_array<write_timestamp_cell<1000000>>;
                case TimeUnit::Nano: return from_array<write_timestamp_cell<1000000000>>;
            }
            return from_array<write_empty_cell>;
        case TypeKind::Date32: return from_array<write_date32_cell>;
        case TypeKind::Date64: return from_array<write_date64_cell>;
        case TypeKind::Time32: return from_array<write_time32_cell>;
        case TypeKind::Time64: return from_array<write_time64_cell>;
        case TypeKind::Utf8:
        case TypeKind::LargeUtf8:
        case TypeKind::Utf8View: return from_array<write_string_cell>;
        case TypeKind::Decimal128:
        case TypeKind::Decimal256: return from_array<write_decimal_cell>;
        case TypeKind::Dictionary: return from_array<write_dictionary_cell>;
        case TypeKind::Null:
        case TypeKind::Other: break;
    }
    return from_array<write_empty_cell>;
}

}  // namespace

ColumnCells arrow_cells(const ArrayView& array) { return {arrow_cell_writer(array), &array}; }

ColumnCells list_cells(const ListColumn& column) { return {write_list_cell, &column}; }

void write_text_cell(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                     std::string_view text) {
    [[maybe_unused]] const bool valid = put_text_cell(out, ref, format_index, text);
    assert(valid);
}

void write_cell_head(ByteBuffer& out, const CellRef& ref, uint32_t format_index) {
    char* start = begin_cell(out, ref);
    finish_cell(out, start, put_head(start, ref, format_index));
}

}  // namespace brisk::xml
