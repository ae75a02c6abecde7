#include "xml/dict_worksheet.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// Doubles hold every integer below 2^53 exactly; such numbers are written without ".0".
constexpr double kExactIntegerLimit = 9007199254740992.0;

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = unsigned(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + int64_t(day_of_era) - 719468;
}

// Spreadsheet serials count days from 1899-12-30.
constexpr int64_t kSerialOfUnixEpoch = 25569;

double serial_of(const DateTimeFields& value) {
    const int64_t days = days_from_civil(value.year, value.month, value.day) + kSerialOfUnixEpoch;
    const int seconds = value.hour * 3600 + value.minute * 60 + value.second;
    return double(days) + double(seconds) / 86400.0;
}

// The cell's opening up to and including the reference: "<c r=\"B3\"".
inline void open_cell(ByteBuffer& out, std::string_view letters, std::string_view row) {
    out << "<c r=\"" << letters << row;
    out.push_back('"');
}

void write_number(ByteBuffer& out, std::string_view letters, std::string_view row, double value) {
    // A non-finite number has no cell form that spreadsheet applications accept.
    if (!std::isfinite(value)) {
        open_cell(out, letters, row);
        out << "/>";
        return;
    }
    open_cell(out, letters, row);
    out << "><v>";
    if (value != 0.0 && std::fabs(value) < kExactIntegerLimit && value == std::trunc(value)) {
        format_integer(out, int64_t(value));
    } else {
        format_float(out, value);
    }
    out << "</v></c>";
}

void write_cell(ByteBuffer& out, const DictColumn& column, const CellValue& value,
                std::string_view letters, std::string_view row) {
    switch (value.kind) {
        case CellValue::Kind::Empty:
            open_cell(out, letters, row);
            out << "/>";
            return;
        case CellValue::Kind::Text:
            open_cell(out, letters, row);
            out << " t=\"inlineStr\"><is><t>";
            escape_xml(out, column.text_of(value));
            out << "</t></is></c>";
            return;
        case CellValue::Kind::Number:
            write_number(out, letters, row, value.number);
            return;
        case CellValue::Kind::Boolean:
            open_cell(out, letters, row);
            out << (value.boolean ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
            return;
        case CellValue::Kind::DateTime:
            open_cell(out, letters, row);
            out << " s=\"1\"><v>";
            format_float(out, serial_of(value.date_time));
            out << "</v></c>";
            return;
    }
}

}  // namespace

void write_dict_worksheet(const DictSheet& sheet, uint64_t chart_count, ChunkSink& sink) {
    ByteBuffer out;
    const size_t columns = sheet.columns.size();
    if (columns == 0) {
        out.reserve(kHead.size() + 64);
        out << kHead << "<dimension ref=\"A1\"/><sheetData/></worksheet>";
        sink.finish(std::move(out));
        return;
    }
    const size_t rows = sheet.row_count();
    out.reserve(kChunkRoom);

    std::vector<std::string> letters;
    letters.reserve(columns);
    for (size_t c = 0; c < columns; ++c) letters.push_back(column_letters(c));

    out << kHead << "<dimension ref=\"A1";
    if (rows > 0) {
        out.push_back(':');
        out << letters.back();
        format_integer(out, uint64_t(rows) + 1);
    }
    out << "\"/><sheetData><row r=\"1\">";
    for (size_t c = 0; c < columns; ++c) {
        open_cell(out, letters[c], "1");
        out << " t=\"inlineStr\"><is><t>";
        escape_xml(out, sheet.columns[c].name);
        out << "</t></is></c>";
    }
    out << "</row>";

    char digits[24];
    for (size_t v = 0; v < rows; ++v) {
        const std::string_view row(digits, format_unsigned_to(digits, uint64_t(v) + 2));
        out << "<row r=\"" << row << "\">";
        for (size_t c = 0; c < columns; ++c) {
            const DictColumn& column = sheet.columns[c];
            write_cell(out, column, column.values[v], letters[c], row);
        }
        out << "</row>";
        if (out.size() >= kChunkSize) [[unlikely]] out = sink.hand_over(std::move(out));
    }
    out << "</sheetData>";
    if (chart_count > 0) out << "<drawing r:id=\"rIdDraw1\"/>";
    out << "</worksheet>";
    sink.finish(std::move(out));
}

}  // namespace brisk::xml
