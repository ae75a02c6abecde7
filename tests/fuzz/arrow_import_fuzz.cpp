// A random driver over the Arrow importer, run for a bounded time under AddressSanitizer by
// `make asan-test`: record batches from the tests' producer whose lengths, offsets, buffers,
// formats, null counts, dictionary indices, string offsets and string views are drawn at
// random, many of them lies. Each batch is imported and, when accepted, written as a
// workbook, so that every value the importer lets through is read. A refusal is fine; a
// fault, a sanitizer report or a stray release is a failure, reported with the seed that
// draws the batch again.
//
// The interface carries no buffer sizes, so the buffers are as large as the lengths the
// batch states for them: what a producer can lie about undetectably is not drawn. Text lies
// in memory that ends at a page that cannot be read, as at the end of a producer's mapping.
//
//   brisk_arrow_fuzz [--seconds S] [--seed N] [--iterations N]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

#include "arrow_producer.hpp"
#include "package/workbook_pipeline.hpp"
#include "xml/arrow_sheet_columns.hpp"

using namespace brisk;
using namespace brisk::arrow;
using namespace brisk::arrow::testing;

namespace {

// The buffers of one batch, kept until the batch is released.
class Buffers {
public:
    explicit Buffers(std::mt19937_64& random) : random_(random) {}

    const void* bytes(size_t size) {
        std::vector<uint8_t>& kept = blocks_.emplace_back(size);
        for (uint8_t& byte : kept) byte = uint8_t(random_());
        return kept.empty() ? static_cast<const void*>(&empty_) : kept.data();
    }
    template <class T>
    const void* values(const std::vector<T>& values) {
        std::vector<uint8_t>& kept = blocks_.emplace_back(values.size() * sizeof(T));
        if (!kept.empty()) std::memcpy(kept.data(), values.data(), kept.size());
        return kept.empty() ? static_cast<const void*>(&empty_) : kept.data();
    }
    const char* text(const std::string& bytes) { return texts_.emplace_back(bytes).data(); }
    std::mt19937_64& random() { return random_; }

private:
    std::mt19937_64& random_;
    std::deque<std::vector<uint8_t>> blocks_;
    std::deque<GuardedBytes> texts_;
    uint64_t empty_ = 0;
};

uint64_t below(std::mt19937_64& random, uint64_t bound) { return bound ? random() % bound : 0; }
bool chance(std::mt19937_64& random, int percent) { return below(random, 100) < uint64_t(percent); }

// Text of `size` bytes: mostly ASCII, now and then a byte that is no UTF-8.
std::string random_text(std::mt19937_64& random, size_t size) {
    std::string out(size, 'a');
    for (char& c : out) c = chance(random, 5) ? char(0x80 + below(random, 0x80)) : char('a' + below(random, 26));
    return out;
}

// Offsets over `slots` strings; a lie now and then: past the end, decreasing, negative.
template <class Offset>
std::vector<Offset> random_offsets(std::mt19937_64& random, int64_t slots, size_t& data_size) {
    std::vector<Offset> offsets(size_t(slots) + 1);
    Offset at = Offset(below(random, 3));
    for (auto& offset : offsets) {
        offset = at;
        at = Offset(at + Offset(below(random, 14)));
    }
    data_size = size_t(offsets.back()) + below(random, 3);
    switch (below(random, 12)) {
        case 0: offsets.back() = Offset(offsets.back() + Offset(1 + below(random, 8))); break;
        case 1: offsets.back() = Offset(offsets.back() + Offset(4096 + below(random, 100000))); break;
        case 2: offsets.back() = std::numeric_limits<Offset>::max() - Offset(below(random, 4)); break;
        case 3: offsets.front() = Offset(-1); break;
        case 4: if (offsets.size() > 2) std::swap(offsets[1], offsets[2]); break;
        default: break;
    }
    return offsets;
}

// The 16-byte views of `slots` strings over one or two data buffers, with their sizes.
void add_string_views(Producer& producer, Buffers& buffers, int64_t slots, const void* validity) {
    std::mt19937_64& random = buffers.random();
    const size_t data_count = below(random, 3);
    std::vector<const void*> list = {validity, nullptr};
    std::vector<int64_t> sizes;
    for (size_t k = 0; k < data_count; ++k) {
        const size_t size = below(random, 60);
        list.push_back(buffers.text(random_text(random, size)));
        // Now and then a stated size larger than the buffer.
        sizes.push_back(int64_t(size) + (chance(random, 10) ? int64_t(1 + below(random, 5000)) : 0));
    }
    std::vector<uint8_t> views(static_cast<size_t>(slots) * 16);
    for (int64_t k = 0; k < slots; ++k) {
        uint8_t* view = views.data() + k * 16;
        const int32_t size = chance(random, 3) ? -1 : int32_t(below(random, 40));
        std::memcpy(view, &size, 4);
        if (size <= 12) {
            for (int i = 4; i < 16; ++i) view[i] = uint8_t('a' + below(random, 26));
            continue;
        }
        const int32_t index = int32_t(below(random, data_count + 1)) - (chance(random, 3) ? 1 : 0);
        const int32_t start = int32_t(below(random, 50));
        std::memcpy(view + 8, &index, 4);
        std::memcpy(view + 12, &start, 4);
    }
    list[1] = slots > 0 || chance(random, 50) ? buffers.values(views) : nullptr;
    list.push_back(buffers.values(sizes));
    producer.add("v", "vu", list);
}

// One column of a kind drawn at random, over `slots` slots of which the batch reads some.
ArrowArray& add_column(Producer& producer, Buffers& buffers, int64_t slots) {
    std::mt19937_64& random = buffers.random();
    const void* validity = chance(random, 50) ? nullptr : buffers.bytes(size_t(slots + 7) / 8);
    struct FixedWidth {
        const char* format;
        size_t bits;
    };
    static const FixedWidth kFixed[] = {{"l", 64}, {"g", 64}, {"b", 1}, {"tdD", 32},
                                        {"tsu:", 64}, {"e", 16}, {"d:10,2", 128}, {"ttm", 32},
                                        {"n", 0}, {"+l", 0}, {"q", 64}};
    switch (below(random, 6)) {
        case 0: {
            size_t data_size = 0;
            auto offsets = random_offsets<int32_t>(random, slots, data_size);
            return producer.add("s", "u", {validity, buffers.values(offsets),
                                           buffers.text(random_text(random, data_size))});
        }
        case 1: {
            size_t data_size = 0;
            auto offsets = random_offsets<int64_t>(random, slots, data_size);
            return producer.add("S", "U", {validity, buffers.values(offsets),
                                           buffers.text(random_text(random, data_size))});
        }
        case 2:
            add_string_views(producer, buffers, slots, validity);
            return producer.column_array(producer.column_count() - 1);
        case 3: {
            // Indices into a dictionary of text, some outside it.
            const int64_t entries = int64_t(below(random, 5));
            std::vector<int8_t> indices(static_cast<size_t>(slots));
            for (int8_t& index : indices) index = int8_t(int64_t(below(random, uint64_t(entries) + 3)) - 1);
            ArrowArray& column = producer.add("d", "c", {validity, buffers.values(indices)});
            size_t data_size = 0;
            auto offsets = random_offsets<int32_t>(random, entries, data_size);
            producer.dictionary("u", {nullptr, buffers.values(offsets),
                                      buffers.text(random_text(random, data_size))}, entries);
            return column;
        }
        default: {
            const FixedWidth& kind = kFixed[below(random, std::size(kFixed))];
            std::vector<const void*> list = {validity};
            if (kind.bits) list.push_back(buffers.bytes((size_t(slots) * kind.bits + 7) / 8));
            // Now and then a buffer too few or a values buffer missing.
            if (list.size() > 1 && chance(random, 5)) list[1] = nullptr;
            if (chance(random, 5)) list.pop_back();
            return producer.add("f", kind.format, list);
        }
    }
}

// Draws, imports and writes one batch; returns whether it was accepted.
bool run_one(uint64_t seed) {
    std::mt19937_64 random(seed);
    Buffers buffers(random);
    const int64_t rows = int64_t(below(random, 17));
    const int64_t batch_offset = int64_t(below(random, 3));
    Producer producer(rows);
    const int columns = 1 + int(below(random, 4));
    for (int c = 0; c < columns; ++c) {
        // The column holds its own offset and the rows the batch's window needs, or, now
        // and then, fewer.
        const int64_t child_offset = int64_t(below(random, 3));
        int64_t length = rows + batch_offset + int64_t(below(random, 3));
        if (chance(random, 5)) length = int64_t(below(random, uint64_t(length) + 1));
        ArrowArray& array = add_column(producer, buffers, child_offset + length);
        array.offset = child_offset;
        array.length = length;
        array.null_count = int64_t(below(random, uint64_t(length) + 3)) - 2;
    }
    Result<RecordBatch> imported = producer.import(batch_offset);
    if (!imported.ok()) return false;
    std::vector<package::Sheet> sheets(1);
    sheets[0].name = "Fuzz";
    arrow::BatchList batches;
    batches.push_back(std::move(imported.value()));
    sheets[0].data = std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
    (void)package::write_workbook(sheets, 1, std::nullopt);
    return true;
}

}  // namespace

// The batch being drawn, named when a sanitizer ends the run.
uint64_t current_seed = 0;

void name_the_batch() {
    std::fprintf(stderr, "arrow import fuzz: failed on the batch of --seed %llu --iterations 1\n",
                 static_cast<unsigned long long>(current_seed));
}

int main(int argc, char** argv) {
    double seconds = 60;
    uint64_t seed = 1;
    uint64_t iterations = UINT64_MAX;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") seconds = std::strtod(argv[i + 1], nullptr);
        else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--iterations") iterations = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
#ifdef __SANITIZE_ADDRESS__
    __sanitizer_set_death_callback(name_the_batch);
#endif
    uint64_t done = 0, accepted = 0;
    for (; done < iterations && std::chrono::steady_clock::now() < deadline; ++done) {
        current_seed = seed + done;
        if (run_one(current_seed)) ++accepted;
    }
    std::printf("arrow import fuzz: %llu batches from seed %llu, %llu accepted and written\n",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(accepted));
    return 0;
}
