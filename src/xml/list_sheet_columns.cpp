#include "xml/list_sheet_columns.hpp"

#include <algorithm>
#include <string>

#include "xml/text_width.hpp"

namespace brisk::xml {

Status ListSheetColumns::check() const {
    const uint64_t expected = row_count();
    for (const ListColumn& column : columns_) {
        if (column.values.size() != expected) {
            return WriteError::validation("Column '" + column.name + "' has " +
                                          std::to_string(column.values.size()) +
                                          " rows, expected " + std::to_string(expected));
        }
    }
    return ok_status();
}

// Texts count their characters; any other value counts as a short number. No caller sets a
// format or asks for widths on these sheets, so the format is not looked at.
uint64_t ListSheetColumns::sampled_width(size_t column, uint64_t first, uint64_t count,
                                         const NumberFormat*) const {
    constexpr uint64_t kValueWidth = 10;
    const ListColumn& list = columns_[column];
    const uint64_t end = std::min<uint64_t>(first + count, list.values.size());
    uint64_t widest = 0;
    for (uint64_t row = std::min<uint64_t>(first, end); row < end; ++row) {
        const CellValue& value = list.values[row];
        if (value.kind == CellValue::Kind::Text)
            widest = std::max(widest, text_width(list.text_of(value)));
        else if (value.kind != CellValue::Kind::Empty) widest = std::max(widest, kValueWidth);
    }
    return widest;
}

}  // namespace brisk::xml
