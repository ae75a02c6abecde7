#include "arrow/array_view.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace brisk::arrow {
namespace {

constexpr uint64_t kTenPow19 = 10000000000000000000ull;

// Divides the little-endian magnitude `words` in place by 10^19 and returns the remainder.
uint64_t divide_by_ten_pow19(uint64_t* words, int count) {
    unsigned __int128 remainder = 0;
    for (int j = count - 1; j >= 0; --j) {
        unsigned __int128 current = (remainder << 64) | words[j];
        words[j] = uint64_t(current / kTenPow19);
        remainder = current % kTenPow19;
    }
    return uint64_t(remainder);
}

bool is_zero(const uint64_t* words, int count) {
    for (int j = 0; j < count; ++j) {
        if (words[j] != 0) return false;
    }
    return true;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double ArrayView::decimal_value(int64_t i) const {
    // The narrow widths are sign-extended to two words, so that one path reads every width.
    int count = 2;
    uint64_t words[4];
    if (kind == TypeKind::Decimal32 || kind == TypeKind::Decimal64) {
        const int64_t narrow = kind == TypeKind::Decimal32 ? value<int32_t>(i) : value<int64_t>(i);
        words[0] = uint64_t(narrow);
        words[1] = narrow < 0 ? ~uint64_t(0) : 0;
    } else {
        count = kind == TypeKind::Decimal256 ? 4 : 2;
        std::memcpy(words, static_cast<const char*>(values) + (offset + i) * count * 8,
                    size_t(count) * 8);
    }

    const bool negative = (words[count - 1] >> 63) != 0;
    if (negative) {  // two's complement magnitude
        unsigned carry = 1;
        for (int j = 0; j < count; ++j) {
            words[j] = ~words[j] + carry;
            carry = carry && words[j] == 0;
        }
    }
    const int64_t exponent = -int64_t(decimal_scale);

    // Both operands exact, so the one multiplication or division rounds correctly.
    bool small = words[1] == 0 && words[0] < (uint64_t(1) << 53);
    for (int j = 2; j < count; ++j) small = small && words[j] == 0;
    if (small && exponent >= -22 && exponent <= 22) {
        double magnitude = double(words[0]);
        double scaled = exponent >= 0 ? magnitude * kExactPowers[exponent]
                                      : magnitude / kExactPowers[-exponent];
        return negative ? -scaled : scaled;
    }
    if (is_zero(words, count)) return 0.0;

    // Otherwise the decimal text "[-]DIGITSeEXP" is parsed, which rounds correctly.
    // 2^256 has 78 decimal digits: five groups of 19 cover it.
    char digits[5 * 19];
    char* digits_end = digits + sizeof(digits);
    char* digits_begin = digits_end;
    while (!is_zero(words, count)) {
        uint64_t group = divide_by_ten_pow19(words, count);
        for (int k = 0; k < 19; ++k) {
            *--digits_begin = char('0' + group % 10);
            group /= 10;
        }
    }
    while (*digits_begin == '0') ++digits_begin;

    char text[1 + sizeof(digits) + 24];
    char* out = text;
    if (negative) *out++ = '-';
    for (const char* p = digits_begin; p != digits_end; ++p) *out++ = *p;
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof(text), exponent).ptr;

    double result = 0.0;
    auto [end, ec] = std::from_chars(text, out, result);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the float range: too large gives an infinity, too small a zero.
        const bool too_large = exponent + (digits_end - digits_begin) > 0;
        result = too_large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -result : result;
    }
    return result;
}

double ArrayView::half_float_value(int64_t i) const {
    const uint16_t bits = value<uint16_t>(i);
    const int exponent = (bits >> 10) & 0x1f;
    const int mantissa = bits & 0x3ff;
    double magnitude;
    if (exponent == 0) {
        magnitude = std::ldexp(double(mantissa), -24);
    } else if (exponent == 31) {
        magnitude = mantissa ? std::numeric_limits<double>::quiet_NaN()
                             : std::numeric_limits<double>::infinity();
    } else {
        magnitude = std::ldexp(double(mantissa + 1024), exponent - 25);
    }
    return (bits & 0x8000) ? -magnitude : magnitude;
}

}  // namespace brisk::arrow
