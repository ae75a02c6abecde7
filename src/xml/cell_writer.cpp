#include "xml/cell_writer.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>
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

// The cells of fixed-size values are laid out at a pointer with room enough (one cell's
// room, or a run's), and return where they end; the ByteBuffer forms wrap them.

inline char* put_empty_cell(char* p, const CellRef& ref, uint32_t format_index) {
    return put(put_head(p, ref, format_index), "\"/>");
}

inline char* put_boolean_cell(char* p, const CellRef& ref, uint32_t format_index, bool value) {
    return put(put_head(p, ref, format_index), value ? std::string_view("\" t=\"b\"><v>1</v></c>")
                                                     : std::string_view("\" t=\"b\"><v>0</v></c>"));
}

// A number cell; `put_value` writes the value text at p and returns its end.
template <class PutValue>
inline char* put_number_cell(char* p, const CellRef& ref, uint32_t format_index,
                             PutValue put_value) {
    p = put(put_head(p, ref, format_index), "\"><v>");
    return put(put_value(p), "</v></c>");
}

inline char* put_unsigned_cell(char* p, const CellRef& ref, uint32_t format_index, uint64_t value) {
    return put_number_cell(p, ref, format_index,
                           [&](char* q) { return q + format_unsigned_to(q, value); });
}

inline char* put_signed_cell(char* p, const CellRef& ref, uint32_t format_index, int64_t value) {
    return put_number_cell(p, ref, format_index, [&](char* q) {
        if (value >= 0) return q + format_unsigned_to(q, uint64_t(value));
        *q++ = '-';
        return q + format_unsigned_to(q, uint64_t(0) - uint64_t(value));
    });
}

// Writes the text of a float and returns its length: format_float_to, or for columns of
// full-precision values format_full_precision_float_to, which gives the same text sooner.
using FloatFormat = size_t (*)(char*, double);

// Through a float format, which keeps a decimal point: serials of dates read "45000.0".
template <FloatFormat Format = format_float_to>
inline char* put_float_text_cell(char* p, const CellRef& ref, uint32_t format_index, double value) {
    return put_number_cell(p, ref, format_index, [&](char* q) { return q + Format(q, value); });
}

// Non-finite numbers have no cell value; whole numbers below 2^53 are written as integers.
template <FloatFormat Format = format_float_to>
inline char* put_float_rule_cell(char* p, const CellRef& ref, uint32_t format_index, double value) {
    if (std::fabs(value) < 9007199254740992.0) {
        int64_t whole = int64_t(value);
        if (double(whole) == value && whole != 0)
            return put_signed_cell(p, ref, format_index, whole);
    } else if (!std::isfinite(value)) {
        return put_empty_cell(p, ref, format_index);
    }
    return put_float_text_cell<Format>(p, ref, format_index, value);
}

// One cell into `out`, laid out by `put_cell(p)`.
template <class PutCell>
inline void write_one(ByteBuffer& out, const CellRef& ref, PutCell put_cell) {
    char* start = begin_cell(out, ref);
    finish_cell(out, start, put_cell(start));
}

CellError write_empty(ByteBuffer& out, const CellRef& ref, uint32_t format_index) {
    write_one(out, ref, [&](char* p) { return put_empty_cell(p, ref, format_index); });
    return {};
}

inline void write_boolean(ByteBuffer& out, const CellRef& ref, uint32_t format_index, bool value) {
    write_one(out, ref, [&](char* p) { return put_boolean_cell(p, ref, format_index, value); });
}

template <FloatFormat Format = format_float_to>
inline void write_float_text(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                             double value) {
    write_one(out, ref,
              [&](char* p) { return put_float_text_cell<Format>(p, ref, format_index, value); });
}

inline CellError write_float_rule(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                                  double value) {
    write_one(out, ref, [&](char* p) { return put_float_rule_cell(p, ref, format_index, value); });
    return {};
}

// A moment as whole seconds since 1970-01-01 and the fraction of the next second that has
// passed: the serial number shows both, so that 03:04:05.678 reads back as it was given.
struct Moment {
    int64_t seconds;
    double second_fraction;
};

// The serial number of a moment, or the failure that names its date when a sheet cannot
// hold that date.
struct Serial {
    double value;
    CellError error;
};

inline Serial moment_serial(Moment moment) {
    const int64_t days = floor_div(moment.seconds, kSecondsPerDay);
    int64_t second_of_day = moment.seconds % kSecondsPerDay;
    if (second_of_day < 0) second_of_day += kSecondsPerDay;
    if (!is_sheet_day(days)) [[unlikely]]
        return {0.0, {CellError::Kind::DateOutOfRange, 0, days}};
    return {serial_number(days, second_of_day, moment.second_fraction), {}};
}

template <FloatFormat Format = format_float_to>
inline CellError write_moment(ByteBuffer& out, const CellRef& ref, uint32_t format_index,
                              Moment moment) {
    const Serial serial = moment_serial(moment);
    if (serial.error.failed()) return serial.error;
    write_float_text<Format>(out, ref, format_index, serial.value);
    return {};
}

// Arrow kinds whose cells have a bounded size, laid out at a pointer.
template <class T>
char* put_integer_cell(char* p, const ArrayView& array, int64_t slot, const CellRef& ref,
                       uint32_t format_index) {
    if (array.is_null(slot)) return put_empty_cell(p, ref, format_index);
    T value = array.value<T>(slot);
    if constexpr (std::is_signed_v<T>) {
        return put_signed_cell(p, ref, format_index, int64_t(value));
    } else {
        return put_unsigned_cell(p, ref, format_index, uint64_t(value));
    }
}

char* put_boolean_column_cell(char* p, const ArrayView& array, int64_t slot, const CellRef& ref,
                              uint32_t format_index) {
    if (array.is_null(slot)) return put_empty_cell(p, ref, format_index);
    return put_boolean_cell(p, ref, format_index, array.bool_at(slot));
}

template <FloatFormat Format>
char* put_float64_cell(char* p, const ArrayView& array, int64_t slot, const CellRef& ref,
                       uint32_t format_index) {
    if (array.is_null(slot)) return put_empty_cell(p, ref, format_index);
    return put_float_rule_cell<Format>(p, ref, format_index, array.value<double>(slot));
}

char* put_float32_cell(char* p, const ArrayView& array, int64_t slot, const CellRef& ref,
                       uint32_t format_index) {
    if (array.is_null(slot)) return put_empty_cell(p, ref, format_index);
    return put_float_rule_cell(p, ref, format_index, double(array.value<float>(slot)));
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

// A count of units since 1970-01-01 as a moment.
template <int64_t UnitsPerSecond>
Moment units_moment(int64_t units) {
    if constexpr (UnitsPerSecond == 1) {
        return {units, 0.0};
    } else {
        int64_t part = units % UnitsPerSecond;
        if (part < 0) part += UnitsPerSecond;
        return {floor_div(units, UnitsPerSecond), double(part) / double(UnitsPerSecond)};
    }
}

// Calls `visit` with the count of `unit` in a second (a std::integral_constant), so that the
// writer of a column of timestamps is chosen once, for its unit.
template <class Visit>
ColumnCells with_units_per_second(TimeUnit unit, Visit visit) {
    switch (unit) {
        case TimeUnit::Second: return visit(std::integral_constant<int64_t, 1>{});
        case TimeUnit::Milli: return visit(std::integral_constant<int64_t, 1000>{});
        case TimeUnit::Micro: return visit(std::integral_constant<int64_t, 1000000>{});
        case TimeUnit::Nano: break;
    }
    return visit(std::integral_constant<int64_t, 1000000000>{});
}

template <int64_t UnitsPerSecond, FloatFormat Format>
CellError write_timestamp_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                               const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_moment<Format>(out, ref, format_index == kNoFormatIndex ? kDateTime : format_index,
                                units_moment<UnitsPerSecond>(array.value<int64_t>(slot)));
}

CellError write_date32_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    const int64_t days = array.value<int32_t>(slot);
    if (!is_sheet_day(days)) return {CellError::Kind::DateOutOfRange, 0, days};
    write_float_text(out, ref, format_index == kNoFormatIndex ? kDate : format_index,
                     serial_number(days, 0));
    return {};
}

// The time of day stays in the serial, although the default format shows the date.
CellError write_date64_cell(ByteBuffer& out, const ArrayView& array, int64_t slot,
                            const CellRef& ref, uint32_t format_index) {
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    return write_moment(out, ref, format_index == kNoFormatIndex ? kDate : format_index,
                        units_moment<1000>(array.value<int64_t>(slot)));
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
[[gnu::always_inline]] inline bool put_text_cell(ByteBuffer& out, const CellRef& ref,
                                                 uint32_t format_index, std::string_view text) {
    constexpr std::string_view open = "\" t=\"inlineStr\"><is><t>";
    constexpr std::string_view open_keeping_spaces =
        "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    constexpr std::string_view close = "</t></is></c>";
    char* start = out.prepare(ref.open.size() + ref.row.size() + kCellRoom + text.size());
    char* p = put_head(start, ref, format_index);
    // Two puts of fixed size, each a few moves: one of a chosen size would call memcpy.
    if (has_outer_white_space(text)) [[unlikely]]
        p = put(p, open_keeping_spaces);
    else p = put(p, open);
    const size_t plain = copy_plain_prefix(p, text);
    if (plain == text.size()) {
        finish_cell(out, start, put(p + plain, close));
        return true;
    }
    finish_cell(out, start, p + plain);
    if (!put_checked_text(out, text.substr(plain))) return false;
    out.append(close);
    return true;
}

// A text longer than a cell holds fails with its length. A text of at most
// kMaxCellCharacters bytes cannot be, so only longer ones are counted.
inline CellError check_text_length(std::string_view text) {
    if (text.size() <= kMaxCellCharacters) [[likely]]
        return {};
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

// A dictionary value is written as a value of the dictionary's own type would be; the
// indices are read as their own type, chosen with the writer.
template <class Index>
CellError write_dictionary_cell(ByteBuffer& out, const void* column, int64_t slot,
                                const CellRef& ref, uint32_t format_index) {
    const DictionaryColumn& dictionary = *static_cast<const DictionaryColumn*>(column);
    const ArrayView& indices = *dictionary.indices;
    if (indices.is_null(slot)) return write_empty(out, ref, format_index);
    return dictionary.values.write_cell(out, int64_t(indices.value<Index>(slot)), ref,
                                        format_index);
}

// Units since 1970-01-01 in UTC, shown as the wall-clock time of the column's zone.
template <int64_t UnitsPerSecond>
CellError write_zoned_timestamp_cell(ByteBuffer& out, const void* column, int64_t slot,
                                     const CellRef& ref, uint32_t format_index) {
    const ZonedTimestampColumn& zoned = *static_cast<const ZonedTimestampColumn*>(column);
    const ArrayView& array = *zoned.array;
    if (array.is_null(slot)) return write_empty(out, ref, format_index);
    Moment moment = units_moment<UnitsPerSecond>(array.value<int64_t>(slot));
    // Far outside the dates a sheet holds the offset cannot matter, and adding it could wrap.
    constexpr int64_t kFar = int64_t(1) << 60;
    if (moment.seconds > -kFar && moment.seconds < kFar)
        moment.seconds += zoned.zone->offset_at(moment.seconds);
    return write_moment(out, ref, format_index == kNoFormatIndex ? kDateTime : format_index,
                        moment);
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
            return write_moment(out, ref, format_index == kNoFormatIndex ? kDateTime : format_index,
                                {days * kSecondsPerDay + second, at.microsecond / 1e6});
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

// A run of columns of one writer, the writer's body inlined in the loop.
template <CellWriter Write>
CellError write_run(ByteBuffer& out, const CellRun& run, int64_t slot, std::string_view row) {
    for (size_t i = 0; i < run.count; ++i) {
        CellError error = Write(out, run.cells[i].column, slot, CellRef{run.opens[i], row},
                                run.format_indexes[i]);
        if (error.failed()) [[unlikely]] {
            error.run_position = i;
            return error;
        }
    }
    return {};
}

template <CellError (*Write)(ByteBuffer&, const ArrayView&, int64_t, const CellRef&, uint32_t)>
ColumnCells array_cells(const ArrayView& array) {
    return {from_array<Write>, &array, write_run<from_array<Write>>};
}

using PutColumnCell = char* (*)(char*, const ArrayView&, int64_t, const CellRef&, uint32_t);

// The most a cell of bounded size takes: its reference parts, moved 16 bytes at a time, and
// the cell's room.
constexpr size_t kBoundedCellRoom = 16 + 16 + kCellRoom;

template <PutColumnCell Put>
CellError write_bounded(ByteBuffer& out, const void* column, int64_t slot, const CellRef& ref,
                        uint32_t format_index) {
    write_one(out, ref, [&](char* p) {
        return Put(p, *static_cast<const ArrayView*>(column), slot, ref, format_index);
    });
    return {};
}

// A run of bounded cells takes its room once and commits once: the row's cells are laid out
// one after another without going back to the buffer.
template <PutColumnCell Put>
CellError write_bounded_run(ByteBuffer& out, const CellRun& run, int64_t slot,
                            std::string_view row) {
    char* const start = out.prepare(run.count * kBoundedCellRoom);
    char* p = start;
    for (size_t i = 0; i < run.count; ++i) {
        p = Put(p, *static_cast<const ArrayView*>(run.cells[i].column), slot,
                CellRef{run.opens[i], row}, run.format_indexes[i]);
    }
    out.commit(size_t(p - start));
    return {};
}

template <PutColumnCell Put>
ColumnCells bounded_cells(const ArrayView& array) {
    return {write_bounded<Put>, &array, write_bounded_run<Put>};
}

// Runs of at least this many columns read through their tile, this many rows at a time.
constexpr size_t kTiledRunFrom = 16;
constexpr int64_t kTileRows = 16;

// Copies each column's values for the rows from `slot` into the tile, a column at a time.
void fill_tile(RunTile& tile, const CellRun& run, int64_t slot) {
    const auto& first = *static_cast<const ArrayView*>(run.cells[0].column);
    tile.rows = std::min(kTileRows, first.length - slot);
    tile.words.resize(size_t(kTileRows) * run.count);
    for (size_t i = 0; i < run.count; ++i) {
        const auto& array = *static_cast<const ArrayView*>(run.cells[i].column);
        const char* values = static_cast<const char*>(array.values) + (array.offset + slot) * 8;
        for (int64_t r = 0; r < tile.rows; ++r)
            std::memcpy(&tile.words[size_t(r) * run.count + i], values + r * 8, 8);
    }
    tile.first_slot = slot;
}

// A run of float64 columns; a wide one reads its values through the run's tile.
template <FloatFormat Format>
CellError write_float64_run(ByteBuffer& out, const CellRun& run, int64_t slot,
                            std::string_view row) {
    if (run.count < kTiledRunFrom) {
        return write_bounded_run<put_float64_cell<Format>>(out, run, slot, row);
    }
    RunTile& tile = *run.tile;
    if (slot < tile.first_slot || slot >= tile.first_slot + tile.rows) fill_tile(tile, run, slot);
    const uint64_t* words = tile.words.data() + size_t(slot - tile.first_slot) * run.count;
    char* const start = out.prepare(run.count * kBoundedCellRoom);
    char* p = start;
    for (size_t i = 0; i < run.count; ++i) {
        const CellRef ref{run.opens[i], row};
        if (static_cast<const ArrayView*>(run.cells[i].column)->is_null(slot)) {
            p = put_empty_cell(p, ref, run.format_indexes[i]);
        } else {
            double value;
            std::memcpy(&value, &words[i], 8);
            p = put_float_rule_cell<Format>(p, ref, run.format_indexes[i], value);
        }
    }
    out.commit(size_t(p - start));
    return {};
}

// Whether the first values of a column are mostly numbers at full precision, judged by the
// length of their text: such a column is written with format_full_precision_float_to. The
// text is the same either way; a column whose values change their kind later on is only
// written more slowly.
using ValueAt = std::optional<double> (*)(const ArrayView&, int64_t);
bool looks_full_precision(const ArrayView& array, ValueAt value_at) {
    constexpr int64_t kSample = 32;
    // 16 significant digits and the point; short decimals and whole numbers take less.
    constexpr size_t kFullLength = 17;
    int64_t seen = 0, full = 0;
    char scratch[40];
    for (int64_t slot = 0; slot < array.length && seen < kSample; ++slot) {
        if (array.is_null(slot)) continue;
        const std::optional<double> value = value_at(array, slot);
        if (!value) continue;
        ++seen;
        full += format_float_to(scratch, std::fabs(*value)) >= kFullLength;
    }
    return seen > 0 && full * 4 >= seen * 3;
}

ColumnCells float64_cells(const ArrayView& array) {
    auto value_at = [](const ArrayView& column, int64_t slot) -> std::optional<double> {
        return column.value<double>(slot);
    };
    if (looks_full_precision(array, value_at)) {
        return {write_bounded<put_float64_cell<format_full_precision_float_to>>, &array,
                write_float64_run<format_full_precision_float_to>};
    }
    return {write_bounded<put_float64_cell<format_float_to>>, &array,
            write_float64_run<format_float_to>};
}

template <int64_t UnitsPerSecond>
ColumnCells timestamp_cells(const ArrayView& array) {
    auto value_at = [](const ArrayView& column, int64_t slot) -> std::optional<double> {
        const Serial serial =
            moment_serial(units_moment<UnitsPerSecond>(column.value<int64_t>(slot)));
        if (serial.error.failed()) return std::nullopt;
        return serial.value;
    };
    if (looks_full_precision(array, value_at)) {
        return array_cells<write_timestamp_cell<UnitsPerSecond, format_full_precision_float_to>>(
            array);
    }
    return array_cells<write_timestamp_cell<UnitsPerSecond, format_float_to>>(array);
}

ColumnCells arrow_column_cells(const ArrayView& array) {
    switch (array.kind) {
        case TypeKind::Boolean: return bounded_cells<put_boolean_column_cell>(array);
        case TypeKind::Int8: return bounded_cells<put_integer_cell<int8_t>>(array);
        case TypeKind::Int16: return bounded_cells<put_integer_cell<int16_t>>(array);
        case TypeKind::Int32: return bounded_cells<put_integer_cell<int32_t>>(array);
        case TypeKind::Int64: return bounded_cells<put_integer_cell<int64_t>>(array);
        case TypeKind::UInt8: return bounded_cells<put_integer_cell<uint8_t>>(array);
        case TypeKind::UInt16: return bounded_cells<put_integer_cell<uint16_t>>(array);
        case TypeKind::UInt32: return bounded_cells<put_integer_cell<uint32_t>>(array);
        case TypeKind::UInt64: return bounded_cells<put_integer_cell<uint64_t>>(array);
        case TypeKind::Float16: return array_cells<write_float16_cell>(array);
        case TypeKind::Float32: return bounded_cells<put_float32_cell>(array);
        case TypeKind::Float64: return float64_cells(array);
        case TypeKind::Timestamp:
            return with_units_per_second(array.unit, [&](auto units) {
                return timestamp_cells<decltype(units)::value>(array);
            });
        case TypeKind::Date32: return array_cells<write_date32_cell>(array);
        case TypeKind::Date64: return array_cells<write_date64_cell>(array);
        case TypeKind::Time32: return array_cells<write_time32_cell>(array);
        case TypeKind::Time64: return array_cells<write_time64_cell>(array);
        case TypeKind::Utf8:
        case TypeKind::LargeUtf8:
        case TypeKind::Utf8View: return array_cells<write_string_cell>(array);
        case TypeKind::Decimal32:
        case TypeKind::Decimal64:
        case TypeKind::Decimal128:
        case TypeKind::Decimal256: return array_cells<write_decimal_cell>(array);
        case TypeKind::Dictionary:
        case TypeKind::Null:
        case TypeKind::Other: break;
    }
    return array_cells<write_empty_cell>(array);
}

}  // namespace

ColumnCells arrow_cells(const ArrayView& array) { return arrow_column_cells(array); }

template <class Index>
ColumnCells dictionary_cells_of(const DictionaryColumn& column) {
    return {write_dictionary_cell<Index>, &column, write_run<write_dictionary_cell<Index>>};
}

ColumnCells dictionary_cells(const DictionaryColumn& column) {
    return arrow::visit_index_type(column.indices->index_kind, [&](auto index) {
        return dictionary_cells_of<decltype(index)>(column);
    });
}

ColumnCells zoned_timestamp_cells(const ZonedTimestampColumn& column) {
    return with_units_per_second(column.array->unit, [&](auto units) -> ColumnCells {
        constexpr CellWriter write = write_zoned_timestamp_cell<decltype(units)::value>;
        return {write, &column, write_run<write>};
    });
}

ColumnCells list_cells(const ListColumn& column) {
    return {write_list_cell, &column, write_run<write_list_cell>};
}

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
