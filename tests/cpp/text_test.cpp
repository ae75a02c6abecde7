// The text primitives of the XML writers: escaping, column letters and references, and the
// text of integers and floats against independent references from the standard library.
#include "xml/text.hpp"

#include <doctest/doctest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/grid.hpp"

using brisk::ByteBuffer;

namespace {

// Collects what put_text appends into a string, for comparing with expected texts.
std::string escaped(std::string_view text) {
    ByteBuffer out;
    brisk::xml::put_text(out, text);
    return std::string(out.view());
}

// A template, so one helper calls format_integer with int64_t, uint64_t, int32_t and uint32_t
// values.
template <class Integer>
std::string integer_text(Integer value) {
    ByteBuffer out;
    brisk::xml::format_integer(out, value);
    return std::string(out.view());
}

std::string float_text(double value) {
    ByteBuffer out;
    brisk::xml::format_float(out, value);
    return std::string(out.view());
}

// The layout the worksheet uses, built from the standard library's shortest round trip:
// fixed notation that always keeps a decimal point for decimal exponents from -5 to 15,
// scientific notation with a signed exponent beyond.
std::string reference_float_text(double value) {
    // NaN is written without a sign whatever its sign bit.
    if (std::isnan(value)) return "NaN";
    // The sign comes from the sign bit, so -0.0 gives "-0.0" and negative infinity gives "-inf".
    std::string out = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (std::isinf(value)) return out.append("inf");
    if (magnitude == 0) return out.append("0.0");
    char shortest[64];
    // Scientific notation without a precision gives the shortest digits that round-trip, as in
    // "1.5e+00" for 1.5 or "1e-06" for 0.000001.
    char* end = std::to_chars(shortest, shortest + sizeof shortest, magnitude,
                              std::chars_format::scientific)
                    .ptr;
    const std::string_view text(shortest, size_t(end - shortest));
    const size_t e = text.find('e');
    std::string digits(1, text[0]);
    // Gathers the mantissa digits without the point: "1.5e+00" has its 'e' at 3 and gives "15";
    // "1e-06" has its 'e' at 1 and keeps only "1".
    if (e > 1) digits.append(text.substr(2, e - 2));
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped, while a '-' is parsed with the
    // number: "1e-06" gives -6.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // Outside decimal exponents -5 to 15 the text is scientific, with no leading zeros in the
    // exponent: 1e16 gives "1e+16", and 1e-6 gives "1e-6".
    if (exponent < -5 || exponent > 15) {
        out.push_back(digits[0]);
        if (digits.size() > 1) out.append(".").append(digits, 1);
        return out.append(exponent > 0 ? "e+" : "e-").append(std::to_string(std::abs(exponent)));
    }
    // For exponents -5 to -1, zeros go between the point and the digits: 1e-5 gives "0." then four
    // zeros then "1", that is "0.00001".
    if (exponent < 0) return out.append("0.").append(size_t(-exponent - 1), '0').append(digits);
    // The count of digits before the point: exponent 15 gives 16.
    const size_t whole = size_t(exponent) + 1;
    if (digits.size() <= whole) {
        // When every digit lies before the point, zeros pad up to it and ".0" follows: 1e15 gives
        // "1", fifteen zeros, then ".0".
        return out.append(digits).append(whole - digits.size(), '0').append(".0");
    }
    // Otherwise the digits are split at the point: 1.5 has digits "15" and exponent 0, so "1" then
    // "." then "5".
    return out.append(digits, 0, whole).append(".").append(digits, whole);
}

}  // namespace

// A carriage return becomes "&#13;" while tab and newline stay. Other control bytes become _xHHHH_
// codes. An underscore that begins "_x" with four hex digits, of either case, and a closing
// underscore is itself written as _x005F_. Shorter or non-hex forms stay as they are. U+FFFE and
// U+FFFF become codes, while the byte order mark and U+FFFD stay. The last case puts markup after
// 32 plain bytes.
TEST_CASE("escaping replaces markup and characters XML cannot hold, and keeps the rest") {
    struct Case {
        std::string_view text, expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn&#13;"},
        {std::string_view("nul\0bell\x07", 9), "nul_x0000_bell_x0007_"},
        {"\x1f", "_x001F_"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x00e9_ and _x12_ and _xZZZZ_ and _", "_x005F_x00e9_ and _x12_ and _xZZZZ_ and _"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", "_xFFFE_|_xFFFF_"},
        {"\xEF\xBB\xBF\xEF\xBF\xBD caf\xC3\xA9", "\xEF\xBB\xBF\xEF\xBF\xBD caf\xC3\xA9"},
        {"0123456789abcdef0123456789abcdef<", "0123456789abcdef0123456789abcdef&lt;"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(escaped(c.text) == c.expected);
    }
}

// The expected text is built independently: the five markup characters as entities, carriage
// return as a character reference, other bytes below 0x20 except tab and newline as uppercase
// four-digit codes, and every other byte unchanged.
TEST_CASE("every ASCII byte escapes as XML and spreadsheet readers expect") {
    for (unsigned c = 0; c < 0x80; ++c) {
        std::string expected;
        switch (c) {
            case '&': expected = "&amp;"; break;
            case '<': expected = "&lt;"; break;
            case '>': expected = "&gt;"; break;
            case '"': expected = "&quot;"; break;
            case '\'': expected = "&apos;"; break;
            case '\r': expected = "&#13;"; break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n') {
                    char code[8];
                    std::snprintf(code, sizeof code, "_x%04X_", c);
                    expected = code;
                } else {
                    expected = std::string(1, char(c));
                }
        }
        CAPTURE(c);
        // Alone, and between plain bytes.
        CHECK(escaped(std::string(1, char(c))) == expected);
        // Surrounded by plain bytes, the escaped byte must be found mid-text, with the bytes
        // around it copied unchanged.
        CHECK(escaped("ab" + std::string(1, char(c)) + "cd") == "ab" + expected + "cd");
    }
}

TEST_CASE("plain text is exactly text without a byte that escaping may replace") {
    // Every byte at every place of texts whose lengths cover the short and the long paths.
    auto may_be_replaced = [](unsigned c) {
        // A byte that is listed here does not always change: escaping keeps '_' and bytes from
        // 0x80 up in most texts. Each listed byte must still make the text not plain.
        return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '_' ||
               c >= 0x80;
    };
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            for (unsigned c = 0; c < 256; ++c) {
                text[at] = char(c);
                const bool plain = brisk::xml::is_plain_text(text);
                // The plain verdict must be exactly the opposite of may_be_replaced for every byte
                // at every place.
                if (plain == may_be_replaced(c)) {
                    FAIL("byte " << c << " at " << at << " of " << length);
                }
                if (plain) CHECK(escaped(text) == text);
                // The copy of the plain start stops exactly at the byte, or takes the whole text.
                std::string copy(length, '\0');
                const size_t copied = brisk::xml::copy_plain_prefix(copy.data(), text);
                // The count copied is the whole length for plain text and otherwise exactly the
                // place of the byte. A text shorter than 16 bytes that is not plain may also copy
                // nothing. For example, '<' at place 5 of 10 bytes allows 5 or 0.
                if (copied != (plain ? length : at) && !(copied == 0 && length < 16 && !plain)) {
                    FAIL("copy: byte " << c << " at " << at << " of " << length);
                }
                CHECK(copy.compare(0, copied, text, 0, copied) == 0);
            }
        }
    }
    // The empty text counts as plain.
    CHECK(brisk::xml::is_plain_text(""));
}

TEST_CASE("every markup character is found wherever it lies after another") {
    // Two markup characters at every pair of places: the search after the first one starts in
    // the middle of the text, where its last stretch may be tested in one load.
    for (size_t length = 2; length <= 40; ++length) {
        for (size_t first = 0; first < length; ++first) {
            for (size_t second = first + 1; second < length; ++second) {
                std::string text(length, 'a'), expected;
                // The first markup character is at the first place and the second at any later
                // place, so escaping resumes after "&lt;" at every offset.
                text[first] = '<';
                text[second] = '&';
                for (char c : text)
                    expected += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
                CAPTURE(text);
                CHECK(escaped(text) == expected);
            }
        }
    }
}

TEST_CASE("checked text accepts exactly the well-formed UTF-8 sequences") {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
        {"\xEF\xBF", false},          // cut short
        {"\xC3", false},              // cut short at the end
        {"\x80", false},              // a continuation byte alone
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x9F\xBF", false},      // overlong three-byte form
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},  // no such lead byte
        {"\xC3\xA9\xC3(", false},     // a bad continuation after good sequences
        {"\xFF\xFE", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        ByteBuffer out;
        // put_checked_text reports whether the whole text is well-formed UTF-8; a valid case,
        // having no markup, comes out unchanged.
        CHECK(brisk::xml::put_checked_text(out, c.text) == c.valid);
        if (c.valid) CHECK(out.view() == c.text);
    }
    // Everything before the first bad byte is written, escaped; nothing after it.
    ByteBuffer out;
    // Escaping goes on up to the first bad byte, 0xFF: "<" becomes "&lt;", é stays, U+FFFE becomes
    // its code, and the "b" after the bad byte is never written.
    CHECK_FALSE(brisk::xml::put_checked_text(out,
                                             "a<\xC3\xA9\xEF\xBF\xBE\xFF"
                                             "b"));
    CHECK(out.view() == "a&lt;\xC3\xA9_xFFFE_");
}

TEST_CASE("columns are lettered like a spreadsheet's, and cells referenced by them") {
    struct Case {
        uint64_t index;
        std::string_view letters;
    };
    // The letters count like base 26 without a zero digit: 25 is Z, 26 is AA, 701 is ZZ, 702 is
    // AAA, and 16383 is XFD.
    for (Case c : {Case{0, "A"}, Case{25, "Z"}, Case{26, "AA"}, Case{51, "AZ"}, Case{52, "BA"},
                   Case{701, "ZZ"}, Case{702, "AAA"}, Case{16383, "XFD"}}) {
        CHECK(brisk::grid::column_letters(c.index) == c.letters);
        ByteBuffer out;
        brisk::xml::append_column_letters(out, c.index);
        CHECK(out.view() == c.letters);
    }
    ByteBuffer range;
    // As the expected text shows, rows are written as given and columns as the letters of their
    // zero-based index, so row 1 and column 0 give "A1".
    brisk::xml::range_ref(range, 1, 0, 1048576, 16383);
    CHECK(range.view() == "A1:XFD1048576");
}

TEST_CASE("integers are written as the standard library writes them") {
    std::vector<int64_t> values = {0, 1, -1, std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max()};
    // Each power of ten up to 1e18, with its two neighbours and their negatives, covers every
    // change in the count of digits.
    for (uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
        for (int64_t value : {int64_t(power) - 1, int64_t(power), int64_t(power) + 1}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    // A fixed seed makes failures repeat. Shifting by a random amount from 0 to 63 spreads the
    // values over every length.
    std::mt19937_64 random(20240601);
    for (int k = 0; k < 20000; ++k) values.push_back(int64_t(random() >> (random() % 64)));
    for (int64_t value : values) {
        CAPTURE(value);
        CHECK(integer_text(value) == std::to_string(value));
        // The same bits read as unsigned turn each negative value into one above the int64_t
        // maximum.
        CHECK(integer_text(uint64_t(value)) == std::to_string(uint64_t(value)));
    }
    CHECK(integer_text(int32_t(-7)) == "-7");
    CHECK(integer_text(uint32_t(4000000000u)) == "4000000000");
}

TEST_CASE("floats are written in the worksheet's layout of their shortest round trip") {
    // The cases sit where the layout changes: 1e15 is fixed and 1e16 scientific, 1e-5 is fixed and
    // 1e-6 scientific. The list also holds 2^53, the smallest subnormal, the largest double, both
    // infinities and NaN.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.5,
                                  0.1,
                                  0.1 + 0.2,
                                  1e15,
                                  1e16,
                                  0x1p53,
                                  0x1p53 + 2,
                                  1e-5,
                                  1e-6,
                                  999999.9999995,
                                  123456789012345.6,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int k = 0; k < 100000; ++k) {
        // Random bit patterns reach every binary exponent, as well as subnormals, infinities and
        // NaNs.
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // The second value spreads over decimal exponents -20 to 20, and the third is a number
        // with two decimals of up to a million.
        values.push_back(unit(random) * std::pow(10.0, double(int(random() % 41) - 20)));
        values.push_back(std::round(unit(random) * 1e6 * 100.0) / 100.0);
    }
    // Where the decimal exponent and the width of the gap change: each power of ten and of two
    // across the fixed range and the doubles on either side of it.
    std::vector<double> edges;
    for (int exponent = -6; exponent <= 16; ++exponent) edges.push_back(std::pow(10.0, exponent));
    for (int exponent = -18; exponent <= 51; ++exponent) edges.push_back(std::ldexp(1.0, exponent));
    for (double edge : edges) {
        values.push_back(edge);
        values.push_back(std::nextafter(edge, 0.0));
        // The neighbour toward zero and the one away from it, on both sides of each power.
        values.push_back(std::nextafter(edge, 1e300));
    }
    for (double value : values) {
        CAPTURE(value);
        const std::string text = float_text(value);
        CHECK(text == reference_float_text(value));
        char scratch[40];
        // Both raw-buffer writers return the length written and must produce the same text as
        // format_float.
        CHECK(std::string_view(scratch, brisk::xml::format_float_to(scratch, value)) == text);
        CHECK(std::string_view(scratch,
                               brisk::xml::format_full_precision_float_to(scratch, value)) == text);
    }
}
