/*
 * Builds one workbook from several Arrow sheets. All sheets are validated first. Styles are then
 * registered in one shared registry, sheet by sheet, and the workbook parts and an empty stream
 * per worksheet are added to a single PackageWriter. Next the worksheets are generated, on several
 * threads when asked. Finally each sheet's attachments are queued and the package is written to
 * `path` or returned as bytes.
 */
#include "package/multi_sheet_pipeline.hpp"

#include "package/part_names.hpp"
#include "package/sheet_assembly.hpp"
#include "package/sheet_generation.hpp"
#include "package/sheet_name_set.hpp"
#include "package/workbook_parts.hpp"
#include "xml/worksheet.hpp"

namespace brisk::package {

namespace {

// Every sheet is checked before any work, so a bad third sheet writes nothing at all.
Status validate_sheets(const std::vector<ArrowSheet>& sheets) {
    SheetNameSet names;
    for (const auto& sheet : sheets) {
        if (auto invalid = validate_sheet_name(sheet.name)) return *invalid;
        // The set spans all sheets, so a name that an earlier sheet already took is refused.
        if (!names.insert(sheet.name))
            return WriteError::validation("Sheet name '" + sheet.name + "' is already used");
        if (sheet.batches.empty()) return WriteError::validation("Empty batches");
        if (Status fits = check_sheet_fits(sheet.name, sheet.batches, sheet.options); !fits)
            return fits;
    }
    return ok_status();
}

}  // namespace

Result<ArchiveBytes> write_multi_sheet_workbook(std::vector<ArrowSheet>& sheets,
                                                uint64_t num_threads,
                                                const std::optional<std::string>& path) {
    // Validation runs before any registry or writer exists, so a failing sheet leaves nothing to
    // clean up.
    if (Status valid = validate_sheets(sheets); !valid) return valid.error();

    // One registry for the workbook: indexes continue from sheet to sheet, and registration
    // happens here, before generation, so the workers never touch it.
    auto registry = xml::StyleRegistry::with_builtins();
    // indexes[i] belongs to sheets[i]; the generator below looks it up by the same index.
    std::vector<SheetStyleIndexes> indexes;
    indexes.reserve(sheets.size());
    for (auto& sheet : sheets) {
        auto sheet_indexes = register_sheet_styles(registry, sheet.batches, sheet.options);
        if (!sheet_indexes) return sheet_indexes.error();
        indexes.push_back(std::move(sheet_indexes.value()));
    }

    std::vector<std::string> names;
    std::vector<uint64_t> table_counts, chart_counts;
    std::vector<SheetMedia> media;
    for (const auto& sheet : sheets) {
        names.push_back(sheet.name);
        table_counts.push_back(sheet.options.tables.size());
        chart_counts.push_back(sheet.options.charts.size());
        media.push_back(sheet_media(sheet.options));
    }
    PackageWriter writer;
    add_workbook_parts(writer, names, &registry, table_counts, chart_counts, media);

    // Every worksheet streams into its own entry, whichever thread generates it.
    std::vector<ChunkSink*> worksheets;
    worksheets.reserve(sheets.size());
    // The streams are opened here, in sheet order, before any worker starts, so each worksheet's
    // entry keeps its place whichever thread finishes first. The sheet at index 0 becomes
    // worksheet 1.
    for (size_t i = 0; i < sheets.size(); ++i)
        worksheets.push_back(&writer.open_stream(worksheet_part_name(i + 1)));
    Status generated = generate_sheets(sheets.size(), num_threads, [&](size_t i) {
        return xml::write_worksheet(sheets[i].batches, sheets[i].options,
                                    indexes[i].column_formats, indexes[i].cells, *worksheets[i]);
    });
    // A failed sheet returns its error before any attachment is queued or anything is written.
    if (!generated) return generated.error();

    // One set of counters runs across all sheets in order.
    PartCounters counters;
    for (size_t i = 0; i < sheets.size(); ++i)
        queue_sheet_attachments(writer, i + 1, sheets[i].name, sheets[i].batches,
                                sheets[i].options, counters);
    return write_package(writer, path);
}

}  // namespace brisk::package
