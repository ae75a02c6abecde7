#pragma once
// The sheets of write_sheet and write_sheets: columns of typed values, read from Python lists
// before the interpreter lock is released and owned entirely by C++ from then on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisk {

// A calendar date (proleptic Gregorian) and a time of day in whole seconds. The fields are
// checked when the value is read, so writers may trust them.
struct DateTimeFields {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint32_t microsecond;
};

// One value of a column. Texts live in their column's `text` store and are referred to by
// position, so reading a million strings does not allocate a million times.
struct CellValue {
    enum class Kind : uint8_t { Empty, Text, Number, Boolean, DateTime };

    Kind kind = Kind::Empty;
    union {
        double number;
        bool boolean;
        DateTimeFields date_time;
        struct {
            uint64_t offset;
            uint64_t length;
        } text;
    };

    CellValue() : number(0) {}
    static CellValue empty() { return {}; }
    static CellValue of_number(double value) {
        CellValue cell;
        cell.kind = Kind::Number;
        cell.number = value;
        return cell;
    }
    static CellValue of_boolean(bool value) {
        CellValue cell;
        cell.kind = Kind::Boolean;
        cell.boolean = value;
        return cell;
    }
    static CellValue of_date_time(DateTimeFields value) {
        CellValue cell;
        cell.kind = Kind::DateTime;
        cell.date_time = value;
        return cell;
    }
};

struct ListColumn {
    std::string name;
    std::vector<CellValue> values;
    std::string text;  // the UTF-8 bytes of every text value, one after the other

    void add_text(std::string_view bytes) {
        CellValue cell;
        cell.kind = CellValue::Kind::Text;
        cell.text = {text.size(), bytes.size()};
        text.append(bytes);
        values.push_back(cell);
    }
    std::string_view text_of(const CellValue& cell) const {
        return std::string_view(text).substr(cell.text.offset, cell.text.length);
    }
};

struct ListSheet {
    std::string name;
    std::vector<ListColumn> columns;  // in the dict's iteration order

    // The first column decides; validation makes sure the others agree.
    size_t row_count() const { return columns.empty() ? 0 : columns.front().values.size(); }
};

}  // namespace brisk
