#pragma once
// How many columns a number, date or time takes when a cell shows it in a number format.
// The format's code is read once; each value then costs a few arithmetic steps.
#include <cstdint>
#include <string_view>

#include "model/style.hpp"

namespace brisk::xml {

class FormatWidth {
public:
    explicit FormatWidth(const NumberFormat& format);

    // Columns `value` (a number, or the serial number of a date or time) takes in the format,
    // by the first section of its code. Dates and times take the same for every value:
    // months and days by their longest names, hours and minutes by two digits.
    uint64_t of(double value) const;

private:
    enum class Shape : uint8_t { General, Fixed, Number, Scientific, Fraction };

    void read_code(std::string_view code);

    Shape shape_ = Shape::General;
    uint64_t literal_ = 0;          // what a number shows besides its digits, sign and point
    uint64_t fixed_ = 0;            // all a date or time shows
    uint32_t integer_places_ = 0;   // placeholders before the point: '0', '#' and '?'
    uint32_t integer_zeros_ = 0;    // those shown even for leading zeros: '0' and '?'
    uint32_t decimals_ = 0;         // placeholders after the point
    uint32_t exponent_places_ = 0;  // placeholders of E notation's exponent
    uint32_t fraction_places_ = 0;  // placeholders of a fraction's numerator and denominator
    bool point_ = false;
    bool grouped_ = false;    // thousands separators
    double scale_ = 1.0;      // 100 per percent sign, 1/1000 per trailing comma
    double half_unit_ = 0.5;  // half the last decimal place: the rounding the format does
};

}  // namespace brisk::xml
