#include "xml/columns.hpp"

#include <algorithm>

#include "xml/text.hpp"

namespace brisk::xml {

using arrow::ArrayView;
using arrow::TypeKind;

namespace {

constexpr double kDefaultWidth = 8.43;
constexpr double kPixelsPerCharacter = 7.0;
constexpr double kAutoWidthFactor = 1.2;
constexpr double kAutoWidthMargin = 2.0;
constexpr double kAutoWidthMaximum = 100.0;
constexpr int64_t kSampledRows = 100;

bool is_string_kind(TypeKind kind) {
    return kind == TypeKind::Utf8 || kind == TypeKind::LargeUtf8 || kind == TypeKind::Utf8View;
}

// Characters a column of this type needs when its values are not measured.
double fixed_width(TypeKind kind) {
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

double column_width(std::string_view name, const ArrayView& array, const SheetOptions& options) {
    if (options.column_widths) {
        auto given = options.column_widths->find(std::string(name));
        if (given != options.column_widths->end()) {
            switch (given->second.kind) {
                case ColumnWidth::Kind::Characters: return given->second.value;
                case ColumnWidth::Kind::Pixels: return given->second.value / kPixelsPerCharacter;
                case ColumnWidth::Kind::Automatic: break;
            }
            return automatic_width(name, array, options.data_start_row);
        }
    }
    if (options.auto_width) return automatic_width(name, array, options.data_start_row);
    return kDefaultWidth;
}

}  // namespace

bool needs_column_section(const SheetOptions& options) {
    return options.auto_width || options.column_widths.has_value() ||
           !options.hidden_columns.empty();
}

double automatic_width(std::string_view name, const ArrayView& array, uint64_t data_start_row) {
    uint64_t widest = name.size();
    const ArrayView* strings = nullptr;
    if (is_string_kind(array.kind)) {
        strings = &array;
    } else if (array.kind == TypeKind::Dictionary && array.dictionary &&
               is_string_kind(array.dictionary->kind)) {
        strings = array.dictionary;
    }
    if (strings) {
        int64_t length = array.length;
        int64_t first = int64_t(std::min<uint64_t>(data_start_row, uint64_t(length)));
        int64_t last = std::min(first + kSampledRows, length);
        for (int64_t slot = first; slot < last; ++slot) {
            if (array.is_null(slot)) continue;
            int64_t value_slot = slot;
            if (strings != &array) {
                value_slot = array.dictionary_index(slot);
                if (strings->is_null(value_slot)) continue;
            }
            widest = std::max<uint64_t>(widest, strings->string_at(value_slot).size());
        }
    } else {
        widest = std::max<uint64_t>(widest, uint64_t(fixed_width(array.kind)));
    }
    return std::min(double(widest) * kAutoWidthFactor + kAutoWidthMargin, kAutoWidthMaximum);
}

void write_columns(ByteBuffer& out, const arrow::RecordBatch& first_batch,
                   const SheetOptions& options) {
    const auto& fields = first_batch.schema->fields;
    bool any_hidden = !options.hidden_columns.empty();
    out.append("<cols>");
    for (size_t i = 0; i < fields.size(); ++i) {
        out.append("<col min=\"");
        format_integer(out, uint64_t(i + 1));
        out.append("\" max=\"");
        format_integer(out, uint64_t(i + 1));
        out.append("\" width=\"");
        format_float(out, column_width(fields[i].name, first_batch.columns[i], options));
        out.append("\" customWidth=\"1\"");
        if (any_hidden && options.hidden_columns.count(i)) out.append(" hidden=\"1\"");
        out.append("/>");
    }
    out.append("</cols>");
}

}  // namespace brisk::xml
