/*
 * Turns a producer's Arrow C structures into RecordBatch values whose ArrayViews point at the
 * producer's buffers. import_schema requires a struct schema and parses each field's type,
 * recursing into dictionaries. import_batch moves one struct array into a shared BatchOwner, then
 * checks each child and builds its view, checking the offsets, string views and dictionary indices
 * that reading values relies on. BatchStream parses a stream's schema once in open and imports one
 * batch per call to next; read_stream drains it into a list. Each failure becomes a validation
 * error prefixed with where it lies.
 */
#include "arrow/import.hpp"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "arrow/format.hpp"
#include "arrow/readable_memory.hpp"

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
    // An empty Owned is zeroed, so its release is null and reset does nothing until a producer
    // callback fills it through get().
    Owned() { std::memset(&value_, 0, sizeof(value_)); }
    // Copies the structure and nulls the source's release, which marks the source as moved so the
    // structure is released once, by this Owned.
    explicit Owned(T* source) : value_(*source) { source->release = nullptr; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() { return &value_; }
    T* operator->() { return &value_; }
    // Calls the producer's release at most once: the pointer is cleared afterwards, and a null
    // release (moved out or never filled) is skipped.
    void reset() {
        if (value_.release) value_.release(&value_);
        value_.release = nullptr;
    }
    // Returns the structure by value and gives up ownership; whoever receives it must release it,
    // as BatchOwner does.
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
    // Released in the destructor when the last RecordBatch sharing this owner goes; every view of
    // the batch points into buffers this array reaches.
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
    // Keeps messages short: a 100-byte text shows its first 64 bytes and "...", inside single
    // quotes; a null text shows as ''.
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

// A refusal of the producer's data; the Python side reports it as a ValueError.
WriteError invalid(std::string text) { return WriteError::validation(std::move(text)); }

// `error` with `context` put before its text, naming where the fault lies.
WriteError within(std::string context, WriteError error) {
    // Each level prefixes its own context, so a bad format two dictionaries deep reads "column 0
    // ('x') dictionary dictionary has the unknown format ...".
    error.message.insert(0, context);
    return error;
}

Result<ColumnType> parse_type(const ArrowSchema* schema, int depth) {
    if (!schema) return invalid("has no schema");
    if (!schema->release) return invalid("has a released schema");
    if (!schema->format) return invalid("has no format string");
    std::optional<FormatType> format = parse_format(schema->format);
    if (!format) return invalid("has the unknown format " + quoted(schema->format));
    ColumnType out;
    if (!schema->dictionary) {
        out.kind = format->kind;
        out.unit = format->unit;
        out.decimal_scale = format->decimal_scale;
        out.time_zone = format->time_zone;
        return out;
    }
    // A field with a dictionary has its format read as the index type; only the eight integer
    // kinds may serve, so "g" is refused.
    if (!is_integer_kind(format->kind)) {
        return invalid("has the dictionary index format " + quoted(schema->format) +
                       ", which is no integer type");
    }
    // Depth is 0 at the column, so at most 16 nested dictionaries are parsed before refusal, which
    // also ends a dictionary pointer that loops back.
    if (depth >= kMaxDictionaryDepth) return invalid("has dictionaries nested too deeply");
    Result<ColumnType> values = parse_type(schema->dictionary, depth + 1);
    if (!values) return within("dictionary ", std::move(values.error()));
    out.kind = TypeKind::Dictionary;
    out.index_kind = format->kind;
    out.values = std::make_shared<const ColumnType>(std::move(values.value()));
    return out;
}

// The fields every array must have right, whatever its type.
Status check_array(const ArrowArray* array) {
    if (!array) return invalid("has no array");
    if (!array->release) return invalid("has a released array");
    if (array->length < 0 || array->offset < 0) return invalid("has a negative length or offset");
    // Offset plus length must fit in 64 bits (offset 2^63 - 10 with length 20 is refused), so
    // later sums of a window's start and length cannot overflow.
    if (array->offset > std::numeric_limits<int64_t>::max() - array->length) {
        return invalid("has an offset and length beyond the 64-bit range");
    }
    // A null count of -1 means unknown in the C interface and is accepted.
    if (array->null_count < -1) return invalid("has a negative null count");
    if (array->n_buffers < 0 || array->n_children < 0) {
        return invalid("has a negative buffer or child count");
    }
    // The lists are needed only for positive counts, so a zero count with a null pointer passes.
    if (array->n_buffers > 0 && !array->buffers) return invalid("has no buffer list");
    if (array->n_children > 0 && !array->children) return invalid("has no child list");
    return ok_status();
}

Status expect_buffers(const ArrowArray* array, int64_t count) {
    if (array->n_buffers == count) return ok_status();
    return invalid("has " + std::to_string(array->n_buffers) + " buffers where its type has " +
                   std::to_string(count));
}

// Bits count from the least significant bit of each byte, as in Arrow bitmaps.
bool bit_set(const uint8_t* bits, int64_t index) {
    return ((bits[index >> 3] >> (index & 7)) & 1) != 0;
}

// The text bytes [first, last) of a string array's data buffer lie in memory the process can
// read, and hold none of the array's other buffers: a real producer's buffers do not overlap.
// A producer that lies about its last offset is caught here when the offsets run into another
// of its buffers or into memory that cannot be read; a lie within readable memory gives
// wrong text, but no fault.
Status check_text_extent(const ArrowArray* array, const uint8_t* data, uint64_t first,
                         uint64_t last) {
    // An empty range reads no text and needs no check.
    if (last == first) return ok_status();
    const auto base = reinterpret_cast<uintptr_t>(data);
    uintptr_t begin = 0, end = 0;
    // If adding an offset to the base address wraps around, the range cannot lie in the buffer and
    // is refused.
    bool past =
        __builtin_add_overflow(base, first, &begin) || __builtin_add_overflow(base, last, &end);
    // Only buffers 0 and 1 (validity and offsets) are compared: one that starts strictly inside
    // the text means the offsets run into it. Data at address 4096 with last 4096 ends at 8192, so
    // offsets at 6144 are refused.
    for (int64_t k = 0; k < 2 && !past; ++k) {
        const auto other = reinterpret_cast<uintptr_t>(array->buffers[k]);
        past = other > begin && other < end;
    }
    if (past || !readable_memory(data, first, last))
        return invalid("has string offsets past the end of its data buffer");
    return ok_status();
}

template <class Offset>
Status check_offsets(const ArrowArray* array, ArrayView& view) {
    // Offsets are read from view.offset, the start of this column's window, so only the window's
    // length + 1 offsets are read and checked.
    const auto* offsets = static_cast<const Offset*>(array->buffers[1]);
    Offset bytes = 0;
    // A null offsets buffer is allowed only for an empty window; kZeros then supplies two zero
    // offsets, and view.offset is reset to 0 so readers start at its front.
    if (!offsets) {
        if (view.length > 0) return invalid("has no offsets buffer");
        view.values = kZeros;
        view.offset = 0;
    } else {
        const Offset* used = offsets + view.offset;
        // A non-negative first offset and no decrease after it make every offset in the window
        // non-negative; offsets 3, 5, 5, 9 give bytes = 9 - 3 = 6.
        if (used[0] < 0) return invalid("has a negative string offset");
        for (int64_t k = 0; k < view.length; ++k) {
            if (used[k + 1] < used[k]) return invalid("has decreasing string offsets");
        }
        bytes = used[view.length] - used[0];
        view.values = offsets;
    }
    view.data = static_cast<const uint8_t*>(array->buffers[2]);
    // A null data buffer passes only when the window holds no text; readers then point at kZeros.
    if (!view.data) {
        if (bytes > 0) return invalid("has no string data buffer");
        view.data = kZeros;
        return ok_status();
    }
    if (bytes == 0) return ok_status();
    const auto* used = static_cast<const Offset*>(view.values) + view.offset;
    return check_text_extent(array, view.data, uint64_t(used[0]), uint64_t(used[view.length]));
}

Status check_string_views(const ArrowArray* array, ArrayView& view) {
    if (array->n_buffers < 3) {
        return invalid("has " + std::to_string(array->n_buffers) +
                       " buffers where a string view array has at least 3");
    }
    const void* const* buffers = array->buffers;
    const auto* views = static_cast<const uint8_t*>(buffers[1]);
    if (!views && view.length > 0) return invalid("has no views buffer");
    // Buffer 0 is validity, 1 the 16-byte views, 2 to n-2 the data buffers and n-1 their int64
    // sizes; with exactly 3 buffers there is no data buffer, so only inline strings can pass.
    const int64_t data_count = array->n_buffers - 3;
    const auto* sizes = static_cast<const int64_t*>(buffers[array->n_buffers - 1]);
    if (data_count > 0 && !sizes) return invalid("has no buffer sizes");
    view.values = views;
    view.view_data = reinterpret_cast<const uint8_t* const*>(buffers + 2);
    view.view_data_count = data_count;
    // The sizes the producer states are checked once, so that each view needs only them.
    for (int64_t index = 0; index < data_count; ++index) {
        int64_t size_of_buffer;
        // memcpy reads each size without relying on the sizes buffer's alignment.
        std::memcpy(&size_of_buffer, sizes + index, 8);
        // A null data buffer or a non-positive size is not probed here; a null buffer is refused
        // below only if some view points into it.
        if (buffers[2 + index] && size_of_buffer > 0 &&
            !readable_memory(buffers[2 + index], 0, uint64_t(size_of_buffer)))
            return invalid("has a data buffer larger than the memory it lies in");
    }
    for (int64_t k = 0; k < view.length; ++k) {
        // is_null reports no nulls when validity is null or null_count is 0, so then every slot is
        // checked.
        if (view.is_null(k)) continue;
        const uint8_t* slot = views + (view.offset + k) * 16;
        int32_t size, index, start;
        std::memcpy(&size, slot, 4);
        if (size < 0) return invalid("has a string view of negative length");
        // Strings of up to 12 bytes are stored inside the view itself, so only longer ones carry a
        // buffer index and start.
        if (size <= 12) continue;
        std::memcpy(&index, slot + 8, 4);
        std::memcpy(&start, slot + 12, 4);
        if (index < 0 || index >= data_count || !buffers[2 + index]) {
            return invalid("has a string view into a data buffer it does not have");
        }
        int64_t size_of_buffer;
        std::memcpy(&size_of_buffer, sizes + index, 8);
        // The start is widened before adding, so the sum cannot overflow; start 100 with size 50
        // needs a stated size of at least 150.
        if (start < 0 || int64_t(start) + size > size_of_buffer) {
            return invalid("has a string view beyond the end of its data buffer");
        }
    }
    return ok_status();
}

template <class Index>
bool indices_in_range(const ArrayView& view, int64_t dictionary_length) {
    for (int64_t k = 0; k < view.length; ++k) {
        if (view.is_null(k)) continue;
        const Index index = view.value<Index>(k);
        if constexpr (std::is_signed_v<Index>) {
            if (index < 0) return false;
        }
        // An empty dictionary refuses every non-null index; comparing as unsigned also handles
        // UInt64 indices above the int64 range.
        if (uint64_t(index) >= uint64_t(dictionary_length)) return false;
    }
    return true;
}

bool check_indices(const ArrayView& view, int64_t dictionary_length) {
    // The index type is chosen once per column, and the loop over slots then runs with that fixed
    // type.
    return visit_index_type(view.index_kind, [&](auto index) {
        return indices_in_range<decltype(index)>(view, dictionary_length);
    });
}

// Builds the view of the slots [start, start + length) of `array` (already checked with
// check_array and known to hold them) and checks what reading those slots needs.
Status import_column(const ColumnType& type, const ArrowArray* array, int64_t start, int64_t length,
                     BatchOwner& owner, ArrayView& view) {
    // The window's start becomes the view's offset, which every reader adds to the slot index,
    // just as the checks below do.
    view.kind = type.kind;
    view.unit = type.unit;
    view.decimal_scale = type.decimal_scale;
    view.offset = start;
    view.length = length;
    // Null slots and the values of other kinds are never read, so their buffers need no
    // check (producers differ on whether a null array carries a validity buffer).
    if (type.kind == TypeKind::Other || type.kind == TypeKind::Null) return ok_status();

    // Buffer 0 is the validity bitmap whenever the array has buffers; it may be null.
    if (array->n_buffers > 0) view.validity = static_cast<const uint8_t*>(array->buffers[0]);
    // Without a validity buffer there are no nulls, whatever the count claims.
    view.null_count = view.validity ? array->null_count : 0;

    switch (type.kind) {
        case TypeKind::Utf8:
        case TypeKind::LargeUtf8: {
            if (Status buffers = expect_buffers(array, 3); !buffers) return buffers;
            return type.kind == TypeKind::Utf8 ? check_offsets<int32_t>(array, view)
                                               : check_offsets<int64_t>(array, view);
        }
        case TypeKind::Utf8View: return check_string_views(array, view);
        default: break;
    }

    // Every other kind read has one buffer of fixed-width values (or indices, or bits).
    if (Status buffers = expect_buffers(array, 2); !buffers) return buffers;
    // Only the presence of the values buffer is checked, and only when the window has slots; its
    // size is not.
    view.values = array->buffers[1];
    if (!view.values && length > 0) return invalid("has no values buffer");
    if (type.kind != TypeKind::Dictionary) return ok_status();

    view.index_kind = type.index_kind;
    const ArrowArray* dictionary = array->dictionary;
    // The dictionary is checked like any array and imported whole from its own offset, since an
    // index may name any entry.
    if (Status checked = check_array(dictionary); !checked) {
        return within("dictionary ", std::move(checked.error()));
    }
    // The view is placed in the deque before importing, so nested dictionaries append after it and
    // the pointer kept in view.dictionary stays valid.
    ArrayView& values = owner.dictionaries.emplace_back();
    if (Status imported = import_column(*type.values, dictionary, dictionary->offset,
                                        dictionary->length, owner, values);
        !imported) {
        return within("dictionary ", std::move(imported.error()));
    }
    view.dictionary = &values;
    // Checking every non-null index against the length here is what lets dictionary_index read
    // without a check.
    if (!check_indices(view, values.length)) {
        return invalid("has a dictionary index outside its dictionary");
    }
    return ok_status();
}

// One column of a record batch: the slots of `child` that the struct's window covers.
Status import_child(const ColumnType& type, const ArrowArray& batch, const ArrowArray* child,
                    BatchOwner& owner, ArrayView& view) {
    if (Status checked = check_array(child); !checked) return checked;
    // The child must hold the struct's offset plus length slots: a batch at offset 5 with length
    // 10 needs 15, and the window starts at child->offset + 5.
    const int64_t rows_needed = batch.offset + batch.length;
    if (child->length < rows_needed) {
        return invalid("has " + std::to_string(child->length) +
                       " rows where the record batch needs " + std::to_string(rows_needed));
    }
    // child->offset + child->length fits in 64 bits, so this start does too.
    return import_column(type, child, child->offset + batch.offset, batch.length, owner, view);
}

// Struct-level nulls would hide rows; the record batch form has none.
bool has_struct_nulls(const ArrowArray& array) {
    const auto* validity =
        array.n_buffers > 0 ? static_cast<const uint8_t*>(array.buffers[0]) : nullptr;
    // The window is scanned whenever there is a bitmap and the count is not 0, so a count of -1
    // (unknown) is scanned too.
    if (!validity || array.null_count == 0) return false;
    for (int64_t k = array.offset; k < array.offset + array.length; ++k) {
        if (!bit_set(validity, k)) return true;
    }
    return false;
}

WriteError stream_error(ArrowArrayStream* stream, int code) {
    // The producer's own text wins; a missing or empty one falls back to the code, as in "the
    // producer reported error code 5".
    const char* text = stream->get_last_error ? stream->get_last_error(stream) : nullptr;
    if (text && *text) return invalid(text);
    return invalid("the producer reported error code " + std::to_string(code));
}

// "column I ('NAME') " before a column's failure.
WriteError within_column(int64_t index, const std::string& name, WriteError error) {
    return within("column " + std::to_string(index) + " (" + quoted(name.c_str()) + ") ",
                  std::move(error));
}

}  // namespace

Result<ImportedSchema> import_schema(const ArrowSchema& schema) {
    if (!schema.release) return invalid("the schema has been released");
    // The top level must be a struct without a dictionary; its children become the columns.
    if (!schema.format || std::strcmp(schema.format, "+s") != 0 || schema.dictionary) {
        return invalid("a record batch must be a struct array, not format " +
                       quoted(schema.format));
    }
    if (schema.n_children < 0 || (schema.n_children > 0 && !schema.children)) {
        return invalid("the schema has an invalid list of fields");
    }
    auto fields = std::make_shared<Schema>();
    ImportedSchema out;
    for (int64_t i = 0; i < schema.n_children; ++i) {
        const ArrowSchema* child = schema.children[i];
        // A null child keeps an empty name here, and parse_type refuses it right after.
        std::string name = child && child->name ? child->name : "";
        Result<ColumnType> type = parse_type(child, 0);
        if (!type) return within_column(i, name, std::move(type.error()));
        // fields and out.columns grow together, so index i names the same column in both; a
        // dictionary column's Field records only kind Dictionary.
        fields->fields.push_back(Field{std::move(name), type.value().kind, type.value().time_zone});
        out.columns.push_back(std::move(type.value()));
    }
    out.schema = std::move(fields);
    return out;
}

Result<RecordBatch> import_batch(const ImportedSchema& schema, ArrowArray* array) {
    // The producer's array is marked moved at once and then handed to the owner, whose destructor
    // releases it on every return below, errors included.
    Owned<ArrowArray> guard(array);
    if (!guard->release) return invalid("the array has been released");
    auto owner = std::make_shared<BatchOwner>();
    owner->array = guard.take();
    const ArrowArray& batch = owner->array;

    if (Status checked = check_array(&batch); !checked) {
        return within("the record batch ", std::move(checked.error()));
    }
    // A struct array has only its validity buffer.
    if (batch.n_buffers != 1) {
        return invalid("the record batch has " + std::to_string(batch.n_buffers) +
                       " buffers where a struct array has 1");
    }
    const auto column_count = int64_t(schema.columns.size());
    if (batch.n_children != column_count) {
        return invalid("the record batch has " + std::to_string(batch.n_children) +
                       " columns where its schema has " + std::to_string(column_count));
    }
    if (has_struct_nulls(batch)) return invalid("the record batch has nulls at the struct level");

    std::vector<ArrayView> columns(static_cast<size_t>(column_count));
    for (int64_t i = 0; i < column_count; ++i) {
        const auto index = size_t(i);
        // Each child is imported against the schema's column at the same index, and the first
        // failure names that column.
        if (Status imported = import_child(schema.columns[index], batch, batch.children[i], *owner,
                                           columns[index]);
            !imported) {
            return within_column(i, schema.schema->fields[index].name, std::move(imported.error()));
        }
    }

    RecordBatch out;
    out.schema = schema.schema;
    out.columns = std::move(columns);
    out.num_rows = batch.length;
    // Sharing the owner keeps the array and its dictionary views alive as long as any copy of the
    // batch.
    out.owner = std::move(owner);
    return out;
}

Result<RecordBatch> import_record_batch(ArrowSchema* schema, ArrowArray* array) {
    // Both structures are taken before anything else, so each is released on every path: the
    // schema when its guard resets or goes, the array inside import_batch or by its guard if the
    // schema fails.
    Owned<ArrowArray> array_guard(array);
    Owned<ArrowSchema> schema_guard(schema);
    Result<ImportedSchema> parsed = import_schema(*schema_guard.get());
    if (!parsed) return parsed.error();
    schema_guard.reset();
    ArrowArray moved = array_guard.take();
    return import_batch(parsed.value(), &moved);
}

Result<BatchStream> BatchStream::open(ArrowArrayStream* source, OwnerGuard guard) {
    Owned<ArrowArrayStream> owned(source);
    if (!owned->release) return invalid("the stream has been released");
    if (!owned->get_schema || !owned->get_next) {
        return invalid("the stream lacks its get_schema or get_next callback");
    }
    BatchStream reader;
    reader.guard_ = guard;
    // The deleter releases the stream unless it was already released, then frees the heap copy.
    reader.stream_ = std::shared_ptr<ArrowArrayStream>(new ArrowArrayStream(owned.take()),
                                                       [](ArrowArrayStream* stream) {
                                                           if (stream->release)
                                                               stream->release(stream);
                                                           delete stream;
                                                       });
    // The guard receives the stream's owner before get_schema is called, so it has it even when
    // opening fails below.
    if (guard) {
        std::shared_ptr<void> owner = reader.stream_;
        guard(owner);
        // The stream's last reference is the guarded one: it goes with the reader.
        reader.stream_ = std::shared_ptr<ArrowArrayStream>(owner, reader.stream_.get());
    }
    ArrowArrayStream* stream = reader.stream_.get();
    Owned<ArrowSchema> schema;
    const int code = stream->get_schema(stream, schema.get());
    // On failure the reader is dropped, and with it stream_'s reference to the stream.
    if (code != 0) return stream_error(stream, code);
    Result<ImportedSchema> parsed = import_schema(*schema.get());
    if (!parsed) return parsed.error();
    reader.schema_ = std::move(parsed.value());
    return reader;
}

Result<std::optional<RecordBatch>> BatchStream::next() {
    // After the end, an error or a refused batch, stream_ is reset, so each later call returns an
    // empty optional without calling the producer.
    if (!stream_) return std::optional<RecordBatch>();
    ArrowArrayStream* stream = stream_.get();
    Owned<ArrowArray> next;
    const int code = stream->get_next(stream, next.get());
    if (code != 0) {
        WriteError failure = stream_error(stream, code);
        stream_.reset();
        return failure;
    }
    // A producer that returns an array with a null release signals the end of the stream.
    if (!next->release) {  // the end of the stream
        stream_.reset();
        return std::optional<RecordBatch>();
    }
    ArrowArray moved = next.take();
    Result<RecordBatch> batch = import_batch(schema_, &moved);
    if (!batch) {
        stream_.reset();
        return batch.error();
    }
    // Each batch's owner goes to the guard, just as the stream's did in open.
    if (guard_) guard_(batch.value().owner);
    return std::optional<RecordBatch>(std::move(batch.value()));
}

Result<BatchList> read_stream(ArrowArrayStream* source) {
    // Opens without a guard and collects batches until the end; at the first error, the batches
    // already read are dropped.
    Result<BatchStream> stream = BatchStream::open(source);
    if (!stream) return stream.error();
    BatchList batches;
    for (;;) {
        Result<std::optional<RecordBatch>> batch = stream.value().next();
        if (!batch) return batch.error();
        if (!batch.value()) return batches;
        batches.push_back(std::move(*batch.value()));
    }
}

}  // namespace brisk::arrow
