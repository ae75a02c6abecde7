#include "xml/arrow_sheet_columns.hpp"

#include <algorithm>
#include <limits>

#include "xml/text.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

using arrow::ArrayView;
using arrow::TypeKind;

namespace {

bool is_offset_string(TypeKind kind) { return kind == TypeKind::Utf8 || kind == TypeKind::LargeUtf8; }

bool is_string_kind(TypeKind kind) {
    return is_offset_string(kind) || kind == TypeKind::Utf8View;
}

bool is_time_of_day(TypeKind kind) { return kind == TypeKind::Time32 || kind == TypeKind::Time64; }

// Characters a column of this type needs when its values are not measured.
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

}  // namespace

ArrowSheetColumns::ArrowSheetColumns(arrow::BatchList batches) : batches_(std::move(batches)) {}

size_t ArrowSheetColumns::column_count() const {
    if (batches_.empty() || !batches_.front().schema) return 0;
    return batches_.front().schema->fields.size();
}

std::string_view ArrowSheetColumns::column_name(size_t column) const {
    return batches_.front().schema->fields[column].name;
}

uint64_t ArrowSheetColumns::row_count() const {
    // Saturates: batches of a lying producer may claim more rows than 64 bits count, and a
    // sum that wrapped would pass the grid check.
    uint64_t rows = 0;
    for (const auto& batch : batches_) {
        if (__builtin_add_overflow(rows, uint64_t(batch.num_rows), &rows))
            return std::numeric_limits<uint64_t>::max();
    }
    return rows;
}

bool ArrowSheetColumns::holds_times_of_day(size_t column) const {
    const ArrayView& array = batches_.front().columns[column];
    if (array.kind == TypeKind::Dictionary)
        return array.dictionary && is_time_of_day(array.dictionary->kind);
    return is_time_of_day(array.kind);
}

Status ArrowSheetColumns::check() const {
    const size_t columns = column_count();
    if (columns == 0) return ok_status();
    const auto& fields = batches_.front().schema->fields;
    for (const auto& batch : batches_) {
        bool matches = batch.columns.size() >= columns && batch.num_rows >= 0;
        for (size_t c = 0; matches && c < columns; ++c) {
            const ArrayView& array = batch.columns[c];
            matches = array.length >= batch.num_rows &&
                      (!is_offset_string(fields[c].kind) || array.kind == fields[c].kind);
        }
        if (!matches) return WriteError::validation("Type mismatch");
    }
    // The names become header cells, table columns and parts of messages.
    for (size_t c = 0; c < columns; ++c) {
        if (!is_valid_utf8(fields[c].name))
            return WriteError::invalid_arrow_data("the name of column " + column_letters(c) +
                                                  " is not valid UTF-8");
    }
    return ok_status();
}

uint64_t ArrowSheetColumns::sampled_width(size_t column, uint64_t first, uint64_t count) const {
    const ArrayView& array = batches_.front().columns[column];
    const ArrayView* strings = nullptr;
    if (is_string_kind(array.kind)) {
        strings = &array;
    } else if (array.kind == TypeKind::Dictionary && array.dictionary &&
               is_string_kind(array.dictionary->kind)) {
        strings = array.dictionary;
    }
    if (!strings) return fixed_width(array.kind);
    uint64_t widest = 0;
    const int64_t length = array.length;
    const int64_t start = int64_t(std::min<uint64_t>(first, uint64_t(length)));
    const int64_t end = int64_t(std::min<uint64_t>(uint64_t(start) + count, uint64_t(length)));
    for (int64_t slot = start; slot < end; ++slot) {
        if (array.is_null(slot)) continue;
        int64_t value_slot = slot;
        if (strings != &array) {
            value_slot = array.dictionary_index(slot);
            if (strings->is_null(value_slot)) continue;
        }
        widest = std::max<uint64_t>(widest, strings->string_at(value_slot).size());
    }
    return widest;
}

}  // namespace brisk::xml
