// The Arrow importer over structures built by hand, as a producer would lay them out: good
// batches read back value by value, and every malformed one is refused with its reason while
// each structure is still released exactly once.
#include <doctest/doctest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "arrow/import.hpp"
#include "arrow_producer.hpp"

using namespace brisk::arrow;
using namespace brisk::arrow::testing;
using brisk::Result;
using brisk::WriteError;

namespace {

// The buffers of the good batch: three rows of numbers, text, flags and a dictionary.
struct GoodColumns {
    int64_t numbers[3] = {10, -20, 30};
    std::vector<uint8_t> text_validity = bits({true, false, true});
    int32_t text_offsets[4] = {0, 5, 5, 8};
    const char* text = "helloabc";
    // A boolean column is itself a bit buffer; with no validity buffer given, row 1 reads false
    // but not null.
    std::vector<uint8_t> flags = bits({true, false, true});
    // Indices into the two-word dictionary: row 0 → 1 → "blu", row 1 → 0 → "red", row 2 → 1 →
    // "blu".
    int8_t indices[3] = {1, 0, 1};
    // Two dictionary entries: [0,3) "red" and [3,6) "blu".
    int32_t word_offsets[3] = {0, 3, 6};
    const char* words = "redblu";

    // The order of the adds fixes column indexes 0 to 3, which the malformed cases spoil by index.
    // The dictionary must come right after column "d", since Producer::dictionary links itself to
    // the schema and array added just before it.
    void add_to(Producer& producer) {
        producer.add("n", "l", {nullptr, numbers});
        // `add` returns the column's array, so its null count can be set in the same statement.
        producer.add("s", "u", {text_validity.data(), text_offsets, text}).null_count = 1;
        producer.add("b", "b", {nullptr, flags.data()});
        producer.add("d", "c", {nullptr, indices});
        producer.dictionary("u", {nullptr, word_offsets, words}, 2);
    }
};

}  // namespace

TEST_CASE("a well-formed batch reads back through its views, without copying") {
    GoodColumns columns;
    Producer producer(3);
    columns.add_to(producer);
    {
        Result<RecordBatch> imported = producer.import();
        REQUIRE_MESSAGE(imported.ok(), imported.error().message);
        // The schema is released during the import itself, while the array stays held for as long
        // as the batch's views point into its buffers.
        CHECK(producer.schema_releases == 1);  // parsed, then released at once
        CHECK(producer.array_releases == 0);   // the batch still reads its buffers

        const RecordBatch& batch = imported.value();
        CHECK(batch.num_rows == 3);
        REQUIRE(batch.schema->fields.size() == 4);
        CHECK(batch.schema->fields[1].name == "s");
        CHECK(batch.schema->fields[3].kind == TypeKind::Dictionary);

        const ArrayView& numbers = batch.columns[0];
        CHECK(numbers.kind == TypeKind::Int64);
        CHECK(numbers.values == columns.numbers);
        CHECK(numbers.value<int64_t>(1) == -20);

        const ArrayView& text = batch.columns[1];
        CHECK(text.string_at(0) == "hello");
        CHECK(text.is_null(1));
        CHECK(text.string_at(2) == "abc");

        const ArrayView& flags = batch.columns[2];
        CHECK(flags.bool_at(0));
        CHECK_FALSE(flags.bool_at(1));
        CHECK_FALSE(flags.is_null(1));

        const ArrayView& dictionary = batch.columns[3];
        REQUIRE(dictionary.dictionary != nullptr);
        // Row 0 holds index 1, which maps to the second word.
        CHECK(dictionary.dictionary->string_at(dictionary.dictionary_index(0)) == "blu");
        CHECK(dictionary.dictionary->string_at(dictionary.dictionary_index(1)) == "red");
    }
    CHECK(producer.array_releases == 1);
}

TEST_CASE("a batch's offset selects the same rows of every column") {
    GoodColumns columns;
    Producer producer(2);
    columns.add_to(producer);
    // The columns hold three rows; the struct shows the last two.
    for (size_t k = 0; k < 4; ++k) producer.column_array(k).length = 3;
    // Batch row 0 is column row 1 and batch row 1 is column row 2: -20, the null text, then "abc",
    // and dictionary index indices[2] = 1, which maps to "blu".
    Result<RecordBatch> imported = producer.import(1);
    REQUIRE_MESSAGE(imported.ok(), imported.error().message);
    const RecordBatch& batch = imported.value();
    CHECK(batch.num_rows == 2);
    CHECK(batch.columns[0].value<int64_t>(0) == -20);
    CHECK(batch.columns[1].is_null(0));
    CHECK(batch.columns[1].string_at(1) == "abc");
    CHECK(batch.columns[3].dictionary->string_at(batch.columns[3].dictionary_index(1)) == "blu");
}

// With zero rows and no validity buffer, the stated null count of 5 is dropped to 0, and neither
// the string nor the string-view column needs any of its buffers.
TEST_CASE("a missing validity buffer means no nulls, and an empty string column needs no buffers") {
    Producer producer(0);
    producer.add("s", "u", {nullptr, nullptr, nullptr}).null_count = 5;
    producer.add("v", "vu", {nullptr, nullptr, nullptr});
    Result<RecordBatch> imported = producer.import();
    REQUIRE_MESSAGE(imported.ok(), imported.error().message);
    CHECK(imported.value().columns[0].null_count == 0);
}

// Two 16-byte views. The first is 5 bytes inline. The second, at 25 bytes, is out of line: a
// 4-byte prefix, then buffer 0 at offset 0. `sizes` states each data buffer's length, the fourth
// buffer of the column.
TEST_CASE("string views read inline and out-of-line text") {
    // A view: length, then the text inline (up to 12 bytes) or a prefix, buffer and offset.
    uint8_t views[32] = {};
    const char* data = "a longer text than twelve";
    int32_t inline_size = 5, long_size = 25, buffer = 0, start = 0;
    std::memcpy(views, &inline_size, 4);
    std::memcpy(views + 4, "short", 5);
    std::memcpy(views + 16, &long_size, 4);
    std::memcpy(views + 20, data, 4);
    std::memcpy(views + 24, &buffer, 4);
    std::memcpy(views + 28, &start, 4);
    int64_t sizes[1] = {25};
    Producer producer(2);
    producer.add("v", "vu", {nullptr, views, data, sizes});
    Result<RecordBatch> imported = producer.import();
    REQUIRE_MESSAGE(imported.ok(), imported.error().message);
    CHECK(imported.value().columns[0].string_at(0) == "short");
    CHECK(imported.value().columns[0].string_at(1) == data);

    // The second view needs bytes [0,25) of buffer 0, and a stated size of 24 leaves its last byte
    // outside, so the column is refused.
    sizes[0] = 24;
    Producer short_buffer(2);
    short_buffer.add("v", "vu", {nullptr, views, data, sizes});
    Result<RecordBatch> refused = short_buffer.import();
    REQUIRE_FALSE(refused.ok());
    CHECK(refused.error().message ==
          "column 0 ('v') has a string view beyond the end of its data buffer");
}

TEST_CASE("a malformed batch is refused with its reason and released once") {
    struct Case {
        const char* name;
        std::function<void(Producer&)> spoil;
        std::string message;
    };
    // The second string is [5,4): its end lies before its start.
    static const int32_t decreasing[4] = {0, 5, 4, 8};
    // Index 2 in a dictionary of two entries.
    static const int8_t outside[3] = {1, 2, 0};
    // Row 1 of the struct itself is null; it is set with a null count of 1.
    static const auto struct_nulls = bits({true, false, true});
    const std::vector<Case> cases = {
        {"unknown format", [](Producer& p) { p.column_schema(0).format = "q"; },
         "column 0 ('n') has the unknown format 'q'"},
        {"no format", [](Producer& p) { p.column_schema(2).format = nullptr; },
         "column 2 ('b') has no format string"},
        {"released child schema", [](Producer& p) { p.column_schema(1).release = nullptr; },
         "column 1 ('s') has a released schema"},
        {"float dictionary index", [](Producer& p) { p.column_schema(3).format = "g"; },
         "column 3 ('d') has the dictionary index format 'g', which is no integer type"},
        {"unknown dictionary format",
         [](Producer& p) { p.column_schema(3).dictionary->format = "+x"; },
         "column 3 ('d') dictionary has the unknown format '+x'"},
        {"short column", [](Producer& p) { p.column_array(0).length = 2; },
         "column 0 ('n') has 2 rows where the record batch needs 3"},
        {"released column", [](Producer& p) { p.column_array(0).release = nullptr; },
         "column 0 ('n') has a released array"},
        {"negative null count", [](Producer& p) { p.column_array(2).null_count = -2; },
         "column 2 ('b') has a negative null count"},
        {"buffer count", [](Producer& p) { p.column_array(0).n_buffers = 1; },
         "column 0 ('n') has 1 buffers where its type has 2"},
        {"missing values", [](Producer& p) { p.column_array(0).buffers[1] = nullptr; },
         "column 0 ('n') has no values buffer"},
        {"missing offsets", [](Producer& p) { p.column_array(1).buffers[1] = nullptr; },
         "column 1 ('s') has no offsets buffer"},
        {"decreasing offsets", [](Producer& p) { p.column_array(1).buffers[1] = decreasing; },
         "column 1 ('s') has decreasing string offsets"},
        {"missing text", [](Producer& p) { p.column_array(1).buffers[2] = nullptr; },
         "column 1 ('s') has no string data buffer"},
        {"index outside the dictionary",
         [](Producer& p) { p.column_array(3).buffers[1] = outside; },
         "column 3 ('d') has a dictionary index outside its dictionary"},
        {"missing dictionary", [](Producer& p) { p.column_array(3).dictionary = nullptr; },
         "column 3 ('d') dictionary has no array"},
        {"dictionary offsets", [](Producer& p) { p.column_array(3).dictionary->offset = -1; },
         "column 3 ('d') dictionary has a negative length or offset"},
        {"dictionary cycle",
         [](Producer& p) { p.column_schema(3).dictionary = &p.column_schema(3); },
         "column 3 ('d') " + repeated("dictionary ", 16) + "has dictionaries nested too deeply"},
        {"struct nulls", [](Producer& p) { p.set_struct_validity(struct_nulls.data(), 1); },
         "the record batch has nulls at the struct level"},
        {"decimal without scale", [](Producer& p) { p.column_schema(0).format = "d:5"; },
         "column 0 ('n') has the unknown format 'd:5'"},
        {"negative column offset", [](Producer& p) { p.column_array(0).offset = -2; },
         "column 0 ('n') has a negative length or offset"},
        {"negative string offset",
         [](Producer& p) {
             // A first offset below zero, though the rest still rise.
             static const int32_t negative[4] = {-1, 5, 5, 8};
             p.column_array(1).buffers[1] = negative;
         },
         "column 1 ('s') has a negative string offset"},
        {"negative dictionary index",
         [](Producer& p) {
             // Read as a signed int8, the second index is below zero, and it is refused with the
             // same message as an index too large.
             static const int8_t negative[3] = {1, -1, 0};
             p.column_array(3).buffers[1] = negative;
         },
         "column 3 ('d') has a dictionary index outside its dictionary"},
        // String views of 16 bytes as four ints: a length, then 12 bytes of inline text, or
        // a 4-byte prefix, the data buffer's index and the offset in it.
        {"view into a missing buffer",
         [](Producer& p) {
             // Three views of four ints each, added as column 4 after the four good columns. The
             // second view, 20 bytes long, is out of line and names data buffer 1, but only buffer
             // 0 is given.
             static const int32_t views[12] = {2, 0x6B6F, 0, 0, 20, 0, 1, 0, 1, 0x78, 0, 0};
             static const char data[40] = {};
             static const int64_t sizes[1] = {40};
             p.add("v", "vu", {nullptr, views, data, sizes});
         },
         "column 4 ('v') has a string view into a data buffer it does not have"},
        {"view beyond its buffer",
         [](Producer& p) {
             // The first view, 20 bytes long, starts at offset 30 of buffer 0: 30 + 20 = 50 runs
             // past the stated size of 40.
             static const int32_t views[12] = {20, 0, 0, 30, 2, 0x6B6F, 0, 0, 1, 0x78, 0, 0};
             static const char data[40] = {};
             static const int64_t sizes[1] = {40};
             p.add("v", "vu", {nullptr, views, data, sizes});
         },
         "column 4 ('v') has a string view beyond the end of its data buffer"},
        {"view of negative length",
         [](Producer& p) {
             // The second view states a length of -5.
             static const int32_t views[12] = {2, 0x6B6F, 0, 0, -5, 0, 0, 0, 1, 0x78, 0, 0};
             p.add("v", "vu", {nullptr, views, nullptr});
         },
         "column 4 ('v') has a string view of negative length"},
        {"view without buffer sizes",
         [](Producer& p) {
             // Only the validity and views buffers are given, so the column has two buffers.
             static const int32_t views[12] = {2, 0x6B6F, 0, 0, 1, 0x78, 0, 0, 1, 0x78, 0, 0};
             p.add("v", "vu", {nullptr, views});
         },
         "column 4 ('v') has 2 buffers where a string view array has at least 3"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        GoodColumns columns;
        Producer producer(3);
        columns.add_to(producer);
        // The spoiling runs after add_to, so it edits structures that are already linked into the
        // batch.
        c.spoil(producer);
        Result<RecordBatch> imported = producer.import();
        REQUIRE_FALSE(imported.ok());
        // Every malformed batch is a Validation error, not a failure of some other kind.
        CHECK(imported.error().kind == WriteError::Kind::Validation);
        CHECK(imported.error().message == c.message);
        CHECK(producer.schema_releases == 1);
        CHECK(producer.array_releases == 1);
    }
}

// GuardedBytes puts the text right before an unreadable page, so an importer that read up to the
// claimed offset would fault here instead of passing.
TEST_CASE("string offsets past the end of the data buffer are refused, not read") {
    struct Case {
        const char* name;
        int64_t last_offset;
    };
    GuardedBytes text("helloabc");
    // The text is 8 bytes long: 9 is one byte past it, 8 + 4096 lands a page further on, and (1 <<
    // 31) - 1 is the largest int32 offset.
    for (const Case& c : {Case{"one byte past", 9}, Case{"a page past", 8 + 4096},
                          Case{"huge", (int64_t(1) << 31) - 1}}) {
        CAPTURE(c.name);
        // The same offsets in 32-bit ("u") and 64-bit ("U") form; the expected message names
        // column 0, the 32-bit one.
        const int32_t offsets[4] = {0, 5, 5, int32_t(c.last_offset)};
        const int64_t large_offsets[4] = {0, 5, 5, c.last_offset};
        Producer producer(3);
        producer.add("s", "u", {nullptr, offsets, text.data()});
        producer.add("l", "U", {nullptr, large_offsets, text.data()});
        Result<RecordBatch> imported = producer.import();
        REQUIRE_FALSE(imported.ok());
        CHECK(imported.error().message ==
              "column 0 ('s') has string offsets past the end of its data buffer");
        // The array is released once even when the batch is refused.
        CHECK(producer.array_releases == 1);
    }
    // An empty buffer may sit right where memory that cannot be read begins.
    GuardedBytes empty("");
    const int32_t lying[4] = {0, 0, 0, 1};
    Producer lied_to(3);
    lied_to.add("s", "u", {nullptr, lying, empty.data()});
    Result<RecordBatch> refused = lied_to.import();
    REQUIRE_FALSE(refused.ok());
    CHECK(refused.error().message ==
          "column 0 ('s') has string offsets past the end of its data buffer");
    // The whole buffer, to its last byte, is read.
    const int32_t offsets[4] = {0, 5, 5, 8};
    Producer producer(3);
    producer.add("s", "u", {nullptr, offsets, text.data()});
    Result<RecordBatch> imported = producer.import();
    REQUIRE_MESSAGE(imported.ok(), imported.error().message);
    CHECK(imported.value().columns[0].string_at(2) == "abc");
}

// The data buffer starts at byte 0 of the block and the validity bits at byte 16. A last offset of
// 40 would make the text cover those bits, so it is refused as running past its data buffer.
TEST_CASE("string offsets that run into the array's other buffers are refused") {
    // A producer's buffers never overlap: text that would hold the validity bits is a lie.
    std::vector<char> block(64, 'x');
    const auto validity = bits({true, true, true});
    std::memcpy(block.data() + 16, validity.data(), validity.size());
    const int32_t offsets[4] = {0, 5, 5, 40};
    Producer producer(3);
    producer.add("s", "u", {block.data() + 16, offsets, block.data()});
    Result<RecordBatch> imported = producer.import();
    REQUIRE_FALSE(imported.ok());
    CHECK(imported.error().message ==
          "column 0 ('s') has string offsets past the end of its data buffer");
}

// Twenty bytes end right at the guard page. A stated size of 20 fits, while 21 claims a byte in
// the unreadable page and is refused.
TEST_CASE("a string view's data buffer is refused when its stated size runs past its memory") {
    GuardedBytes text("0123456789abcdefghij");
    // One view longer than 12 bytes: a length of 20, a prefix copied from the text, buffer 0 and
    // offset 0.
    uint8_t views[16] = {};
    const int32_t size = 20, index = 0, start = 0;
    std::memcpy(views, &size, 4);
    std::memcpy(views + 4, text.data(), 4);
    std::memcpy(views + 8, &index, 4);
    std::memcpy(views + 12, &start, 4);
    for (int64_t stated : {int64_t(20), int64_t(21)}) {
        CAPTURE(stated);
        const int64_t sizes[1] = {stated};
        Producer producer(1);
        producer.add("v", "vu", {nullptr, views, text.data(), sizes});
        Result<RecordBatch> imported = producer.import();
        // Only the stated size that matches the bytes (20) imports.
        CHECK(imported.ok() == (stated == 20));
        if (!imported.ok())
            CHECK(imported.error().message ==
                  "column 0 ('v') has a data buffer larger than the memory it lies in");
    }
}

TEST_CASE("a record batch is a struct with one column per schema field") {
    struct Case {
        const char* name;
        std::function<void(ArrowSchema&, ArrowArray&)> spoil;
        std::string message;
        int array_releases;  // none when the array came released
    };
    const std::vector<Case> cases = {
        {"not a struct", [](ArrowSchema& s, ArrowArray&) { s.format = "i"; },
         "a record batch must be a struct array, not format 'i'", 1},
        {"struct of a dictionary", [](ArrowSchema& s, ArrowArray&) { s.dictionary = &s; },
         "a record batch must be a struct array, not format '+s'", 1},
        {"no field list", [](ArrowSchema& s, ArrowArray&) { s.children = nullptr; },
         "the schema has an invalid list of fields", 1},
        {"fewer columns", [](ArrowSchema&, ArrowArray& a) { a.n_children = 3; },
         "the record batch has 3 columns where its schema has 4", 1},
        {"struct buffers", [](ArrowSchema&, ArrowArray& a) { a.n_buffers = 0; },
         "the record batch has 0 buffers where a struct array has 1", 1},
        {"negative length", [](ArrowSchema&, ArrowArray& a) { a.length = -1; },
         "the record batch has a negative length or offset", 1},
        {"offset beyond 64 bits", [](ArrowSchema&, ArrowArray& a) { a.offset = INT64_MAX; },
         "the record batch has an offset and length beyond the 64-bit range", 1},
        {"released array", [](ArrowSchema&, ArrowArray& a) { a.release = nullptr; },
         "the array has been released", 0},
        {"struct with values", [](ArrowSchema&, ArrowArray& a) { a.n_buffers = 2; },
         "the record batch has 2 buffers where a struct array has 1", 1},
        {"window beyond the columns", [](ArrowSchema&, ArrowArray& a) { a.offset = 1; },
         "column 0 ('n') has 3 rows where the record batch needs 4", 1},
        {"more columns than fields", [](ArrowSchema& s, ArrowArray&) { s.n_children = 3; },
         "the record batch has 4 columns where its schema has 3", 1},
        {"no column list", [](ArrowSchema&, ArrowArray& a) { a.children = nullptr; },
         "the record batch has no child list", 1},
        // Released by its producer before it was handed over: never released again.
        {"released schema", [](ArrowSchema& s, ArrowArray&) { count_schema_release(&s); },
         "the schema has been released", 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        GoodColumns columns;
        Producer producer(3);
        columns.add_to(producer);
        // `spoil` edits only the top-level schema and array that import builds, after the columns
        // are in place.
        Result<RecordBatch> imported = producer.import(0, c.spoil);
        REQUIRE_FALSE(imported.ok());
        CHECK(imported.error().message == c.message);
        CHECK(producer.schema_releases == 1);
        CHECK(producer.array_releases == c.array_releases);
    }
}

namespace {

// A stream over the batches of one producer: `batches` of them, then the end, or the
// producer's failure in place of batch `fail_at`.
struct StreamState {
    Producer* producer;
    int batches = 0;
    // -1 never matches `served`, which starts at 0 and only rises, so by default the stream never
    // fails.
    int fail_at = -1;
    int fail_code = 0;
    // Returned by get_last_error after a failing get_next.
    const char* error_text = nullptr;
    bool spoil_last = false;  // the last batch claims a negative length
    int served = 0;
    int releases = 0;
};

// private_data points to the StreamState set in make_stream, so the state must outlive the stream.
StreamState& state_of(ArrowArrayStream* stream) {
    return *static_cast<StreamState*>(stream->private_data);
}

// The callbacks are captureless lambdas, which convert to the interface's function pointers, so
// all state goes through private_data.
ArrowArrayStream make_stream(StreamState& state) {
    ArrowArrayStream stream{};
    stream.get_schema = [](ArrowArrayStream* self, ArrowSchema* out) {
        *out = state_of(self).producer->schema();
        return 0;
    };
    stream.get_next = [](ArrowArrayStream* self, ArrowArray* out) {
        StreamState& state = state_of(self);
        // The failure check comes before the end check, so a failing batch is reported even where
        // the stream would otherwise end.
        if (state.served == state.fail_at) return state.fail_code;
        if (state.served == state.batches) {
            // The end of the stream is a released array, one with no release callback, returned
            // with code 0.
            out->release = nullptr;
            return 0;
        }
        *out = state.producer->array();
        // Only the last batch of the stream is spoiled, after the earlier ones have been handed
        // out whole.
        if (state.spoil_last && state.served == state.batches - 1) out->length = -1;
        ++state.served;
        return 0;
    };
    stream.get_last_error = [](ArrowArrayStream* self) { return state_of(self).error_text; };
    stream.release = [](ArrowArrayStream* self) {
        ++state_of(self).releases;
        // Clearing the callback marks the stream as released, as the interface expects.
        self->release = nullptr;
    };
    stream.private_data = &state;
    return stream;
}

}  // namespace

// Two batches over the same producer's buffers, then the end.
TEST_CASE("a stream gives every batch up to its end") {
    GoodColumns columns;
    Producer producer(3);
    columns.add_to(producer);
    StreamState state{&producer, 2};
    ArrowArrayStream stream = make_stream(state);
    {
        Result<BatchList> batches = read_stream(&stream);
        REQUIRE_MESSAGE(batches.ok(), batches.error().message);
        CHECK(batches.value().size() == 2);
        CHECK(batches.value()[1].columns[1].string_at(0) == "hello");
        CHECK(state.releases == 1);
        CHECK(producer.schema_releases == 1);
        CHECK(producer.array_releases == 0);
    }
    CHECK(producer.array_releases == 2);
}

TEST_CASE("a failing stream reports why and releases what it gave") {
    struct Case {
        const char* name;
        StreamState state;
        std::string message;
    };
    // "producer text" fails in place of batch 1 and uses the producer's text as the message.
    // "producer code" gives no text, so the message falls back to the code 5. "refused batch"
    // hands out two batches, and the second claims a negative length.
    const std::vector<Case> cases = {
        {"producer text", {nullptr, 3, 1, 5, "disk on fire"}, "disk on fire"},
        {"producer code", {nullptr, 3, 1, 5, ""}, "the producer reported error code 5"},
        {"refused batch",
         {nullptr, 2, -1, 0, nullptr, true},
         "the record batch has a negative length or offset"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        GoodColumns columns;
        Producer producer(3);
        columns.add_to(producer);
        // The cases are const, so each run works on a copy of its state, tied to this run's
        // producer.
        StreamState state = c.state;
        state.producer = &producer;
        ArrowArrayStream stream = make_stream(state);
        Result<BatchList> batches = read_stream(&stream);
        REQUIRE_FALSE(batches.ok());
        CHECK(batches.error().message == c.message);
        CHECK(state.releases == 1);
        // Every batch handed out before the failure is released once: one in the producer
        // failures, and two in the refused case, the refused batch included.
        CHECK(producer.array_releases == state.served);
    }

    // A zero-initialized stream has no release callback, so it reads as already released.
    ArrowArrayStream released{};
    Result<BatchList> batches = read_stream(&released);
    REQUIRE_FALSE(batches.ok());
    CHECK(batches.error().message == "the stream has been released");
}
