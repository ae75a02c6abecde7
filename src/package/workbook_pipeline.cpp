#include "package/workbook_pipeline.hpp"

#include "package/output_file.hpp"
#include "package/part_names.hpp"
#include "package/sheet_assembly.hpp"
#include "package/sheet_checks.hpp"
#include "package/sheet_generation.hpp"
#include "package/sheet_name_set.hpp"
#include "package/workbook_parts.hpp"
#include "xml/worksheet.hpp"

namespace brisk::package {

namespace {

// Every sheet is checked before any work, so a bad third sheet writes nothing at all.
Status validate_sheets(const std::vector<Sheet>& sheets) {
    SheetNameSet names;
    SheetNameSet table_names;
    for (const Sheet& sheet : sheets) {
        if (auto invalid = validate_sheet_name(sheet.name)) return *invalid;
        if (!names.insert(sheet.name))
            return WriteError::validation("Sheet name '" + sheet.name + "' is already used");
        if (xml::holds_no_blocks(*sheet.data)) return WriteError::validation(kEmptyData);
        if (Status data = sheet.data->check(); !data) return data;
        if (Status options = check_sheet_options(sheet, table_names); !options) return options;
    }
    return ok_status();
}

// A sheet's stream goes when its worksheet is written, fails or is stopped: another sheet's
// producer may be waiting for it.
struct RowsReleased {
    xml::SheetColumns& data;
    ~RowsReleased() { data.release_rows(); }
};

}  // namespace

Result<ArchiveBytes> write_workbook(std::vector<Sheet>& sheets, uint64_t num_threads,
                                    const std::optional<std::string>& path, KeepGoing keep_going) {
    if (Status valid = validate_sheets(sheets); !valid) return valid.error();

    // One registry for the workbook: indexes continue from sheet to sheet, and registration
    // happens here, before generation, so the workers never touch it.
    auto registry = xml::StyleRegistry::with_builtins();
    std::vector<SheetStyleIndexes> indexes;
    indexes.reserve(sheets.size());
    for (Sheet& sheet : sheets) {
        auto sheet_indexes = register_sheet_styles(registry, sheet);
        if (!sheet_indexes) return sheet_indexes.error();
        indexes.push_back(std::move(sheet_indexes.value()));
    }

    // The workbook-level parts and the worksheets' chunks are compressed while the
    // worksheets are still being written.
    std::vector<SheetSummary> summaries;
    summaries.reserve(sheets.size());
    for (const Sheet& sheet : sheets) summaries.push_back(summarize_sheet(sheet));
    // The file is opened before the work starts, so that a path that cannot be written fails
    // at once; it is declared before the writer, whose threads write into it until they end.
    WriteControl control(std::move(keep_going));
    std::optional<OutputFile> file;
    if (path) {
        // A signal that interrupts a blocked open or write stops the write when the check says so.
        Result<OutputFile> opened =
            OutputFile::open(*path, [&control] { return control.check_now(); });
        if (auto failure = control.failure()) return *failure;
        if (!opened) return opened.error();
        file.emplace(std::move(opened.value()));
    }
    PackageWriter writer(control, file ? &*file : nullptr);
    add_workbook_parts(writer, summaries, registry);

    // Every worksheet streams into its own entry, whichever thread generates it.
    std::vector<ChunkSink*> worksheets;
    worksheets.reserve(sheets.size());
    for (size_t i = 0; i < sheets.size(); ++i)
        worksheets.push_back(&writer.open_stream(worksheet_part_name(i + 1)));
    Status generated = generate_sheets(
        sheets.size(), num_threads,
        [&](size_t i) {
            const Sheet& sheet = sheets[i];
            RowsReleased released{*sheet.data};
            return xml::write_worksheet(*sheet.data, sheet.options, indexes[i].column_formats,
                                        indexes[i].blocks, indexes[i].cells, *worksheets[i],
                                        [&sheet] { return check_sheet_rows(sheet); });
        },
        [&] { return control.poll(); });
    // A stopped write fails for the reason it stopped, whichever sheet noticed.
    if (auto failure = control.failure()) return *failure;
    if (!generated) return generated.error();

    PartCounters counters;
    for (size_t i = 0; i < sheets.size(); ++i)
        queue_sheet_attachments(writer, i + 1, sheets[i], summaries[i], counters);
    return write_package(writer);
}

}  // namespace brisk::package
