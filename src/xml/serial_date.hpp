#pragma once
// Calendar arithmetic behind every date and date-time cell: spreadsheet applications store
// them as serial numbers, days since 1899-12-30 with the time of day as the fraction.
#include <cstdint>

namespace brisk::xml {

// Days from 1970-01-01 to the given proleptic Gregorian date.
constexpr int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = unsigned(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + int64_t(day_of_era) - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date `days` after 1970-01-01: the inverse of days_from_civil.
constexpr CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned day_of_era = unsigned(days - era * 146097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    return {int64_t(year_of_era) + era * 400 + (month <= 2), month, day};
}

// The dates a sheet holds: spreadsheet applications have no serial number for a day before
// 1900-01-01 (a negative serial is no date to them) and none after 9999-12-31.
inline constexpr int64_t kFirstSheetDay = days_from_civil(1900, 1, 1);
inline constexpr int64_t kLastSheetDay = days_from_civil(9999, 12, 31);

constexpr bool is_sheet_day(int64_t days) {
    return days >= kFirstSheetDay && days <= kLastSheetDay;
}

// Days from the serial-number origin 1899-12-30 to 1970-01-01.
inline constexpr int64_t kEpochSerial = 25569;
inline constexpr int64_t kSecondsPerDay = 86400;

constexpr int64_t floor_div(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

// The serial number of a day (counted from 1970-01-01), a second of that day and the fraction
// of that second. The applications count a 29 February 1900 that never was, so from
// 1900-03-01 on a serial counts from 1899-12-30; the days before it (1900-01-01 is serial 1)
// are one less. A whole second gives the same serial as second_of_day / 86400 alone.
constexpr double serial_number(int64_t days, int64_t second_of_day, double second_fraction = 0.0) {
    constexpr int64_t kFirstOfJanuary1900 = 2, kTwentyEighthOfFebruary1900 = 60;
    int64_t serial_day = days + kEpochSerial;
    if (serial_day >= kFirstOfJanuary1900 && serial_day <= kTwentyEighthOfFebruary1900) [[unlikely]]
        --serial_day;
    return double(serial_day) + (double(second_of_day) + second_fraction) / 86400.0;
}

}  // namespace brisk::xml
