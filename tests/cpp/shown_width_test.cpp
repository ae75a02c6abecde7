// Widths of values as a cell shows them: texts by their characters, numbers, dates and times
// by their text in a number format.
#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/format_width.hpp"
#include "xml/number_format.hpp"
#include "xml/text_width.hpp"

using brisk::NumberFormat;
using brisk::xml::FormatWidth;
using brisk::xml::text_width;

namespace {

uint64_t shown(std::string_view format, double value) {
    const NumberFormat parsed = brisk::xml::parse_number_format(format).value_or(NumberFormat{});
    return FormatWidth(parsed).of(value);
}

uint64_t shown_in(NumberFormat::Kind kind, double value) {
    return FormatWidth(NumberFormat{kind, {}}).of(value);
}

}  // namespace

TEST_CASE("text width counts characters, wide ones twice and combining marks not at all") {
    struct Case {
        std::string_view text;
        uint64_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"plain ASCII, tabs\tand all", 25},
        {"\xc3\xa9t\xc3\xa9", 3},         // été, precomposed
        {"e\xcc\x81te\xcc\x81", 3},       // été with combining acutes
        {"\xe6\xbc\xa2\xe5\xad\x97", 4},  // 漢字
        {"\xef\xbc\xa1\xef\xbc\xa2", 4},  // fullwidth ＡＢ
        {"\xef\xbd\xb1", 1},              // halfwidth katakana ｱ
        {"\xf0\x9f\x98\x80", 2},          // 😀, emoji presentation
        {"a\xe2\x80\x8b"
         "b",
         2},                                          // zero width space
        {"\xe3\x81\x8b\xe3\x82\x99", 2},              // か with a combining voiced mark
        {"\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", 2},  // 한 as conjoining jamo
        {"\xd8\x80"
         "1",
         2},  // Arabic number sign, drawn
        {"\xff"
         "ab\xc3",
         4},                      // bytes that are not UTF-8
        {"\xf0\xa0\x80\x80", 2},  // U+20000, plane 2
        // 漢, a with a combining acute, 漢, é, か with a voiced mark: in and out of runs
        {"\xe6\xbc\xa2"
         "a\xcc\x81"
         "\xe6\xbc\xa2"
         "\xc3\xa9"
         "\xe3\x81\x8b\xe3\x82\x99",
         8},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(text_width(c.text) == c.width);
    }
}

TEST_CASE("text width finds a non-ASCII character wherever it stands among ASCII ones") {
    for (size_t before = 0; before < 20; ++before) {
        for (size_t after = 0; after < 10; ++after) {
            const std::string text =
                std::string(before, 'x') + "\xe6\xbc\xa2" + std::string(after, 'y');
            CAPTURE(text);
            CHECK(text_width(text) == before + 2 + after);
            CHECK(text_width(std::string(before + after, 'z')) == before + after);
        }
    }
}

TEST_CASE("numbers take the length of their text in the format") {
    struct Case {
        std::string_view format;
        double value;
        uint64_t width;
    };
    const Case cases[] = {
        // General: the number's own text, at most 11 characters.
        {"general", 0, 1},
        {"general", 42, 2},
        {"general", -42, 3},
        {"general", 0.5, 3},
        {"general", 1.0 / 3.0, 11},
        {"general", 123456789012345.0, 11},
        // Named formats.
        {"integer", 2.4, 1},
        {"integer", 9.6, 2},
        {"integer", -9.6, 3},
        {"decimal2", 1234.5, 7},
        {"decimal2", 9.999, 5},
        {"decimal4", 0.5, 6},
        {"thousands", 1234567, 9},
        {"thousands", 999, 3},
        {"thousands", 0, 1},
        {"currency", 1234567.891, 13},
        {"currency", -5, 6},
        {"currency_rounded", 1234.4, 6},
        {"percentage", 0.25, 3},
        {"percentage_integer", 1.0, 4},
        {"percentage_decimal", 0.1234, 6},
        {"scientific", 12345, 8},
        {"scientific", 1e-100, 9},
        {"0%", 1e308, 310},  // scaled past the largest double
        {"fraction", 1.5, 5},
        {"fraction_two_digits", 12.25, 8},
        // Codes: grouping, scaling commas, literals, sections, text and currency symbols.
        {"#,##0,\"K\"", 1234567, 6},
        {"0.0,,", 1234567890, 6},
        {"\"Total: \"0", 42, 9},
        {"0_);(0)", 42, 3},
        {"[Red]0.00;[Blue]-0.00", -1.5, 5},
        {"[$\xe2\x82\xac-407] #,##0.00", 1234.5, 10},
        {"\"\xe5\x86\x86\"#,##0", 1000, 7},
        {"\\$0", 5, 2},
        {"#", 0, 0},
        {".00", 12.5, 5},
        {"000000", 42, 6},
        {"\"n/a\"", 7, 3},
        {"@", 42, 2},
        {"\"ID-\"@", 42, 5},
        {"0*-", 42, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.format);
        CAPTURE(c.value);
        CHECK(shown(c.format, c.value) == c.width);
    }
}

TEST_CASE("dates and times take the longest text of their format, whatever the value") {
    struct Case {
        std::string_view format;
        uint64_t width;
    };
    const Case cases[] = {
        {"date", 10},      // the built-in short date, m/d/yyyy at its longest
        {"datetime", 19},  // yyyy-mm-dd hh:mm:ss
        {"time", 8},       {"yyyy-mm-dd", 10},
        {"dd/mm/yy", 8},   {"dddd, mmmm d, yyyy", 29},  // Wednesday, September 30, 2026
        {"ddd d mmm", 10}, {"mmmmm", 1},
        {"h:mm AM/PM", 8}, {"h:mm a/p", 7},
        {"[h]:mm:ss", 8},  {"[hhh]:mm", 6},
        {"mm:ss.000", 9},  {"[$-409]yyyy\"\xe5\xb9\xb4\"m\"\xe6\x9c\x88\"", 10},  // 2026年9月
    };
    for (const Case& c : cases) {
        CAPTURE(c.format);
        for (double serial : {1.0, 45000.25, 2958465.999})
            CHECK(shown(c.format, serial) == c.width);
    }
    CHECK(shown_in(NumberFormat::Kind::Date, 45000) == 10);
    CHECK(shown_in(NumberFormat::Kind::TimeOfDay, 0.5) == 8);
}
