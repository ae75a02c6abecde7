/*
 * Validates list sheets and writes them as workbooks: a single sheet with optional charts, or
 * several sheets without charts whose worksheet XML is generated on several threads. Both paths
 * register the workbook-level parts, open one streamed entry per worksheet, and then write the
 * package to a file.
 */
#include "package/dict_pipeline.hpp"

#include "package/package_writer.hpp"
#include "package/part_names.hpp"
#include "package/relationships.hpp"
#include "package/sheet_assembly.hpp"
#include "package/sheet_generation.hpp"
#include "package/sheet_name_set.hpp"
#include "package/workbook_parts.hpp"
#include "xml/chart_writer.hpp"
#include "xml/dict_worksheet.hpp"
#include "xml/drawing_writer.hpp"

namespace brisk::package {

Status validate_list_sheet(const ListSheet& sheet) {
    if (auto invalid = validate_sheet_name(sheet.name)) return *invalid;
    // Every column must hold exactly this many values, so the first mismatched column is reported
    // with both counts.
    const size_t expected = sheet.row_count();
    for (const ListColumn& column : sheet.columns) {
        if (column.values.size() != expected) {
            return WriteError::validation("Column '" + column.name + "' has " +
                                          std::to_string(column.values.size()) +
                                          " rows, expected " + std::to_string(expected));
        }
    }
    // The header row comes first, so the data needs one row more than it has values.
    if (sheet.columns.size() > kMaxSheetColumns)
        return WriteError::validation("Sheet '" + sheet.name + "' has " +
                                      std::to_string(sheet.columns.size()) +
                                      " columns; a worksheet holds at most 16384");
    // A sheet with 1048576 values needs 1048577 rows and fails. A sheet with no columns is never
    // checked against the row limit.
    if (!sheet.columns.empty() && expected + 1 > kMaxSheetRows)
        return WriteError::validation("Sheet '" + sheet.name + "' needs " +
                                      std::to_string(expected + 1) +
                                      " rows; a worksheet holds at most 1048576");
    return ok_status();
}

Status write_list_sheet_workbook(const ListSheet& sheet, const std::vector<ChartOptions>& charts,
                                 const std::string& path) {
    if (Status valid = validate_list_sheet(sheet); !valid) return valid;

    const bool has_drawing = !charts.empty();
    PackageWriter writer;
    // The single sheet gets the chart count, and its media entry is marked as having a drawing
    // exactly when charts are given.
    add_workbook_parts(writer, {sheet.name}, nullptr, {0}, {charts.size()},
                       {SheetMedia{{}, has_drawing}});
    xml::write_dict_worksheet(sheet, charts.size(), writer.open_stream(worksheet_part_name(1)));
    if (has_drawing) {
        writer.queue_entry(drawing_part_name(1), xml::write_chart_only_drawing(charts));
        writer.queue_entry(drawing_relationships_part_name(1),
                           drawing_relationships(charts.size(), 1, {}, 1));
        // Charts are numbered from 1 in their order, so charts[0] becomes chart part 1.
        for (size_t i = 0; i < charts.size(); ++i) {
            writer.queue_entry(chart_part_name(i + 1),
                               xml::write_chart_document(charts[i], sheet.name));
        }
        // The worksheet's relationships are queued only when there is a drawing to point to.
        writer.queue_entry(sheet_relationships_part_name(1),
                           sheet_relationships({}, 0, 1, true, 1));
    }
    return writer.write_to_file(path);
}

Status write_list_sheets_workbook(const std::vector<ListSheet>& sheets, uint64_t num_threads,
                                  const std::string& path) {
    // Every sheet is checked before any work, so a bad last sheet writes nothing at all.
    SheetNameSet used_names;
    // A duplicate name is found by insert returning false, even when both sheets are otherwise
    // valid.
    for (const ListSheet& sheet : sheets) {
        if (Status valid = validate_list_sheet(sheet); !valid) return valid;
        if (!used_names.insert(sheet.name)) {
            return WriteError::validation("Sheet name '" + sheet.name + "' is already used");
        }
    }

    std::vector<std::string> names;
    names.reserve(sheets.size());
    for (const ListSheet& sheet : sheets) names.push_back(sheet.name);
    // The same zero list fills two per-sheet arguments, and each sheet gets a default SheetMedia,
    // so these sheets carry no charts or drawings.
    const std::vector<uint64_t> none(sheets.size(), 0);
    PackageWriter writer;
    add_workbook_parts(writer, names, nullptr, none, none,
                       std::vector<SheetMedia>(sheets.size()));

    // Every worksheet streams into its own entry, whichever thread generates it.
    std::vector<ChunkSink*> worksheets;
    worksheets.reserve(sheets.size());
    // Streams are opened here on the calling thread before generation starts, and each task writes
    // only to its own index.
    for (size_t i = 0; i < sheets.size(); ++i)
        worksheets.push_back(&writer.open_stream(worksheet_part_name(i + 1)));
    // The task itself always succeeds, so any failure here comes from generate_sheets.
    Status generated = generate_sheets(sheets.size(), num_threads, [&](size_t i) {
        xml::write_dict_worksheet(sheets[i], 0, *worksheets[i]);
        return ok_status();
    });
    // On failure write_to_file is never reached.
    if (!generated) return generated;
    return writer.write_to_file(path);
}

}  // namespace brisk::package
