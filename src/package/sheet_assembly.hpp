#pragma once
// The steps every sheet goes through on its way into a workbook (after the checks of
// sheet_checks.hpp): colours made uniform, style registration, and queueing the sheet-level parts
// under their workbook-wide numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_buffer.hpp"
#include "model/cell_map.hpp"
#include "model/result.hpp"
#include "package/package_writer.hpp"
#include "package/sheet.hpp"
#include "package/workbook_parts.hpp"
#include "xml/style_registry.hpp"

namespace brisk::package {

struct SheetStyleIndexes {
    ColumnFormatIndexes column_formats;
    std::vector<BlockFormatIndexes> blocks;  // one per data block
    CellFormatIndexes cells;
};

// Registers the sheet's column formats (by name, kind or precision), the time format of the
// columns of times of day that have none, the header style, cell styles and conditional-format
// styles, in that order, and fills the options' header_style_index and
// conditional_format_dxf_ids.
// Fails when the workbook would need more cell formats than it holds.
Result<SheetStyleIndexes> register_sheet_styles(xml::StyleRegistry& registry, Sheet& sheet);

SheetSummary summarize_sheet(const Sheet& sheet);

// Running part numbers over the sheets of one workbook.
struct PartCounters {
    uint64_t table = 1;
    uint64_t chart = 1;
    uint64_t drawing = 1;
    uint64_t image = 1;
};

// Queues the attachments of a sheet's worksheet (relationship part, tables, drawing, charts,
// pictures) for the sheet at 1-based position `sheet_number`, advancing the counters. The
// pictures' bytes are moved out of the sheet's options.
void queue_sheet_attachments(PackageWriter& writer, uint64_t sheet_number, Sheet& sheet,
                             const SheetSummary& summary, PartCounters& counters);

// Writes the finished package to the writer's file, or returns its bytes when it has none.
Result<ArchiveBytes> write_package(PackageWriter& writer);

}  // namespace brisk::package
