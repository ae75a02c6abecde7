/*
 * Presents Arrow record batches as sheet columns, taken either from a batch list held whole or
 * from a stream read one batch at a time. Both constructors fix each column's value kind from the
 * schema. choose_cells builds one ColumnCells per batch and column, through dictionary and
 * zoned-timestamp entries it keeps beside cells_, so it reruns whenever the loaded batches or the
 * zones change. load_block drops the previous batch, then pulls and checks the next streamed one.
 * sampled_width measures first-batch values to size a column.
 */
#include "xml/arrow_sheet_columns.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "arrow/format.hpp"
#include "model/grid.hpp"
#include "xml/format_width.hpp"
#include "xml/serial_date.hpp"
#include "xml/text.hpp"
#include "xml/text_width.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

using arrow::ArrayView;
using arrow::TimeUnit;
using arrow::TypeKind;

namespace {

// Only Utf8 and LargeUtf8 are offset strings here, and check_batch compares just these two kinds
// against the schema.
bool is_offset_string(TypeKind kind) {
    return kind == TypeKind::Utf8 || kind == TypeKind::LargeUtf8;
}

bool is_string_kind(TypeKind kind) { return is_offset_string(kind) || kind == TypeKind::Utf8View; }

// Stands for a column a batch lacks: its cells are empty.
const ArrayView kMissingColumn{};

// Integer kinds are caught before the switch. Any kind not listed, such as Null or Dictionary, is
// Other.
ValueKind value_kind_of(TypeKind kind) {
    if (arrow::is_integer_kind(kind)) return ValueKind::Integer;
    switch (kind) {
        case TypeKind::Float16:
        case TypeKind::Float32:
        case TypeKind::Float64: return ValueKind::Float;
        case TypeKind::Decimal32:
        case TypeKind::Decimal64:
        case TypeKind::Decimal128:
        case TypeKind::Decimal256: return ValueKind::Decimal;
        case TypeKind::Date32:
        case TypeKind::Date64: return ValueKind::Date;
        case TypeKind::Timestamp: return ValueKind::Datetime;
        case TypeKind::Time32:
        case TypeKind::Time64: return ValueKind::Time;
        case TypeKind::Boolean: return ValueKind::Boolean;
        case TypeKind::Utf8:
        case TypeKind::LargeUtf8:
        case TypeKind::Utf8View: return ValueKind::Text;
        default: return ValueKind::Other;
    }
}

// Characters a column of this type gets at least: all it gets when its values are not
// measured, and the room its values are commonly given when they are.
uint64_t fixed_width(TypeKind kind) {
    switch (kind) {
        case TypeKind::Boolean: return 6;
        case TypeKind::Int8:
        case TypeKind::Int16:
        case TypeKind::UInt8:
        case TypeKind::UInt16: return 8;
        case TypeKind::Int32:
        case TypeKind::Int64:
        case TypeKind::UInt32:
        case TypeKind::UInt64: return 12;
        case TypeKind::Float32:
        case TypeKind::Float64: return 12;
        case TypeKind::Timestamp: return 20;
        case TypeKind::Date32:
        case TypeKind::Date64: return 12;
        default: return 10;
    }
}

// The format a column of this kind shows its numbers in when the caller gives none.
NumberFormat::Kind usual_format(TypeKind kind) {
    switch (kind) {
        case TypeKind::Timestamp: return NumberFormat::Kind::Datetime;
        case TypeKind::Date32:
        case TypeKind::Date64: return NumberFormat::Kind::Date;
        case TypeKind::Time32:
        case TypeKind::Time64: return NumberFormat::Kind::TimeOfDay;
        default: return NumberFormat::Kind::General;
    }
}

// floor_div keeps the time of day non-negative before the epoch: -1 second gives the day before
// the epoch, at its last second.
double serial_of_seconds(int64_t seconds) {
    const int64_t days = floor_div(seconds, kSecondsPerDay);
    return serial_number(days, seconds - days * kSecondsPerDay);
}

int64_t units_per_second(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 1;
        case TimeUnit::Milli: return 1000;
        case TimeUnit::Micro: return 1000000;
        case TimeUnit::Nano: return 1000000000;
    }
    return 1;
}

// The number the cell of a non-null slot holds: the value itself, or the serial number of a
// date, date-time or time of day. None for kinds that hold no number and for the values
// written as empty cells.
std::optional<double> cell_number(const ArrayView& array, int64_t slot) {
    double value = 0;
    switch (array.kind) {
        case TypeKind::Int8: value = array.value<int8_t>(slot); break;
        case TypeKind::Int16: value = array.value<int16_t>(slot); break;
        case TypeKind::Int32: value = array.value<int32_t>(slot); break;
        case TypeKind::Int64: value = double(array.value<int64_t>(slot)); break;
        case TypeKind::UInt8: value = array.value<uint8_t>(slot); break;
        case TypeKind::UInt16: value = array.value<uint16_t>(slot); break;
        case TypeKind::UInt32: value = array.value<uint32_t>(slot); break;
        case TypeKind::UInt64: value = double(array.value<uint64_t>(slot)); break;
        case TypeKind::Float16: value = array.half_float_value(slot); break;
        case TypeKind::Float32: value = array.value<float>(slot); break;
        case TypeKind::Float64: value = array.value<double>(slot); break;
        case TypeKind::Decimal32:
        case TypeKind::Decimal64:
        case TypeKind::Decimal128:
        case TypeKind::Decimal256: value = array.decimal_value(slot); break;
        // Date32 counts days and Date64 milliseconds. Timestamps are floored to whole seconds in
        // their unit, so 1500 ms becomes 1 s and -500 ms becomes -1 s.
        case TypeKind::Date32: value = serial_number(array.value<int32_t>(slot), 0); break;
        case TypeKind::Date64:
            value = serial_of_seconds(floor_div(array.value<int64_t>(slot), 1000));
            break;
        case TypeKind::Timestamp:
            value = serial_of_seconds(
                floor_div(array.value<int64_t>(slot), units_per_second(array.unit)));
            break;
        // A time of day becomes a fraction of a day: 43200 seconds give 0.5.
        case TypeKind::Time32:
            value = double(array.value<int32_t>(slot)) / double(units_per_second(array.unit)) /
                    double(kSecondsPerDay);
            break;
        case TypeKind::Time64:
            value = double(array.value<int64_t>(slot)) / double(units_per_second(array.unit)) /
                    double(kSecondsPerDay);
            break;
        default: return std::nullopt;
    }
    // A float NaN or infinity has no cell number, so its cell is written empty.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool holds_numbers(TypeKind kind) {
    return kind != TypeKind::Null && kind != TypeKind::Boolean && kind != TypeKind::Other &&
           kind != TypeKind::Dictionary && !is_string_kind(kind);
}

// What a column of this type holds; a dictionary's values decide for it (none without a
// dictionary type).
ValueKind column_value_kind(TypeKind kind, std::optional<TypeKind> dictionary_values) {
    if (kind != TypeKind::Dictionary) return value_kind_of(kind);
    return dictionary_values ? value_kind_of(*dictionary_values) : ValueKind::Other;
}

}  // namespace

// Rows are counted over all batches up front. The schema and the value kinds come from the first
// batch; a column that batch lacks takes kMissingColumn's kind. An empty list leaves no schema, so
// column_count is 0 and choose_cells builds nothing.
ArrowSheetColumns::ArrowSheetColumns(arrow::BatchList batches) : batches_(std::move(batches)) {
    blocks_read_ = batches_.size();
    for (const auto& batch : batches_) count_rows(batch);
    if (!batches_.empty()) {
        schema_ = batches_.front().schema;
        for (size_t c = 0; c < column_count(); ++c) {
            const ArrayView& array =
                c < batches_.front().columns.size() ? batches_.front().columns[c] : kMissingColumn;
            kinds_.push_back(column_value_kind(
                array.kind,
                array.dictionary ? std::optional(array.dictionary->kind) : std::nullopt));
        }
    }
    choose_cells();
}

// No batch is read here. The kinds come from the imported schema, and cells exist only after
// load_block brings in a batch.
ArrowSheetColumns::ArrowSheetColumns(arrow::BatchStream stream)
    : stream_(std::move(stream)), streamed_(true) {
    const arrow::ImportedSchema& schema = stream_->schema();
    schema_ = schema.schema;
    for (const arrow::ColumnType& type : schema.columns)
        kinds_.push_back(column_value_kind(
            type.kind, type.values ? std::optional(type.values->kind) : std::nullopt));
}

// Only a streamed sheet lets go of its rows. A batch list keeps them, so its cells and sampled
// widths stay available.
void ArrowSheetColumns::release_rows() {
    if (!streamed_) return;
    stream_.reset();
    drop_loaded();
}

void ArrowSheetColumns::drop_loaded() {
    // first_loaded_ moves past the dropped batches so that block numbers stay absolute. After
    // block 0 is dropped it is 1, and the next batch read becomes block 1.
    first_loaded_ += batches_.size();
    batches_.clear();
    cells_.clear();
    dictionary_columns_.clear();
    zoned_columns_.clear();
}

// On overflow the count sticks at the largest uint64_t instead of wrapping.
void ArrowSheetColumns::count_rows(const arrow::RecordBatch& batch) {
    if (__builtin_add_overflow(rows_, uint64_t(batch.num_rows), &rows_))
        rows_ = std::numeric_limits<uint64_t>::max();
}

// Only timestamp fields carry a zone. Other columns give an empty name, which apply_zones skips.
std::string_view ArrowSheetColumns::column_time_zone(size_t column) const {
    const arrow::Field& field = schema_->fields[column];
    return field.kind == TypeKind::Timestamp ? std::string_view(field.time_zone)
                                             : std::string_view();
}

// Cells are rebuilt so that the loaded batch uses the zones at once. A column beyond the vector's
// end gets no zone.
void ArrowSheetColumns::use_time_zones(std::vector<std::shared_ptr<const TimeZone>> zones) {
    zones_ = std::move(zones);
    choose_cells();
}

// A dictionary's values are turned into cells first, without a zone. A timestamp goes through a
// zoned entry only when its column has a zone; every other array goes straight to arrow_cells.
ColumnCells ArrowSheetColumns::cells_of(const ArrayView& array, const TimeZone* zone) {
    if (array.kind == TypeKind::Dictionary && array.dictionary) {
        ColumnCells values = cells_of(*array.dictionary, nullptr);
        return dictionary_cells(dictionary_columns_.emplace_back(DictionaryColumn{&array, values}));
    }
    if (array.kind == TypeKind::Timestamp && zone)
        return zoned_timestamp_cells(
            zoned_columns_.emplace_back(ZonedTimestampColumn{&array, zone}));
    return arrow_cells(array);
}

void ArrowSheetColumns::choose_cells() {
    // All three lists are cleared together, since the cells built here go through the dictionary
    // and zoned entries.
    cells_.clear();
    dictionary_columns_.clear();
    zoned_columns_.clear();
    const size_t columns = column_count();
    // cells_ is batch-major: 2 batches of 3 columns give 6 entries, with column 1 of the second
    // batch at index 4.
    for (const auto& batch : batches_) {
        for (size_t c = 0; c < columns; ++c) {
            const TimeZone* zone = c < zones_.size() ? zones_[c].get() : nullptr;
            // A batch short of columns fails the sheet's check before any cell is written.
            cells_.push_back(c < batch.columns.size() ? cells_of(batch.columns[c], zone)
                                                      : arrow_cells(kMissingColumn));
        }
    }
}

Result<bool> ArrowSheetColumns::load_block(size_t block) {
    // `block` counts from the first batch ever read, and any block below the next unread one
    // answers true without reading. False means no stream is left, or the stream has ended.
    if (block < first_loaded_ + batches_.size()) return true;
    if (!stream_) return false;
    // The batch before goes first: a streamed sheet holds one batch at a time. A stream that
    // ended or failed has let its producer go already; release_rows() drops the rest.
    drop_loaded();
    Result<std::optional<arrow::RecordBatch>> next = stream_->next();
    if (!next) return WriteError::unreadable_stream(std::move(next.error().message));
    if (!next.value()) return false;
    arrow::RecordBatch& batch = *next.value();
    // The batch is checked before its rows are counted or it is stored, so a mismatched batch adds
    // nothing and only yields the error.
    if (Status checked = check_batch(batch); !checked) return checked.error();
    count_rows(batch);
    batches_.push_back(std::move(batch));
    ++blocks_read_;
    choose_cells();
    return true;
}

// Zero until a schema is known, as with an empty batch list.
size_t ArrowSheetColumns::column_count() const { return schema_ ? schema_->fields.size() : 0; }

std::string_view ArrowSheetColumns::column_name(size_t column) const {
    return schema_->fields[column].name;
}

Status ArrowSheetColumns::check_batch(const arrow::RecordBatch& batch) const {
    const size_t columns = column_count();
    const auto& fields = schema_->fields;
    // A batch may carry more arrays than the schema has fields; only the first ones are checked,
    // each needing at least num_rows slots. Of the kinds, only Utf8 and LargeUtf8 are compared
    // with the schema, and they must match exactly because their offsets differ in width.
    bool matches = batch.columns.size() >= columns && batch.num_rows >= 0;
    for (size_t c = 0; matches && c < columns; ++c) {
        const ArrayView& array = batch.columns[c];
        matches = array.length >= batch.num_rows &&
                  (!is_offset_string(fields[c].kind) || array.kind == fields[c].kind);
    }
    if (!matches) return WriteError::validation("Type mismatch");
    return ok_status();
}

Status ArrowSheetColumns::check() const {
    const size_t columns = column_count();
    if (columns == 0) return ok_status();
    for (const auto& batch : batches_)
        if (Status checked = check_batch(batch); !checked) return checked;
    // The names become header cells, table columns and parts of messages.
    const auto& fields = schema_->fields;
    for (size_t c = 0; c < columns; ++c) {
        if (!is_valid_utf8(fields[c].name))
            return WriteError::invalid_arrow_data("the name of column " + grid::column_letters(c) +
                                                  " is not valid UTF-8");
    }
    return ok_status();
}

// Texts count their characters. Numbers, dates and times widen their column beyond its fixed
// width when their text in the format is longer; booleans and other kinds keep it.
uint64_t ArrowSheetColumns::sampled_width(size_t column, uint64_t first, uint64_t count,
                                          const NumberFormat* format) const {
    // Only batch 0 is ever sampled. A streamed sheet that has moved past it, or a sheet with no
    // batches, measures 0.
    if (first_loaded_ != 0 || batches_.empty()) return 0;  // the first batch is gone
    const ArrayView& array = batches_.front().columns[column];
    // A dictionary's slots show the values they refer to.
    const ArrayView* values = &array;
    if (array.kind == TypeKind::Dictionary && array.dictionary) values = array.dictionary;
    const TypeKind kind = values->kind;
    const bool strings = is_string_kind(kind);
    // Booleans and other values that are neither text nor numbers get the fixed width of the outer
    // kind, so a dictionary of them gets the default 10.
    if (!strings && !holds_numbers(kind)) return fixed_width(array.kind);
    // Without a given format, numbers are measured in the usual format of the values' kind; a
    // date, for example, in the date format.
    const FormatWidth number_width(format ? *format : NumberFormat{usual_format(kind), {}});
    // Texts start from 0 and may end narrower than the fixed width. Numbers never fall below it,
    // so an Int32 column holding only 7 stays at 12.
    uint64_t widest = strings ? 0 : fixed_width(array.kind);
    const int64_t length = array.length;
    // The slots are clamped to the array: first 5 and count 10 on 8 slots read slots 5 to 7.
    const int64_t start = int64_t(std::min<uint64_t>(first, uint64_t(length)));
    const int64_t end = int64_t(std::min<uint64_t>(uint64_t(start) + count, uint64_t(length)));
    for (int64_t slot = start; slot < end; ++slot) {
        // A null at either level is skipped. A dictionary slot is first mapped to its value slot.
        if (array.is_null(slot)) continue;
        const int64_t value_slot = values == &array ? slot : array.dictionary_index(slot);
        if (values->is_null(value_slot)) continue;
        if (strings) {
            widest = std::max(widest, text_width(values->string_at(value_slot)));
        } else if (const std::optional<double> number = cell_number(*values, value_slot)) {
            widest = std::max(widest, number_width.of(*number));
        }
    }
    return widest;
}

}  // namespace brisk::xml
