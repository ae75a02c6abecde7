#pragma once
// A sheet's data as the typed columns read from Python lists: one block of rows.
#include <vector>

#include "model/list_sheet.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::xml {

class ListSheetColumns final : public SheetColumns {
public:
    explicit ListSheetColumns(std::vector<ListColumn> columns) : columns_(std::move(columns)) {}

    size_t column_count() const override { return columns_.size(); }
    std::string_view column_name(size_t column) const override { return columns_[column].name; }
    // The first column decides; check makes sure the others agree.
    uint64_t row_count() const override {
        return columns_.empty() ? 0 : columns_.front().values.size();
    }
    size_t block_count() const override { return 1; }
    int64_t block_rows(size_t) const override { return int64_t(row_count()); }
    ColumnCells cells(size_t, size_t column) const override { return list_cells(columns_[column]); }
    // A list's values are of any kind, one by one.
    ValueKind value_kind(size_t) const override { return ValueKind::Other; }
    // Every column must have as many values as the first.
    Status check() const override;
    uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                           const NumberFormat* format) const override;

private:
    std::vector<ListColumn> columns_;
};

}  // namespace brisk::xml
