#include "package/sheet_pipeline.hpp"

#include "package/sheet_assembly.hpp"
#include "package/workbook_parts.hpp"
#include "xml/worksheet.hpp"

namespace brisk::package {

Result<ByteBuffer> write_single_sheet_workbook(const arrow::BatchList& batches,
                                               const std::string& sheet_name,
                                               SheetOptions& options,
                                               const std::optional<std::string>& path) {
    if (auto invalid = validate_sheet_name(sheet_name)) return *invalid;
    if (Status fits = check_sheet_fits(sheet_name, batches, options); !fits) return fits.error();

    auto registry = xml::StyleRegistry::with_builtins();
    auto indexes = register_sheet_styles(registry, batches, options);
    if (!indexes) return indexes.error();

    PackageWriter writer;
    SheetMedia media = sheet_media(options);
    add_workbook_parts(writer, {sheet_name}, &registry, {options.tables.size()},
                       {options.charts.size()}, {media});

    auto worksheet = xml::write_worksheet(batches, options, indexes.value().column_formats,
                                          indexes.value().cells);
    if (!worksheet) return worksheet.error();

    PartCounters counters;
    queue_sheet_parts(writer, 1, sheet_name, std::move(worksheet.value()), batches, options,
                      counters);
    return write_package(writer, path);
}

}  // namespace brisk::package
