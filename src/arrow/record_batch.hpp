#pragma once
// Record batches imported through the C Data Interface: the columns as views over the
// producer's buffers, plus ownership of the imported structures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrow/array_view.hpp"

namespace brisk::arrow {

struct Field {
    std::string name;
    TypeKind kind = TypeKind::Other;
    std::string time_zone;  // Timestamp: the zone's name as the producer gave it, or empty
};

struct Schema {
    std::vector<Field> fields;
};

struct RecordBatch {
    std::shared_ptr<const Schema> schema;
    std::vector<ArrayView> columns;  // one per schema field
    int64_t num_rows = 0;
    // Keeps the producer's buffers (and any dictionary views) alive; releasing the last
    // reference calls the producer's release callback.
    std::shared_ptr<void> owner;
};

using BatchList = std::vector<RecordBatch>;

}  // namespace brisk::arrow
