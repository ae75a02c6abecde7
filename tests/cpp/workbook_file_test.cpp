// A whole write into a file: several sheets of several MiB generated on two threads while the
// compression threads write their pieces into the file as they finish, sheets whose rows are
// counted only as they are read, and a sheet failing while all of that runs. `make tsan-test`
// runs these under ThreadSanitizer.
#include <doctest/doctest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "little_endian.hpp"
#include "model/list_sheet.hpp"
#include "package/workbook_pipeline.hpp"
#include "scratch_files.hpp"
#include "xml/list_sheet_columns.hpp"

using brisk::CellValue;
using brisk::DateTimeFields;
using brisk::ListColumn;
using brisk::Result;
using brisk::TableOptions;
using brisk::package::ArchiveBytes;
using brisk::package::Sheet;
using brisk::package::write_workbook;
using brisk::testing::read_file;
using brisk::testing::ScratchDirectory;
using brisk::testing::u16;
using brisk::testing::u32;

namespace {

// Each column has 40000 rows, which fill rows 2 to 40001 below the header row, so the last date
// lands in E40001.
constexpr uint64_t kRows = 40000;

// Sizes the string to the archive first, since move_to writes into the given pointer. The result
// compares byte for byte with a file's contents.
std::string flattened(ArchiveBytes& archive) {
    std::string out(archive.size(), '\0');
    archive.move_to(out.data());
    return out;
}

// Draws uniformly from [-1e6, 1e6) using the caller's generator, so the values depend on
// everything drawn before.
ListColumn random_numbers(const char* name, std::mt19937_64& random) {
    ListColumn column{name, {}, {}};
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (uint64_t row = 0; row < kRows; ++row)
        column.values.push_back(CellValue::of_number(spread(random)));
    return column;
}

// Random numbers keep the workbook several MiB after compression; texts, flags and dates
// take the other cell writers.
std::vector<ListColumn> large_columns(uint64_t seed) {
    // All five columns draw from one generator in a fixed order, so the same seed yields the same
    // columns. The streamed test and the concurrent test rely on this.
    std::mt19937_64 random(seed);
    std::vector<ListColumn> columns;
    columns.push_back(random_numbers("price", random));
    columns.push_back(random_numbers("amount", random));
    ListColumn labels{"label", {}, {}};
    ListColumn flags{"open", {}, {}};
    ListColumn dates{"when", {}, {}};
    for (uint64_t row = 0; row < kRows; ++row) {
        labels.add_text("item " + std::to_string(random() % 1000000));
        flags.values.push_back(CellValue::of_boolean(row % 3 == 0));
        // Months 1 to 12 and days 1 to 28 keep every date valid, and years 2000 to 2024 keep every
        // date inside the range a sheet holds.
        dates.values.push_back(CellValue::of_date_time(
            DateTimeFields{uint16_t(2000 + row % 25), uint8_t(1 + row % 12), uint8_t(1 + row % 28),
                           uint8_t(row % 24), uint8_t(row % 60), uint8_t(row % 60), 0}));
    }
    columns.push_back(std::move(labels));
    columns.push_back(std::move(flags));
    columns.push_back(std::move(dates));
    return columns;
}

// A sheet over the columns, a table over all of it and the widths sampled from the data.
Sheet sheet_of(std::string name, std::vector<ListColumn> columns) {
    Sheet sheet;
    sheet.name = std::move(name);
    sheet.data = std::make_unique<brisk::xml::ListSheetColumns>(std::move(columns));
    sheet.options.auto_width = true;
    sheet.options.freeze_rows = 1;
    TableOptions table;
    // The table is named after its sheet, for example Sheet1Table, so the three tables get
    // different names.
    table.name = sheet.name + "Table";
    table.display_name = table.name;
    table.start_row = 1;
    sheet.options.tables.push_back(table);
    return sheet;
}

// List data read as a stream is: no rows are known until its block is loaded for writing.
class StreamedColumns final : public brisk::xml::SheetColumns {
public:
    // Forwards everything to the wrapped ListSheetColumns except the row count and block loading.
    explicit StreamedColumns(std::vector<ListColumn> columns) : whole_(std::move(columns)) {}

    size_t column_count() const override { return whole_.column_count(); }
    std::string_view column_name(size_t column) const override {
        return whole_.column_name(column);
    }
    // Reports no rows until load_block has run, so anything that reads the count earlier sees
    // zero.
    uint64_t row_count() const override { return loaded_ ? whole_.row_count() : 0; }
    size_t block_count() const override { return 1; }
    int64_t block_rows(size_t block) const override { return whole_.block_rows(block); }
    brisk::xml::ColumnCells cells(size_t block, size_t column) const override {
        return whole_.cells(block, column);
    }
    bool streamed() const override { return true; }
    // Marks the rows as known, then returns true for block 0 and false for any other index.
    Result<bool> load_block(size_t block) override {
        loaded_ = true;
        return block == 0;
    }
    brisk::ValueKind value_kind(size_t column) const override { return whole_.value_kind(column); }
    brisk::Status check() const override { return whole_.check(); }
    // Forwards even before loading, because the wrapped columns hold all rows from the start.
    uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                           const brisk::NumberFormat* format) const override {
        return whole_.sampled_width(column, first, count, format);
    }

private:
    brisk::xml::ListSheetColumns whole_;
    bool loaded_ = false;
};

// Three sheets; the one numbered `failing`, if any, ends on a date before any a sheet holds,
// which only writing it finds.
std::vector<Sheet> large_sheets(uint64_t failing = 0) {
    std::vector<Sheet> sheets;
    for (uint64_t number = 1; number <= 3; ++number) {
        std::vector<ListColumn> columns = large_columns(number);
        // Changes the last value of the last column, the date column. Its row 39999 has month 1 +
        // 39999 % 12 = 4 and day 1 + 39999 % 28 = 16, which gives 1899-04-16 in cell E40001.
        if (number == failing) columns.back().values.back().date_time.year = 1899;
        sheets.push_back(sheet_of("Sheet" + std::to_string(number), std::move(columns)));
    }
    return sheets;
}

// One central directory entry. The CRC and size are read as 32-bit fields, and the defaulted
// equality lets two whole directories compare as vectors.
struct CentralRecord {
    std::string name;
    uint32_t crc;
    uint64_t uncompressed_size;

    bool operator==(const CentralRecord&) const = default;
};

// The entries the central directory lists, read from the end record (no ZIP64 here).
std::vector<CentralRecord> central_directory(const std::string& archive) {
    // Without an archive comment, the end record is the last 22 bytes.
    const size_t end = archive.size() - 22;
    REQUIRE(u32(archive, end) == 0x06054B50);
    std::vector<CentralRecord> records;
    // The central directory's start offset is at byte 16 of the end record, and the entry count is
    // at byte 10.
    size_t at = u32(archive, end + 16);
    for (uint16_t k = 0; k < u16(archive, end + 10); ++k) {
        REQUIRE(u32(archive, at) == 0x02014B50);
        const uint16_t name_length = u16(archive, at + 28);
        records.push_back(
            {archive.substr(at + 46, name_length), u32(archive, at + 16), u32(archive, at + 24)});
        // Skips the name, the extra field and the comment, whose lengths are at bytes 28, 30 and
        // 32.
        at += 46 + name_length + u16(archive, at + 30) + u16(archive, at + 32);
    }
    // The last entry must end exactly where the end record begins.
    CHECK(at == end);
    return records;
}

}  // namespace

TEST_CASE("sheets generated on two threads reach the file whole") {
    ScratchDirectory directory;
    const std::filesystem::path target = directory.path / "book.xlsx";
    std::vector<Sheet> sheets = large_sheets();
    const std::thread::id caller = std::this_thread::get_id();
    // The callback is checked on every call to run on the calling thread only, and it returns true
    // each time.
    auto written = write_workbook(sheets, 2, target.string(), [&] {
        CHECK(std::this_thread::get_id() == caller);
        return true;
    });
    REQUIRE_MESSAGE(written.ok(), written.error().display());
    // Writing to a path returns no bytes in memory.
    CHECK(written.value().size() == 0);
    const std::string file = read_file(target);
    CHECK(file.size() > (uint64_t(4) << 20));
    // Only the target is left in the directory, so no scratch file remains.
    CHECK(directory.entries() == 1);

    int worksheets = 0;
    for (const CentralRecord& record : central_directory(file)) {
        // rfind at position 0 tests for a prefix; all other parts are skipped.
        if (record.name.rfind("xl/worksheets/sheet", 0) != 0) continue;
        ++worksheets;
        // Each worksheet on its own exceeds 4 MiB uncompressed.
        CHECK(record.uncompressed_size > (uint64_t(4) << 20));
    }
    CHECK(worksheets == 3);
}

TEST_CASE("sheets whose rows are counted as they are read hold what the same rows hold") {
    ScratchDirectory directory;
    std::vector<Sheet> whole = large_sheets();
    std::vector<Sheet> streamed;
    for (uint64_t number = 1; number <= 3; ++number) {
        // sheet_of with no columns gives the same name, table and options as before. Only the data
        // is then replaced, by the streamed wrapper over the same seeded columns.
        Sheet sheet = sheet_of("Sheet" + std::to_string(number), {});
        sheet.data = std::make_unique<StreamedColumns>(large_columns(number));
        streamed.push_back(std::move(sheet));
    }
    const std::filesystem::path whole_path = directory.path / "whole.xlsx";
    const std::filesystem::path streamed_path = directory.path / "streamed.xlsx";
    // These sheets use the same seeds as the streamed ones, so the rows match.
    auto written = write_workbook(whole, 2, whole_path.string());
    REQUIRE_MESSAGE(written.ok(), written.error().display());
    written = write_workbook(streamed, 2, streamed_path.string());
    REQUIRE_MESSAGE(written.ok(), written.error().display());
    // Equal CRCs and sizes: every part, the worksheets with their late dimension too.
    CHECK(central_directory(read_file(streamed_path)) == central_directory(read_file(whole_path)));
}

TEST_CASE("a sheet failing on a worker stops the write and leaves the file as it was") {
    ScratchDirectory directory;
    const std::filesystem::path target = directory.path / "book.xlsx";
    // A file already sits at the target, and a failed write must leave it unchanged.
    std::ofstream(target) << "old";
    // Only sheet 2 holds the out-of-range date.
    std::vector<Sheet> sheets = large_sheets(2);
    auto written = write_workbook(sheets, 2, target.string());
    REQUIRE_FALSE(written.ok());
    CHECK(written.error().display() ==
          "Validation error: Cell E40001 holds the date 1899-04-16; a sheet holds dates from "
          "1900-01-01 to 9999-12-31");
    CHECK(read_file(target) == "old");
    // No partial file is left beside the target.
    CHECK(directory.entries() == 1);
}

TEST_CASE("two workbooks written at once share the compression threads") {
    ScratchDirectory directory;
    const std::filesystem::path target = directory.path / "book.xlsx";
    std::vector<Sheet> to_file = large_sheets();
    std::vector<Sheet> to_bytes = large_sheets();
    std::optional<Result<ArchiveBytes>> in_memory;
    // The second workbook is written to memory, with no path, on another thread at the same time.
    std::thread other([&] { in_memory.emplace(write_workbook(to_bytes, 2, std::nullopt)); });
    auto written = write_workbook(to_file, 2, target.string());
    // Joined before in_memory is read, because that thread emplaces it.
    other.join();
    REQUIRE_MESSAGE(written.ok(), written.error().display());
    REQUIRE_MESSAGE(in_memory->ok(), in_memory->error().display());
    // Both sets of sheets come from the same seeds, so the bytes in memory must equal the file's
    // bytes, whichever thread compressed each piece.
    CHECK(flattened(in_memory->value()) == read_file(target));
}
