#include "xml/dict_worksheet.hpp"

#include <cmath>
#include <cstring>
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

// What every cell starts with, "<c r=\"B3\"": the column's part ("<c r=\"B") and the row's
// ("3\""), each at most 16 bytes in a buffer with 16 readable bytes, so that each is copied
// with one fixed-size move.
struct CellHead {
    std::string_view column;
    std::string_view row;
};

// Room a cell takes beyond its text: the head's moves, the shape and a number.
constexpr size_t kCellRoom = 128;

inline char* put_part(char* p, std::string_view part) {
    std::memcpy(p, part.data(), 16);
    return p + part.size();
}

inline char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* put_number(char* p, double value) {
    // A non-finite number has no cell form that spreadsheet applications accept.
    if (!std::isfinite(value)) return put(p, "/>");
    p = put(p, "><v>");
    if (value != 0.0 && std::fabs(value) < kExactIntegerLimit && value == std::trunc(value)) {
        int64_t whole = int64_t(value);
        if (whole < 0) *p++ = '-';
        p += format_unsigned_to(p, whole < 0 ? uint64_t(0) - uint64_t(whole) : uint64_t(whole));
    } else {
        p += format_float_to(p, value);
    }
    return put(p, "</v></c>");
}

void write_text_cell(ByteBuffer& out, const CellHead& head, std::string_view text) {
    constexpr std::string_view open = " t=\"inlineStr\"><is><t>";
    constexpr std::string_view close = "</t></is></c>";
    char* start = out.prepare(kCellRoom + text.size());
    char* p = put(put_part(put_part(start, head.column), head.row), open);
    if (is_plain_text(text)) {
        std::memcpy(p, text.data(), text.size());
        out.commit(size_t(put(p + text.size(), close) - start));
        return;
    }
    out.commit(size_t(p - start));
    escape_xml(out, text);
    out.append(close);
}

void write_cell(ByteBuffer& out, const ListColumn& column, const CellValue& value,
                const CellHead& head) {
    if (value.kind == CellValue::Kind::Text) {
        write_text_cell(out, head, column.text_of(value));
        return;
    }
    char* start = out.prepare(kCellRoom);
    char* p = put_part(put_part(start, head.column), head.row);
    switch (value.kind) {
        case CellValue::Kind::Empty: p = put(p, "/>"); break;
        case CellValue::Kind::Number: p = put_number(p, value.number); break;
        case CellValue::Kind::Boolean:
            p = put(p, value.boolean ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
            break;
        case CellValue::Kind::DateTime:
            p = put(p, " s=\"1\"><v>");
            p += format_float_to(p, serial_of(value.date_time));
            p = put(p, "</v></c>");
            break;
        case CellValue::Kind::Text: break;
    }
    out.commit(size_t(p - start));
}

}  // namespace

void write_dict_worksheet(const ListSheet& sheet, uint64_t chart_count, ChunkSink& sink) {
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

    // "<c r=\"" and the letters of every column, padded for the cells' fixed-size moves.
    std::string opens;
    std::vector<size_t> ends;
    ends.reserve(columns);
    for (size_t c = 0; c < columns; ++c) {
        opens += "<c r=\"";
        opens += column_letters(c);
        ends.push_back(opens.size());
    }
    opens.append(16, '\0');
    std::vector<std::string_view> column_parts;
    column_parts.reserve(columns);
    for (size_t c = 0, start = 0; c < columns; start = ends[c++])
        column_parts.push_back(std::string_view(opens).substr(start, ends[c] - start));

    out << kHead << "<dimension ref=\"A1";
    if (rows > 0) {
        out.push_back(':');
        out << column_parts.back().substr(6);  // the letters after "<c r=\""
        format_integer(out, uint64_t(rows) + 1);
    }
    out << "\"/><sheetData><row r=\"1\">";
    // The row's digits and the closing quote, with room for the fixed-size moves.
    char row_part[32] = "1\"";
    for (size_t c = 0; c < columns; ++c)
        write_text_cell(out, CellHead{column_parts[c], std::string_view(row_part, 2)},
                        sheet.columns[c].name);
    out << "</row>";

    for (size_t v = 0; v < rows; ++v) {
        size_t digits = format_unsigned_to(row_part, uint64_t(v) + 2);
        row_part[digits] = '"';
        const std::string_view row(row_part, digits + 1);
        out << "<row r=\"" << row << ">";
        for (size_t c = 0; c < columns; ++c) {
            const ListColumn& column = sheet.columns[c];
            write_cell(out, column, column.values[v], CellHead{column_parts[c], row});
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
