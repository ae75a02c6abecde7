#pragma once
// A producer of the Arrow C Data Interface built by hand: a record batch over buffers its user
// owns, laid out as a producer would lay them out, with counts of the release calls. The C++
// tests and the importer's fuzz driver share it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "arrow/import.hpp"

namespace brisk::arrow::testing {

// Release callbacks count their calls in the int that private_data points to. Children are
// released by their parent's callback, so theirs must never be called.
inline void count_schema_release(ArrowSchema* schema) {
    ++*static_cast<int*>(schema->private_data);
    schema->release = nullptr;
}
inline void count_array_release(ArrowArray* array) {
    ++*static_cast<int*>(array->private_data);
    array->release = nullptr;
}
[[noreturn]] inline void released_on_its_own(const char* what) {
    std::fprintf(stderr, "a child %s was released on its own\n", what);
    std::abort();
}
inline void child_schema_release(ArrowSchema*) { released_on_its_own("schema"); }
inline void child_array_release(ArrowArray*) { released_on_its_own("array"); }

inline std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += text;
    return out;
}

// Bits of a validity or boolean buffer, the first value in the lowest bit.
inline std::vector<uint8_t> bits(std::initializer_list<bool> values) {
    std::vector<uint8_t> out((values.size() + 7) / 8, 0);
    size_t k = 0;
    for (bool value : values) {
        if (value) out[k / 8] |= uint8_t(1u << (k % 8));
        ++k;
    }
    return out;
}

// A record batch under construction: a struct schema and array over columns whose buffers the
// test owns, and the release counts of both.
class Producer {
public:
    int schema_releases = 0;
    int array_releases = 0;

    explicit Producer(int64_t rows) : rows_(rows) {}
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Adds a column of `length` slots (the batch's row count by default).
    ArrowArray& add(const char* name, const char* format, std::vector<const void*> buffers,
                    int64_t length = -1) {
        ArrowSchema& schema = child_schemas_.emplace_back(schema_for(format));
        schema.name = name;
        schema_list_.push_back(&schema);
        ArrowArray& array =
            child_arrays_.emplace_back(array_for(length < 0 ? rows_ : length, std::move(buffers)));
        array_list_.push_back(&array);
        return array;
    }

    // A dictionary for the column just added: its schema and array.
    ArrowArray& dictionary(const char* format, std::vector<const void*> buffers, int64_t length) {
        ArrowSchema& schema = child_schemas_.emplace_back(schema_for(format));
        child_schemas_[child_schemas_.size() - 2].dictionary = &schema;
        ArrowArray& array = child_arrays_.emplace_back(array_for(length, std::move(buffers)));
        child_arrays_[child_arrays_.size() - 2].dictionary = &array;
        return array;
    }

    size_t column_count() const { return array_list_.size(); }
    ArrowSchema& column_schema(size_t index) { return *schema_list_.at(index); }
    ArrowArray& column_array(size_t index) { return *array_list_.at(index); }

    ArrowSchema schema() {
        ArrowSchema out = schema_for("+s");
        out.n_children = int64_t(schema_list_.size());
        out.children = schema_list_.data();
        out.release = count_schema_release;
        out.private_data = &schema_releases;
        return out;
    }

    ArrowArray array(int64_t offset = 0) {
        ArrowArray out = array_for(rows_, {struct_validity_});
        out.offset = offset;
        out.n_children = int64_t(array_list_.size());
        out.children = array_list_.data();
        out.null_count = struct_null_count_;
        out.release = count_array_release;
        out.private_data = &array_releases;
        return out;
    }

    void set_struct_validity(const uint8_t* validity, int64_t null_count) {
        struct_validity_ = validity;
        struct_null_count_ = null_count;
    }

    // Imports the batch, after `spoil` has changed its top-level structures.
    Result<RecordBatch> import(int64_t offset = 0,
                               const std::function<void(ArrowSchema&, ArrowArray&)>& spoil = {}) {
        ArrowSchema s = schema();
        ArrowArray a = array(offset);
        if (spoil) spoil(s, a);
        return import_record_batch(&s, &a);
    }

private:
    static ArrowSchema schema_for(const char* format) {
        ArrowSchema out{};
        out.format = format;
        out.name = "";
        out.flags = 2;  // nullable
        out.release = child_schema_release;
        return out;
    }

    ArrowArray array_for(int64_t length, std::vector<const void*> buffers) {
        std::vector<const void*>& kept = buffer_lists_.emplace_back(std::move(buffers));
        ArrowArray out{};
        out.length = length;
        out.n_buffers = int64_t(kept.size());
        out.buffers = kept.data();
        out.release = child_array_release;
        return out;
    }

    int64_t rows_;
    const uint8_t* struct_validity_ = nullptr;
    int64_t struct_null_count_ = 0;
    std::deque<ArrowSchema> child_schemas_;
    std::deque<ArrowArray> child_arrays_;
    std::vector<ArrowSchema*> schema_list_;
    std::vector<ArrowArray*> array_list_;
    std::deque<std::vector<const void*>> buffer_lists_;
};

// Bytes that end right before a page that cannot be read, as a buffer at the end of a
// producer's mapping does: reading one byte past them faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& bytes) {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        size_ = (bytes.size() / page + 2) * page;
        void* mapped =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) std::abort();
        mapping_ = static_cast<char*>(mapped);
        char* guard = mapping_ + size_ - page;
        if (::mprotect(guard, page, PROT_NONE) != 0) std::abort();
        data_ = guard - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { ::munmap(mapping_, size_); }

    const char* data() const { return data_; }

private:
    char* mapping_ = nullptr;
    size_t size_ = 0;
    char* data_ = nullptr;
};

}  // namespace brisk::arrow::testing
