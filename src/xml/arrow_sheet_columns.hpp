#pragma once
// A sheet's data as Arrow record batches, read in place: one block of rows per batch.
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "arrow/import.hpp"
#include "arrow/record_batch.hpp"
#include "xml/sheet_columns.hpp"
#include "xml/time_zone.hpp"

namespace brisk::xml {

class ArrowSheetColumns final : public SheetColumns {
public:
    explicit ArrowSheetColumns(arrow::BatchList batches);
    // Data read from `stream` while the sheet is written, a batch at a time: nothing is read
    // before, since a producer may make a sheet's batches only once the sheets before it are
    // read (the command line's sheets of one input). The column kinds come from the schema.
    explicit ArrowSheetColumns(arrow::BatchStream stream);

    size_t column_count() const override;
    std::string_view column_name(size_t column) const override;
    // Of the batches read so far: all of them once the data has been read to its end.
    uint64_t row_count() const override { return rows_; }
    size_t block_count() const override { return blocks_read_; }
    int64_t block_rows(size_t block) const override {
        return batches_[block - first_loaded_].num_rows;
    }
    ColumnCells cells(size_t block, size_t column) const override {
        return cells_[(block - first_loaded_) * column_count() + column];
    }
    bool streamed() const override { return streamed_; }
    Result<bool> load_block(size_t block) override;
    void release_rows() override;
    // Shows the timestamps of each column that has a zone here (by position; null for none)
    // as the wall-clock time of that zone.
    // The zone a timestamp column names, empty for none and for other columns.
    std::string_view column_time_zone(size_t column) const;
    void use_time_zones(std::vector<std::shared_ptr<const TimeZone>> zones);
    // By the column's type (in the first batch, or the stream's schema); a dictionary's by the
    // type of its values.
    ValueKind value_kind(size_t column) const override { return kinds_[column]; }
    // Every batch must offer a column per field, as long as the batch, and the string
    // columns must have the offset width the schema announces: "Type mismatch" otherwise.
    // The column names must be valid UTF-8. A streamed sheet's later batches are checked as
    // they are read.
    Status check() const override;
    // From the first batch, which a streamed sheet reads before its rows are written.
    uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                           const NumberFormat* format) const override;

private:
    // The cells of every loaded block and column, chosen once; the records they point to
    // live here.
    void choose_cells();
    ColumnCells cells_of(const arrow::ArrayView& array, const TimeZone* zone);
    Status check_batch(const arrow::RecordBatch& batch) const;
    // Lets the loaded batches and the cells chosen for them go.
    void drop_loaded();
    void count_rows(const arrow::RecordBatch& batch);

    std::shared_ptr<const arrow::Schema> schema_;  // null without batches
    std::vector<ValueKind> kinds_;
    // The loaded batches: all of them, or a streamed sheet's current one.
    arrow::BatchList batches_;
    size_t first_loaded_ = 0;  // the block number of batches_[0]
    size_t blocks_read_ = 0;
    uint64_t rows_ = 0;  // saturates: a lying producer may claim more rows than 64 bits count
    std::optional<arrow::BatchStream> stream_;  // until its end
    bool streamed_ = false;
    std::vector<std::shared_ptr<const TimeZone>> zones_;
    std::deque<DictionaryColumn> dictionary_columns_;
    std::deque<ZonedTimestampColumn> zoned_columns_;
    std::vector<ColumnCells> cells_;
};

}  // namespace brisk::xml
