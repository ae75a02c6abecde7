#pragma once
// A sheet's data as Arrow record batches, read in place: one block of rows per batch.
#include "arrow/record_batch.hpp"
#include "xml/sheet_columns.hpp"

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
        return arrow_cells(batches_[block].columns[column]);
    }
    // Time32 and Time64 columns, dictionary-encoded ones included, as the first batch has them.
    bool holds_times_of_day(size_t column) const override;
    // Every batch must offer a column per field, as long as the batch, and the string
    // columns must have the offset width the schema announces: "Type mismatch" otherwise.
    // The column names must be valid UTF-8.
    Status check() const override;
    uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                           const NumberFormat* format) const override;

private:
    arrow::BatchList batches_;
};

}  // namespace brisk::xml
