#pragma once
// Import of record batches through the Arrow C Data and C Stream interfaces.
//
// Every structure is checked before anything reads it, so that a broken or lying producer
// gives a validation error and never a crash: release callbacks, lengths, buffer and child
// counts, buffers where data is required, string offsets and views, dictionary indices. A
// missing validity buffer means "no nulls" whatever the null count says. The checks cover the
// slots a batch exposes; the sizes of the producer's buffers themselves cannot be known
// through the C interface and stay the producer's duty.
//
// Views point into the producer's buffers (zero-copy). A batch's `owner` holds the imported
// ArrowArray and calls its release callback when the last reference goes. Schemas are
// released as soon as they are parsed; field names are copied.
#include <memory>
#include <optional>
#include <vector>

#include "arrow/c_abi.hpp"
#include "arrow/record_batch.hpp"
#include "model/result.hpp"

namespace brisk::arrow {

// How to read the arrays of one column, from its ArrowSchema.
struct ColumnType {
    TypeKind kind = TypeKind::Other;
    TimeUnit unit = TimeUnit::Second;
    int32_t decimal_scale = 0;
    std::string time_zone;                     // Timestamp
    TypeKind index_kind = TypeKind::Int32;     // Dictionary
    std::shared_ptr<const ColumnType> values;  // Dictionary: the value type
};

// A record batch schema parsed once and shared by all batches of a stream.
struct ImportedSchema {
    std::shared_ptr<const Schema> schema;
    std::vector<ColumnType> columns;
};

// Parses a record batch schema (a struct, "+s"). Does not take ownership of `schema`.
Result<ImportedSchema> import_schema(const ArrowSchema& schema);

// Imports one struct array as a batch of `schema`. Takes ownership of `*array` in every case
// (its release is set to NULL); on failure the array is released.
Result<RecordBatch> import_batch(const ImportedSchema& schema, ArrowArray* array);

// The array form: one schema and one struct array. Takes ownership of both in every case.
Result<RecordBatch> import_record_batch(ArrowSchema* schema, ArrowArray* array);

// The stream form, read one batch at a time, so that a batch can be written and released
// before the next is made. The producer's stream is released at its end, at a failure, or
// when the reader goes.
class BatchStream {
public:
    // Wraps the owner of the stream and of every batch read from it: the Python binding
    // decides there how they are released.
    using OwnerGuard = void (*)(std::shared_ptr<void>& owner);

    // Takes ownership of `*stream` in every case and reads its schema.
    static Result<BatchStream> open(ArrowArrayStream* stream, OwnerGuard guard = nullptr);

    // The next batch, or none at the end of the stream. A failure holds the producer's error
    // text or the reason the batch was refused; the stream is released then.
    Result<std::optional<RecordBatch>> next();

    const ImportedSchema& schema() const { return schema_; }

private:
    BatchStream() = default;

    std::shared_ptr<ArrowArrayStream> stream_;  // null once ended or failed
    ImportedSchema schema_;
    OwnerGuard guard_ = nullptr;
};

// The stream form, whole: every batch until the end of the stream. Takes ownership of
// `*stream` and releases it in every case. A failure holds the producer's error text or the
// reason a batch was refused; the batches read before it are released then.
Result<BatchList> read_stream(ArrowArrayStream* stream);

}  // namespace brisk::arrow
