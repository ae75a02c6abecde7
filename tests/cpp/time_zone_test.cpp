// Time zones from TZif bytes: transitions, the closing rule after them, fixed offsets, and
// files that are cut short or malformed.
#include "xml/time_zone.hpp"

#include <doctest/doctest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "xml/serial_date.hpp"

using brisk::xml::days_from_civil;
using brisk::xml::TimeZone;

namespace {

// Appends the low `size` bytes of `value`, most significant first, which is how TZif stores its
// integers; value 0x0102 with size 4 appends 00 00 01 02, and any higher bytes are dropped.
void put_be(std::string& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xff);
}

// Builds the 44-byte header: the magic, the version byte, 15 reserved zero bytes, then six 4-byte
// counts. Only the last three are set here: transition times, local time types and abbreviation
// characters.
std::string header(char version, uint32_t transitions, uint32_t types, uint32_t characters) {
    std::string out = "TZif";
    out += version;
    out.append(15, '\0');
    for (uint32_t count : {0u, 0u, 0u, transitions, types, characters}) put_be(out, count, 4);
    return out;
}

// A version 2 file: standard time +1 h until 1980-01-01, then the rule `footer`.
std::string central_europe(const std::string& footer) {
    // The one transition instant in seconds, a day count times 86400. It is written below both as
    // 4 bytes and as 8 bytes.
    const int64_t transition = days_from_civil(1980, 1, 1) * 86400;
    std::string v1 = header('2', 1, 2, 4);
    put_be(v1, uint64_t(transition), 4);
    v1 += char(1);
    // Each type record is a 4-byte offset, a daylight flag byte and an abbreviation index byte.
    // Here both types are +3600 with no daylight and abbreviation 0, so the zone is +1 h on either
    // side of the transition.
    for (int32_t offset : {3600, 3600}) {
        put_be(v1, uint32_t(offset), 4);
        v1 += '\0';
        v1 += '\0';
    }
    // Four characters counting the terminating NUL, which matches the character count of 4 passed
    // to header.
    v1 += std::string("CET\0", 4);
    // Version 2 repeats the whole data block after a second header, this time with 64-bit
    // transition times; the footer follows only this second block.
    std::string v2 = header('2', 1, 2, 4);
    put_be(v2, uint64_t(transition), 8);
    v2 += char(1);
    for (int32_t offset : {3600, 3600}) {
        put_be(v2, uint32_t(offset), 4);
        v2 += '\0';
        v2 += '\0';
    }
    v2 += std::string("CET\0", 4);
    return v1 + v2 + "\n" + footer + "\n";
}

// Seconds of a UTC wall time on the same scale as the transition; at(2024, 3, 31, 0, 59) adds 3540
// seconds to the start of that day.
int64_t at(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

}  // namespace

TEST_CASE("a TZif file's closing rule gives daylight saving after its last transition") {
    const std::optional<TimeZone> zone =
        TimeZone::from_tzif(central_europe("CET-1CEST,M3.5.0,M10.5.0/3"));
    REQUIRE(zone);
    // This instant is before the only transition. Both types hold +3600, so the check holds
    // whichever type the reader takes for early instants.
    CHECK(zone->offset_at(at(1975, 7, 1, 12)) == 3600);
    // The last Sundays of March and October: 01:00 UTC both times.
    CHECK(zone->offset_at(at(2024, 3, 31, 0, 59)) == 3600);
    // M3.5.0 starts at the default 02:00 local standard time, which at +1 h is 01:00 UTC.
    CHECK(zone->offset_at(at(2024, 3, 31, 1, 0)) == 7200);
    CHECK(zone->offset_at(at(2024, 10, 27, 0, 59)) == 7200);
    // The end rule's /3 means 03:00 local daylight time, which at +2 h is again 01:00 UTC.
    CHECK(zone->offset_at(at(2024, 10, 27, 1, 0)) == 3600);
    CHECK(zone->offset_at(at(9999, 7, 1, 12)) == 7200);
}

TEST_CASE("rules of the southern hemisphere, Julian days and plain standard time") {
    // Sydney: daylight saving from the first Sunday of October to the first of April.
    auto sydney = TimeZone::from_tzif(central_europe("AEST-10AEDT,M10.1.0,M4.1.0/3"));
    REQUIRE(sydney);
    // POSIX offsets count west as positive, so AEST-10 is +36000 and the daylight offset, left
    // unstated, is one hour more, 39600. January falls inside a daylight window that wraps the
    // year end.
    CHECK(sydney->offset_at(at(2024, 1, 15, 0)) == 39600);
    CHECK(sydney->offset_at(at(2024, 7, 15, 0)) == 36000);
    // Jn counts days 1 to 365 and never counts February 29, so J60 is March 1; /0 makes both
    // changes at local midnight.
    auto julian = TimeZone::from_tzif(central_europe("<+03>-3<+04>,J60/0,J300/0"));
    REQUIRE(julian);
    CHECK(julian->offset_at(at(2023, 2, 28, 12)) == 10800);
    CHECK(julian->offset_at(at(2023, 3, 2, 12)) == 14400);
    auto standard = TimeZone::from_tzif(central_europe("<-05>5"));
    REQUIRE(standard);
    CHECK(standard->offset_at(at(2024, 7, 1, 0)) == 3600);  // the last transition's offset
}

TEST_CASE("fixed offsets as Arrow writes them in place of a zone name") {
    struct Case {
        const char* text;
        std::optional<int32_t> offset;
    };
    // Accepted forms are a sign, two hour digits, then optionally two minute digits with or
    // without a colon; +05:30 is 5 * 3600 + 30 * 60 = 19800. Refused forms are a missing sign,
    // hour 24, minute 60, a one-digit hour and a name.
    for (const Case& c :
         {Case{"+05:30", 19800}, Case{"-08:00", -28800}, Case{"+0100", 3600}, Case{"-03", -10800},
          Case{"05:30", std::nullopt}, Case{"+24:00", std::nullopt}, Case{"+05:60", std::nullopt},
          Case{"+5:30", std::nullopt}, Case{"UTC", std::nullopt}}) {
        CAPTURE(c.text);
        const std::optional<TimeZone> zone = TimeZone::from_offset_text(c.text);
        // This REQUIRE ends the case before *c.offset could be read when no offset is expected.
        REQUIRE(zone.has_value() == c.offset.has_value());
        if (zone) CHECK(zone->offset_at(0) == *c.offset);
    }
}

TEST_CASE("a TZif file cut short or malformed is no zone, and is never read past its end") {
    const std::string whole = central_europe("CET-1CEST,M3.5.0,M10.5.0/3");
    // Covers every prefix from empty up to two bytes short of the file. The prefix that lacks only
    // the closing newline is left out and asserted neither way.
    for (size_t length = 0; length < whole.size() - 1; ++length) {
        CAPTURE(length);
        // std::string copies, so that a read past the cut is a read past the allocation.
        const std::string cut = whole.substr(0, length);
        CHECK_FALSE(TimeZone::from_tzif(cut));
    }
    // The footers are a name with no offset, a month of 13, a daylight name with only one rule
    // date, and text that is no rule at all.
    for (const char* footer : {"CET", "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.5.0", "?"}) {
        CAPTURE(footer);
        CHECK_FALSE(TimeZone::from_tzif(central_europe(footer)));
    }
    // The whole file with one byte of its magic altered.
    CHECK_FALSE(TimeZone::from_tzif("TZjf" + whole.substr(4)));
}
