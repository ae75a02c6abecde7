#pragma once
// Relationship ids. Each is written twice, once by the part that refers to another part
// (r:id or r:embed) and once in the relationship part that resolves it, so both take it from
// here. A prefix is followed by a 1-based number counted within the referring part.
#include <cstddef>
#include <string_view>

namespace brisk::relationship_id {

// Worksheet to its parts.
inline constexpr std::string_view kHyperlinkPrefix = "rId";
inline constexpr std::string_view kTablePrefix = "rIdTable";
inline constexpr std::string_view kDrawing = "rIdDraw1";  // a sheet has at most one drawing

// Drawing to its charts and pictures.
inline constexpr std::string_view kChartPrefix = "rIdChart";
inline constexpr std::string_view kImagePrefix = "rIdImage";

// Workbook to its worksheets and styles.
inline constexpr std::string_view kWorksheetPrefix = "rId";

// From 100 sheets on, "rId100" names a worksheet, so the styles take an id no sheet uses.
constexpr std::string_view styles(size_t sheet_count) {
    return sheet_count >= 100 ? "rIdStyles" : "rId100";
}

}  // namespace brisk::relationship_id
