#pragma once
// A sheet's data as Arrow record batches, read in place: one block of rows per batch.
#include <deque>
#include <memory>
#include <vector>

#include "arrow/record_batch.hpp"
#include "xml/sheet_columns.hpp"
#include "xml/time_zone.hpp"

namespace brisk::xml {

class ArrowSheetColumns final : public SheetColumns {
public:
    explicit ArrowSheetColumns(arrow::BatchList batches);

    size_t column_count() const override;
    std::string_view column_name(size_t column) const override;
    uint64_t row_count() const override;
    size_t block_count() const override { return batches_.size(); }
    int64_t block_rows(size_t block) const override { return batches_[block].num_rows; }
    ColumnCells cells(size_t block, size_t column) const override {
        return cells_[block * column_count() + column];
    }
    // Shows the timestamps of each column that has a zone here (by position; null for none)
    // as the wall-clock time of that zone.
    // The zone a timestamp column names, empty for none and for other columns.
    std::string_view column_time_zone(size_t column) const;
    void use_time_zones(std::vector<std::shared_ptr<const TimeZone>> zones);
    // By the column's type in the first batch; a dictionary's by the type of its values.
    ValueKind value_kind(size_t column) const override;
    // Every batch must offer a column per field, as long as the batch, and the string
    // columns must have the offset width the schema announces: "Type mismatch" otherwise.
    // The column names must be valid UTF-8.
    Status check() const override;
    uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                           const NumberFormat* format) const override;

private:
    // Every block's and column's cells, chosen once; the records they point to live here.
    void choose_cells();
    ColumnCells cells_of(const arrow::ArrayView& array, const TimeZone* zone);

    arrow::BatchList batches_;
    std::vector<std::shared_ptr<const TimeZone>> zones_;
    std::deque<DictionaryColumn> dictionary_columns_;
    std::deque<ZonedTimestampColumn> zoned_columns_;
    std::vector<ColumnCells> cells_;
};

}  // namespace brisk::xml
