/*
 * Builds a one-sheet workbook in order: it checks the name and options, registers styles, queues
 * the workbook-level parts, streams the worksheet into the archive, then queues the sheet's
 * attachments and finishes the package.
 */
#include "package/sheet_pipeline.hpp"

#include "package/part_names.hpp"
#include "package/sheet_assembly.hpp"
#include "package/workbook_parts.hpp"
#include "xml/worksheet.hpp"

namespace brisk::package {

Result<ArchiveBytes> write_single_sheet_workbook(const arrow::BatchList& batches,
                                                 const std::string& sheet_name,
                                                 SheetOptions& options,
                                                 const std::optional<std::string>& path) {
    // Both checks run before any style is registered or part is queued, so a failure leaves
    // nothing half-built.
    if (auto invalid = validate_sheet_name(sheet_name)) return *invalid;
    if (Status fits = check_sheet_fits(sheet_name, batches, options); !fits) return fits.error();

    // Styles are registered before the parts are queued, because the styles part is built from
    // this registry.
    auto registry = xml::StyleRegistry::with_builtins();
    auto indexes = register_sheet_styles(registry, batches, options);
    if (!indexes) return indexes.error();

    // The workbook-level parts and the worksheet's chunks are compressed while the
    // worksheet is still being written.
    PackageWriter writer;
    SheetMedia media = sheet_media(options);
    add_workbook_parts(writer, {sheet_name}, &registry, {options.tables.size()},
                       {options.charts.size()}, {media});

    Status worksheet = xml::write_worksheet(batches, options, indexes.value().column_formats,
                                            indexes.value().cells,
                                            writer.open_stream(worksheet_part_name(1)));
    if (!worksheet) return worksheet.error();

    PartCounters counters;
    // Sheet number 1 matches worksheet_part_name(1) above, and the counters start fresh because
    // this is the workbook's only sheet.
    queue_sheet_attachments(writer, 1, sheet_name, batches, options, counters);
    return write_package(writer, path);
}

}  // namespace brisk::package
