#include "xml/format_width.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "xml/number_format.hpp"
#include "xml/text.hpp"
#include "xml/text_width.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

namespace {

// General shows at most this many characters of a number: it rounds, or turns to E
// notation, beyond them.
constexpr uint64_t kGeneralCharacters = 11;

// The code a named format stands for. The built-in date and time of day list none; these are
// the forms their longest renderings take.
std::string_view code_of(const NumberFormat& format) {
    switch (format.kind) {
        case NumberFormat::Kind::General: return {};
        case NumberFormat::Kind::Custom: return format.code;
        case NumberFormat::Kind::Date: return "m/d/yyyy";
        case NumberFormat::Kind::TimeOfDay: return "h:mm:ss";
        default: break;
    }
    for (const NumberFormatEntry& entry : kNumberFormats) {
        if (entry.kind == format.kind)
            return entry.listed_code.empty() ? entry.recognised_code : entry.listed_code;
    }
    return {};
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (lower(text[i]) != word[i]) return false;
    }
    return true;
}

bool is_placeholder(char c) { return c == '0' || c == '#' || c == '?'; }

// Bytes of the character at `at`: one for a byte that does not start valid UTF-8.
size_t character_length(std::string_view code, size_t at) {
    if (at >= code.size()) return 0;
    return std::max<size_t>(decode_utf8(code.data() + at, code.size() - at).length, 1);
}

// A run of one date or time letter: years of two or four digits, months and days up to
// their longest English names ("September", "Wednesday"), hours, minutes and seconds of two.
uint64_t date_part_width(char letter, size_t run) {
    switch (letter) {
        case 'y': return run <= 2 ? 2 : 4;
        case 'm': return run == 3 ? 3 : run == 5 ? 1 : run >= 4 ? 9 : 2;
        case 'd': return run == 3 ? 3 : run >= 4 ? 9 : 2;
        default: return 2;
    }
}

// Digits of the integer part of a value of at least zero; none below one. A value scaled
// past the largest double counts as many digits as that one has.
uint64_t digits_of(double whole) {
    if (whole < 1) return 0;
    if (whole >= 1e18) return uint64_t(std::min(std::floor(std::log10(whole)), 308.0)) + 1;
    uint64_t digits = 0;
    for (auto value = uint64_t(whole); value != 0; value /= 10) ++digits;
    return digits;
}

uint64_t general_width(double value) {
    const double magnitude = std::fabs(value);
    uint64_t length;
    if (magnitude < 1e15 && std::floor(magnitude) == magnitude) {
        length = std::max<uint64_t>(digits_of(magnitude), 1) + (value < 0);
    } else {
        char text[40];
        length = format_float_to(text, value);
    }
    return std::min(length, kGeneralCharacters);
}

}  // namespace

FormatWidth::FormatWidth(const NumberFormat& format) { read_code(code_of(format)); }

void FormatWidth::read_code(std::string_view code) {
    if (code.empty()) return;  // General
    bool general = false, date = false, exponent = false, fraction = false;
    // The integer placeholders just read: a fraction's numerator when a '/' follows.
    uint32_t run = 0, run_zeros = 0;
    bool scaling = false;  // after a placeholder or a comma that scales
    const auto both = [this](uint64_t width) {
        literal_ += width;
        fixed_ += width;
    };
    size_t i = 0;
    while (i < code.size() && code[i] != ';') {
        const char c = code[i];
        const char letter = lower(c);
        bool in_run = false, scales = false;
        if (c == '"') {
            size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) end = code.size();
            both(text_width(code.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // An escaped character shows itself, '_' a space as wide as its character; '*'
            // repeats its character to fill whatever width the column has.
            const size_t length = character_length(code, i + 1);
            if (c == '\\') both(text_width(code.substr(i + 1, length)));
            if (c == '_' && length > 0) both(1);
            i += 1 + length;
        } else if (c == '[') {
            size_t end = code.find(']', i);
            if (end == std::string_view::npos) end = code.size();
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            const char first = inside.empty() ? '\0' : lower(inside.front());
            const bool elapsed = (first == 'h' || first == 'm' || first == 's') &&
                                 std::all_of(inside.begin(), inside.end(),
                                             [first](char x) { return lower(x) == first; });
            if (elapsed) {
                date = true;
                fixed_ += std::max<uint64_t>(inside.size(), 2);
            } else if (first == '$') {  // a currency and its locale: [$€-407]
                both(text_width(inside.substr(1, inside.find('-') - 1)));
            }  // colours and conditions show nothing
            i = end + 1;
        } else if (starts_with_ignoring_case(code.substr(i), "general")) {
            general = true;
            i += 7;
        } else if (starts_with_ignoring_case(code.substr(i), "am/pm")) {
            date = true;
            fixed_ += 2;
            i += 5;
        } else if (starts_with_ignoring_case(code.substr(i), "a/p")) {
            date = true;
            fixed_ += 1;
            i += 3;
        } else if (letter == 'y' || letter == 'm' || letter == 'd' || letter == 'h' ||
                   letter == 's') {
            size_t end = i;
            while (end < code.size() && lower(code[end]) == letter) ++end;
            date = true;
            fixed_ += date_part_width(letter, end - i);
            i = end;
        } else if (letter == 'e' && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            exponent = true;
            both(2);
            i += 2;
        } else if (is_placeholder(c)) {
            fixed_ += 1;
            if (exponent) {
                ++exponent_places_;
            } else if (fraction) {
                ++fraction_places_;
            } else if (point_) {
                ++decimals_;
            } else {
                ++integer_places_;
                integer_zeros_ += c != '#';
                ++run;
                run_zeros += c != '#';
                in_run = true;
            }
            scales = true;
            ++i;
        } else if (c == '.') {
            fixed_ += 1;
            if (!point_ && !exponent && !fraction) point_ = true;
            else literal_ += 1;
            ++i;
        } else if (c == ',') {
            fixed_ += 1;
            const bool between = i > 0 && is_placeholder(code[i - 1]) && i + 1 < code.size() &&
                                 is_placeholder(code[i + 1]);
            if (between && !point_) {
                grouped_ = true;
                in_run = true;
            } else if (scaling) {
                scale_ /= 1000;
                scales = true;
            } else {
                literal_ += 1;
            }
            ++i;
        } else if (c == '%') {
            both(1);
            scale_ *= 100;
            ++i;
        } else if (c == '/' && run > 0 && !fraction) {
            both(1);
            fraction = true;
            integer_places_ -= run;
            integer_zeros_ -= run_zeros;
            fraction_places_ += run;
            ++i;
        } else if (c == '@') {  // a number shows as General where the text would go
            general = true;
            ++i;
        } else {
            const size_t length = character_length(code, i);
            both(text_width(code.substr(i, length)));
            i += length;
        }
        if (!in_run) run = run_zeros = 0;
        scaling = scales;
    }
    if (general) shape_ = Shape::General;
    else if (date) shape_ = Shape::Fixed;
    else if (exponent) shape_ = Shape::Scientific;
    else if (fraction) shape_ = Shape::Fraction;
    else shape_ = Shape::Number;
    half_unit_ = 0.5 / std::pow(10.0, double(decimals_));
}

uint64_t FormatWidth::of(double value) const {
    if (shape_ == Shape::Fixed) return fixed_;
    if (shape_ == Shape::General) return general_width(value) + literal_;
    const double magnitude = std::fabs(value) * scale_;
    const uint64_t decimals = point_ ? 1 + decimals_ : 0;
    const uint64_t around = literal_ + (value < 0);
    switch (shape_) {
        case Shape::Scientific: {
            const uint32_t places = std::max<uint32_t>(integer_places_, 1);
            const double exponent =
                magnitude > 0 ? std::floor(std::log10(magnitude)) - double(places - 1) : 0;
            return around + places + decimals +
                   std::max<uint64_t>(exponent_places_, digits_of(std::fabs(exponent)));
        }
        case Shape::Fraction:
            return around + std::max<uint64_t>(digits_of(std::floor(magnitude)), integer_zeros_) +
                   fraction_places_;
        default: break;
    }
    if (integer_places_ + decimals_ == 0) return around;
    const uint64_t whole =
        std::max<uint64_t>(digits_of(std::floor(magnitude + half_unit_)), integer_zeros_);
    return around + whole + (grouped_ && whole > 0 ? (whole - 1) / 3 : 0) + decimals;
}

}  // namespace brisk::xml
