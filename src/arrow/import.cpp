#include "arrow/import.hpp"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>
#include <type_traits>

#include "arrow/format.hpp"

namespace brisk::arrow {
namespace {

// Dictionaries may nest; anything deeper than this is a broken (perhaps cyclic) producer.
constexpr int kMaxDictionaryDepth = 16;

// Stands in for the offsets and data of empty string arrays whose producer left them NULL,
// so readers of the first and last offset need no special case.
alignas(8) constexpr uint8_t kZeros[16] = {};

// Owns a C structure moved out of its producer and releases it on destruction.
template <class T>
class Owned {
public:
    Owned() { std::memset(&value_, 0, sizeof(value_)); }
    explicit Owned(T* source) : value_(*source) { source->release = nullptr; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() { return &value_; }
    T* operator->() { return &value_; }
    void reset() {
        if (value_.release) value_.release(&value_);
        value_.release = nullptr;
    }
    T take() {
        T out = value_;
        value_.release = nullptr;
        return out;
    }

private:
    T value_;
};

// What a RecordBatch's `owner` holds: the imported array and the views of its dictionaries.
struct BatchOwner {
    ArrowArray array{};
    std::deque<ArrayView> dictionaries;  // a deque, so views keep their addresses

    BatchOwner() = default;
    BatchOwner(const BatchOwner&) = delete;
    BatchOwner& operator=(const BatchOwner&) = delete;
    ~BatchOwner() {
        if (array.release) array.release(&array);
    }
};

// A producer's text, shortened, for an error message.
std::string quoted(const char* text) {
    constexpr size_t kLimit = 64;
    std::string_view view(text ? text : "");
    std::string out = "'";
    if (view.size() > kLimit) {
        out.append(view.substr(0, kLimit));
        out += "...";
    } else {
        out.append(view);
    }
    out += "'";
    return out;
}

bool parse_type(const ArrowSchema* schema, int depth, ColumnType& out, std::string& error) {
    if (!schema) {
        error = "has no schema";
        return false;
    }
    if (!schema->release) {
        error = "has a released schema";
        return false;
    }
    if (!schema->format) {
        error = "has no format string";
        return false;
    }
    FormatType format;
    if (!parse_format(schema->format, format)) {
        error = "has the unknown format " + quoted(schema->format);
        return false;
    }
    if (!schema->dictionary) {
        out.kind = format.kind;
        out.unit = format.unit;
        out.decimal_scale = format.decimal_scale;
        return true;
    }
    if (!is_integer_kind(format.kind)) {
        error = "has the dictionary index format " + quoted(schema->format) +
                ", which is no integer type";
        return false;
    }
    if (depth >= kMaxDictionaryDepth) {
        error = "has dictionaries nested too deeply";
        return false;
    }
    auto values = std::make_shared<ColumnType>();
    if (!parse_type(schema->dictionary, depth + 1, *values, error)) {
        error = "dictionary " + error;
        return false;
    }
    out.kind = TypeKind::Dictionary;
    out.index_kind = format.kind;
    out.values = std::move(values);
    return true;
}

// The fields every array must have right, whatever its type.
bool check_array(const ArrowArray* array, std::string& error) {
    if (!array) {
        error = "has no array";
    } else if (!array->release) {
        error = "has a released array";
    } else if (array->length < 0 || array->offset < 0) {
        error = "has a negative length or offset";
    } else if (array->offset > std::numeric_limits<int64_t>::max() - array->length) {
        error = "has an offset and length beyond the 64-bit range";
    } else if (array->null_count < -1) {
        error = "has a negative null count";
    } else if (array->n_buffers < 0 || array->n_children < 0) {
        error = "has a negative buffer or child count";
    } else if (array->n_buffers > 0 && !array->buffers) {
        error = "has no buffer list";
    } else if (array->n_children > 0 && !array->children) {
        error = "has no child list";
    } else {
        return true;
    }
    return false;
}

bool expect_buffers(const ArrowArray* array, int64_t count, std::string& error) {
    if (array->n_buffers == count) return true;
    error = "has " + std::to_string(array->n_buffers) + " buffers where its type has " +
            std::to_string(count);
    return false;
}

bool bit_set(const uint8_t* bits, int64_t index) {
    return ((bits[index >> 3] >> (index & 7)) & 1) != 0;
}

template <class Offset>
bool check_offsets(const ArrowArray* array, ArrayView& view, std::string& error) {
    const auto* offsets = static_cast<const Offset*>(array->buffers[1]);
    Offset bytes = 0;
    if (!offsets) {
        if (view.length > 0) {
            error = "has no offsets buffer";
            return false;
        }
        view.values = kZeros;
        view.offset = 0;
    } else {
        const Offset* used = offsets + view.offset;
        if (used[0] < 0) {
            error = "has a negative string offset";
            return false;
        }
        for (int64_t k = 0; k < view.length; ++k) {
            if (used[k + 1] < used[k]) {
                error = "has decreasing string offsets";
                return false;
            }
        }
        bytes = used[view.length] - used[0];
        view.values = offsets;
    }
    view.data = static_cast<const uint8_t*>(array->buffers[2]);
    if (!view.data) {
        if (bytes > 0) {
            error = "has no string data buffer";
            return false;
        }
        view.data = kZeros;
    }
    return true;
}

bool check_string_views(const ArrowArray* array, ArrayView& view, std::string& error) {
    if (array->n_buffers < 3) {
        error = "has " + std::to_string(array->n_buffers) +
                " buffers where a string view array has at least 3";
        return false;
    }
    const void* const* buffers = array->buffers;
    const auto* views = static_cast<const uint8_t*>(buffers[1]);
    if (!views && view.length > 0) {
        error = "has no views buffer";
        return false;
    }
    const int64_t data_count = array->n_buffers - 3;
    const auto* sizes = static_cast<const int64_t*>(buffers[array->n_buffers - 1]);
    if (data_count > 0 && !sizes) {
        error = "has no buffer sizes";
        return false;
    }
    view.values = views;
    view.view_data = reinterpret_cast<const uint8_t* const*>(buffers + 2);
    view.view_data_count = data_count;
    for (int64_t k = 0; k < view.length; ++k) {
        if (view.is_null(k)) continue;
        const uint8_t* slot = views + (view.offset + k) * 16;
        int32_t size, index, start;
        std::memcpy(&size, slot, 4);
        if (size < 0) {
            error = "has a string view of negative length";
            return false;
        }
        if (size <= 12) continue;
        std::memcpy(&index, slot + 8, 4);
        std::memcpy(&start, slot + 12, 4);
        if (index < 0 || index >= data_count || !buffers[2 + index]) {
            error = "has a string view into a data buffer it does not have";
            return false;
        }
        int64_t size_of_buffer;
        std::memcpy(&size_of_buffer, sizes + index, 8);
        if (start < 0 || int64_t(start) + size > size_of_buffer) {
            error = "has a string view beyond the end of its data buffer";
            return false;
        }
    }
    return true;
}

template <class Index>
bool indices_in_range(const ArrayView& view, int64_t dictionary_length) {
    for (int64_t k = 0; k < view.length; ++k) {
        if (view.is_null(k)) continue;
        const Index index = view.value<Index>(k);
        if constexpr (std::is_signed_v<Index>) {
            if (index < 0) return false;
        }
        if (uint64_t(index) >= uint64_t(dictionary_length)) return false;
    }
    return true;
}

bool check_indices(const ArrayView& view, int64_t dictionary_length) {
    switch (view.index_kind) {
        case TypeKind::Int8: return indices_in_range<int8_t>(view, dictionary_length);
        case TypeKind::UInt8: return indices_in_range<uint8_t>(view, dictionary_length);
        case TypeKind::Int16: return indices_in_range<int16_t>(view, dictionary_length);
        case TypeKind::UInt16: return indices_in_range<uint16_t>(view, dictionary_length);
        case TypeKind::Int32: return indices_in_range<int32_t>(view, dictionary_length);
        case TypeKind::UInt32: return indices_in_range<uint32_t>(view, dictionary_length);
        case TypeKind::Int64: return indices_in_range<int64_t>(view, dictionary_length);
        default: return indices_in_range<uint64_t>(view, dictionary_length);
    }
}

// Builds the view of the slots [start, start + length) of `array` (already checked with
// check_array and known to hold them) and checks what reading those slots needs.
bool import_column(const ColumnType& type, const ArrowArray* array, int64_t start,
                   int64_t length, BatchOwner& owner, ArrayView& view, std::string& error) {
    view.kind = type.kind;
    view.unit = type.unit;
    view.decimal_scale = type.decimal_scale;
    view.offset = start;
    view.length = length;
    // Null slots and the values of other kinds are never read, so their buffers need no
    // check (producers differ on whether a null array carries a validity buffer).
    if (type.kind == TypeKind::Other || type.kind == TypeKind::Null) return true;

    if (array->n_buffers > 0) view.validity = static_cast<const uint8_t*>(array->buffers[0]);
    // Without a validity buffer there are no nulls, whatever the count claims.
    view.null_count = view.validity ? array->null_count : 0;

    switch (type.kind) {
        case TypeKind::Utf8:
            return expect_buffers(array, 3, error) && check_offsets<int32_t>(array, view, error);
        case TypeKind::LargeUtf8:
            return expect_buffers(array, 3, error) && check_offsets<int64_t>(array, view, error);
        case TypeKind::Utf8View:
            return check_string_views(array, view, error);
        default:
            break;
    }

    // Every other kind read has one buffer of fixed-width values (or indices, or bits).
    if (!expect_buffers(array, 2, error)) return false;
    view.values = array->buffers[1];
    if (!view.values && length > 0) {
        error = "has no values buffer";
        return false;
    }
    if (type.kind != TypeKind::Dictionary) return true;

    view.index_kind = type.index_kind;
    const ArrowArray* dictionary = array->dictionary;
    if (!check_array(dictionary, error)) {
        error = "dictionary " + error;
        return false;
    }
    ArrayView& values = owner.dictionaries.emplace_back();
    if (!import_column(*type.values, dictionary, dictionary->offset, dictionary->length, owner,
                       values, error)) {
        error = "dictionary " + error;
        return false;
    }
    view.dictionary = &values;
    if (!check_indices(view, values.length)) {
        error = "has a dictionary index outside its dictionary";
        return false;
    }
    return true;
}

// One column of a record batch: the slots of `child` that the struct's window covers.
bool import_child(const ColumnType& type, const ArrowArray& batch, const ArrowArray* child,
                  BatchOwner& owner, ArrayView& view, std::string& error) {
    if (!check_array(child, error)) return false;
    const int64_t rows_needed = batch.offset + batch.length;
    if (child->length < rows_needed) {
        error = "has " + std::to_string(child->length) + " rows where the record batch needs " +
                std::to_string(rows_needed);
        return false;
    }
    // child->offset + child->length fits in 64 bits, so this start does too.
    return import_column(type, child, child->offset + batch.offset, batch.length, owner, view,
                         error);
}

// Struct-level nulls would hide rows; the record batch form has none.
bool has_struct_nulls(const ArrowArray& array) {
    const auto* validity =
        array.n_buffers > 0 ? static_cast<const uint8_t*>(array.buffers[0]) : nullptr;
    if (!validity || array.null_count == 0) return false;
    for (int64_t k = array.offset; k < array.offset + array.length; ++k) {
        if (!bit_set(validity, k)) return true;
    }
    return false;
}

std::string stream_error(ArrowArrayStream* stream, int code) {
    const char* text = stream->get_last_error ? stream->get_last_error(stream) : nullptr;
    if (text && *text) return text;
    return "the producer reported error code " + std::to_string(code);
}

}  // namespace

bool import_schema(const ArrowSchema& schema, ImportedSchema& out, std::string& error) {
    if (!schema.release) {
        error = "the schema has been released";
        return false;
    }
    if (!schema.format || std::strcmp(schema.format, "+s") != 0 || schema.dictionary) {
        error = "a record batch must be a struct array, not format " + quoted(schema.format);
        return false;
    }
    if (schema.n_children < 0 || (schema.n_children > 0 && !schema.children)) {
        error = "the schema has an invalid list of fields";
        return false;
    }
    auto fields = std::make_shared<Schema>();
    out.columns.clear();
    for (int64_t i = 0; i < schema.n_children; ++i) {
        const ArrowSchema* child = schema.children[i];
        std::string name = child && child->name ? child->name : "";
        ColumnType type;
        if (!parse_type(child, 0, type, error)) {
            error = "column " + std::to_string(i) + " (" + quoted(name.c_str()) + ") " + error;
            return false;
        }
        fields->fields.push_back(Field{std::move(name), type.kind});
        out.columns.push_back(std::move(type));
    }
    out.schema = std::move(fields);
    return true;
}

bool import_batch(const ImportedSchema& schema, ArrowArray* array, RecordBatch& out,
                  std::string& error) {
    Owned<ArrowArray> guard(array);
    if (!guard->release) {
        error = "the array has been released";
        return false;
    }
    auto owner = std::make_shared<BatchOwner>();
    owner->array = guard.take();
    const ArrowArray& batch = owner->array;

    if (!check_array(&batch, error)) {
        error = "the record batch " + error;
        return false;
    }
    if (batch.n_buffers != 1) {
        error = "the record batch has " + std::to_string(batch.n_buffers) +
                " buffers where a struct array has 1";
        return false;
    }
    const auto column_count = int64_t(schema.columns.size());
    if (batch.n_children != column_count) {
        error = "the record batch has " + std::to_string(batch.n_children) +
                " columns where its schema has " + std::to_string(column_count);
        return false;
    }
    if (has_struct_nulls(batch)) {
        error = "the record batch has nulls at the struct level";
        return false;
    }

    std::vector<ArrayView> columns(static_cast<size_t>(column_count));
    for (int64_t i = 0; i < column_count; ++i) {
        const auto index = size_t(i);
        if (!import_child(schema.columns[index], batch, batch.children[i], *owner,
                          columns[index], error)) {
            error = "column " + std::to_string(i) + " (" +
                    quoted(schema.schema->fields[index].name.c_str()) + ") " + error;
            return false;
        }
    }

    out.schema = schema.schema;
    out.columns = std::move(columns);
    out.num_rows = batch.length;
    out.owner = std::move(owner);
    return true;
}

bool import_record_batch(ArrowSchema* schema, ArrowArray* array, RecordBatch& out,
                         std::string& error) {
    Owned<ArrowArray> array_guard(array);
    Owned<ArrowSchema> schema_guard(schema);
    ImportedSchema parsed;
    if (!import_schema(*schema_guard.get(), parsed, error)) return false;
    schema_guard.reset();
    ArrowArray moved = array_guard.take();
    return import_batch(parsed, &moved, out, error);
}

bool read_stream(ArrowArrayStream* source, BatchList& out, std::string& error) {
    Owned<ArrowArrayStream> stream(source);
    if (!stream->release) {
        error = "the stream has been released";
        return false;
    }
    if (!stream->get_schema || !stream->get_next) {
        error = "the stream lacks its get_schema or get_next callback";
        return false;
    }

    ImportedSchema parsed;
    {
        Owned<ArrowSchema> schema;
        const int code = stream->get_schema(stream.get(), schema.get());
        if (code != 0) {
            error = stream_error(stream.get(), code);
            return false;
        }
        if (!import_schema(*schema.get(), parsed, error)) return false;
    }

    for (;;) {
        Owned<ArrowArray> next;
        const int code = stream->get_next(stream.get(), next.get());
        if (code != 0) {
            error = stream_error(stream.get(), code);
            return false;
        }
        if (!next->release) return true;  // the end of the stream
        ArrowArray moved = next.take();
        RecordBatch batch;
        if (!import_batch(parsed, &moved, batch, error)) return false;
        out.push_back(std::move(batch));
    }
}

}  // namespace brisk::arrow
