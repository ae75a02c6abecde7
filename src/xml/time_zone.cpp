/*
 * Builds TimeZone values that map a UTC moment in seconds to a UTC offset in seconds, from a fixed
 * offset, from "+hh:mm" text or from the bytes of a TZif file. from_tzif reads the header and, for
 * version 2 and later, skips the 32-bit block to read the 64-bit one. It fills the parallel
 * vectors transitions_ and offsets_, and initial_offset_ comes from type 0. When the file ends in
 * a POSIX TZ rule, parse_closing_rule and follow_rule extend those vectors year by year up to the
 * last sheet day. offset_at then answers by binary search over transitions_.
 */
#include "xml/time_zone.hpp"

#include <algorithm>
#include <utility>

#include "xml/serial_date.hpp"

namespace brisk::xml {

namespace {

// Reads the big-endian fields of a TZif file, failing once it runs past the end.
class TzifReader {
public:
    explicit TzifReader(std::string_view bytes) : bytes_(bytes) {}

    // Written as a comparison with the bytes left, so a huge count from the header cannot wrap
    // around; this needs position_ never to pass the end.
    bool has(uint64_t count) const { return count <= bytes_.size() - position_; }
    bool skip(uint64_t count) {
        if (!has(count)) return false;
        position_ += size_t(count);
        return true;
    }
    // Reads without a bounds check, so the caller must have checked has() first. A 4-byte field is
    // sign-extended: FF FF FF FF gives -1.
    int64_t signed_field(int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes_[position_++]);
        if (size == 4) return int32_t(uint32_t(value));
        return int64_t(value);
    }
    uint8_t byte() { return uint8_t(bytes_[position_++]); }
    std::string_view rest() const { return bytes_.substr(position_); }

private:
    std::string_view bytes_;
    size_t position_ = 0;
};

struct TzifCounts {
    uint64_t ut_indicators, standard_indicators, leap_seconds, transitions, types, characters;

    // Each transition takes a time and a one-byte type index, each type 6 bytes (offset, flag,
    // abbreviation index), each leap second a time and a 4-byte count. With 8-byte times, 10
    // transitions, 2 types and 8 characters this is 90 + 12 + 8 = 110.
    uint64_t body_size(int time_size) const {
        return transitions * uint64_t(time_size + 1) + types * 6 + characters +
               leap_seconds * uint64_t(time_size + 4) + standard_indicators + ut_indicators;
    }
};

// The 44-byte header; false when it is not one.
bool read_header(TzifReader& in, char& version, TzifCounts& counts) {
    // 44 bytes: 4 of magic, 1 of version, 15 reserved and six 4-byte counts.
    if (!in.has(44)) return false;
    if (in.rest().substr(0, 4) != "TZif") return false;
    in.skip(4);
    version = char(in.byte());
    in.skip(15);
    uint64_t* fields[] = {&counts.ut_indicators, &counts.standard_indicators,
                          &counts.leap_seconds,  &counts.transitions,
                          &counts.types,         &counts.characters};
    // The counts are kept below 2^32, so the products in body_size cannot overflow 64 bits.
    for (uint64_t* field : fields) *field = uint64_t(uint32_t(in.signed_field(4)));
    // At least one type is needed because type 0 gives the initial offset, and at most 256 because
    // a type index is one byte.
    return counts.types > 0 && counts.types <= 256;
}

// ---- The closing rule: a POSIX TZ string such as "CET-1CEST,M3.5.0,M10.5.0/3" ----------

// The moment of a year at which a rule switches, as it is written.
struct SwitchDay {
    enum class Kind { JulianNoLeap, ZeroBasedDay, MonthWeekDay } kind = Kind::MonthWeekDay;
    int value = 0;  // the day for the first two kinds
    int month = 0, week = 0, weekday = 0;
    // The default of 7200 is 02:00 local time.
    int64_t time = 7200;  // seconds after local midnight
};

struct ClosingRule {
    int32_t standard_offset = 0;
    bool has_daylight = false;
    int32_t daylight_offset = 0;
    SwitchDay start, end;
};

class RuleParser {
public:
    explicit RuleParser(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }
    bool peek(char c) const { return !at_end() && text_[position_] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++position_;
        return true;
    }
    bool peek_digit() const {
        return !at_end() && text_[position_] >= '0' && text_[position_] <= '9';
    }

    // An abbreviation: letters, or anything between angle brackets.
    bool name() {
        // The bracketed form accepts any bytes up to '>', but fails if the closing '>' is missing.
        if (take('<')) {
            while (!at_end() && !peek('>')) ++position_;
            return take('>');
        }
        const size_t start = position_;
        // OR-ing 0x20 folds upper case to lower, so one range test takes both cases; an
        // unbracketed name needs at least three letters.
        while (!at_end() && ((text_[position_] | 0x20) >= 'a' && (text_[position_] | 0x20) <= 'z'))
            ++position_;
        return position_ - start >= 3;
    }
    // Stops as soon as the value exceeds `most`, so a long run of digits cannot overflow.
    bool number(int64_t& out, int64_t most) {
        if (!peek_digit()) return false;
        out = 0;
        while (peek_digit()) {
            out = out * 10 + (text_[position_++] - '0');
            if (out > most) return false;
        }
        return true;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool duration(int64_t& out) {
        const bool negative = take('-');
        if (!negative) take('+');
        int64_t hours = 0, minutes = 0, seconds = 0;
        // Minutes and seconds are optional, each after a colon: "-1:30" gives -5400.
        if (!number(hours, 167)) return false;
        if (take(':') && !number(minutes, 59)) return false;
        if (take(':') && !number(seconds, 59)) return false;
        out = hours * 3600 + minutes * 60 + seconds;
        if (negative) out = -out;
        return true;
    }
    bool switch_day(SwitchDay& out) {
        int64_t a = 0, b = 0, c = 0;
        if (take('J')) {
            if (!number(a, 365) || a < 1) return false;
            out.kind = SwitchDay::Kind::JulianNoLeap;
            out.value = int(a);
        } else if (take('M')) {
            // Month 1 to 12, week 1 to 5, weekday 0 (Sunday) to 6.
            if (!number(a, 12) || a < 1 || !take('.') || !number(b, 5) || b < 1 || !take('.') ||
                !number(c, 6)) {
                return false;
            }
            out.kind = SwitchDay::Kind::MonthWeekDay;
            out.month = int(a);
            out.week = int(b);
            out.weekday = int(c);
        } else {
            if (!number(a, 365)) return false;
            out.kind = SwitchDay::Kind::ZeroBasedDay;
            out.value = int(a);
        }
        if (take('/')) return duration(out.time);
        return true;
    }

private:
    std::string_view text_;
    size_t position_ = 0;
};

std::optional<ClosingRule> parse_closing_rule(std::string_view text) {
    RuleParser parser(text);
    ClosingRule rule;
    int64_t west = 0;
    // POSIX counts offsets west of Greenwich: "EST5" is five hours behind UTC.
    if (!parser.name() || !parser.duration(west)) return std::nullopt;
    // "CET-1" gives west = -3600, so standard_offset = +3600.
    rule.standard_offset = int32_t(-west);
    if (parser.at_end()) return rule;
    if (!parser.name()) return std::nullopt;
    rule.has_daylight = true;
    // Daylight time is one hour ahead of standard unless an offset follows the name.
    rule.daylight_offset = rule.standard_offset + 3600;
    if (!parser.peek(',') && !parser.at_end()) {
        if (!parser.duration(west)) return std::nullopt;
        rule.daylight_offset = int32_t(-west);
    }
    if (parser.at_end()) {
        // Without dates POSIX leaves the rule to the system; the United States' is the usual.
        rule.start = {SwitchDay::Kind::MonthWeekDay, 0, 3, 2, 0, 7200};
        rule.end = {SwitchDay::Kind::MonthWeekDay, 0, 11, 1, 0, 7200};
        return rule;
    }
    if (!parser.take(',') || !parser.switch_day(rule.start) || !parser.take(',') ||
        !parser.switch_day(rule.end) || !parser.at_end()) {
        return std::nullopt;
    }
    return rule;
}

bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The day (since 1970-01-01) on which `day` falls in `year`.
int64_t day_in_year(int64_t year, const SwitchDay& day) {
    const int64_t first_of_year = days_from_civil(year, 1, 1);
    switch (day.kind) {
        case SwitchDay::Kind::JulianNoLeap:
            // Jn never counts 29 February, so from day 60 on a leap year adds one: J60 in 2024
            // falls on 1 March.
            return first_of_year + day.value - 1 + (is_leap_year(year) && day.value >= 60);
        case SwitchDay::Kind::ZeroBasedDay: return first_of_year + day.value;
        case SwitchDay::Kind::MonthWeekDay: break;
    }
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t first_of_month = days_from_civil(year, unsigned(day.month), 1);
    // Day 0 is a Thursday (4), with Sunday as 0; the second modulo keeps days before 1970
    // non-negative.
    const int64_t weekday_of_first = ((first_of_month + 4) % 7 + 7) % 7;  // 1970-01-01: Thursday
    // M3.2.0 in 2024: 1 March is a Friday (5), so (0 - 5 + 7) % 7 = 2, and adding 7 gives 9, that
    // is 10 March.
    int64_t date = (day.weekday - weekday_of_first + 7) % 7 + int64_t(day.week - 1) * 7;
    const int length = kDaysInMonth[day.month - 1] + (day.month == 2 && is_leap_year(year));
    while (date >= length) date -= 7;  // week 5 is the last such weekday of the month
    return first_of_month + date;
}

// Adds the switches of `rule` after the last transition, up to the last year a sheet holds.
void follow_rule(const ClosingRule& rule, int32_t& initial_offset,
                 std::vector<int64_t>& transitions, std::vector<int32_t>& offsets) {
    // Without daylight time the offset of the last transition stays in force; only a zone with no
    // transitions takes the standard offset.
    if (!rule.has_daylight) {
        if (transitions.empty()) initial_offset = rule.standard_offset;
        return;
    }
    const int64_t after = transitions.empty() ? INT64_MIN : transitions.back();
    const int64_t first_year =
        transitions.empty() ? 1900 : civil_from_days(floor_div(after, kSecondsPerDay)).year;
    if (transitions.empty()) initial_offset = rule.standard_offset;
    const int64_t last_year = civil_from_days(kLastSheetDay).year;
    for (int64_t year = first_year; year <= last_year; ++year) {
        // The start is given in standard time, the end in daylight time.
        int64_t start =
            day_in_year(year, rule.start) * kSecondsPerDay + rule.start.time - rule.standard_offset;
        int64_t end =
            day_in_year(year, rule.end) * kSecondsPerDay + rule.end.time - rule.daylight_offset;
        std::pair<int64_t, int32_t> switches[] = {{start, rule.daylight_offset},
                                                  {end, rule.standard_offset}};
        // Where the end date comes before the start in the year, as in the southern hemisphere,
        // the swap keeps the two moments ascending.
        if (end < start) std::swap(switches[0], switches[1]);
        for (const auto& [moment, offset] : switches) {
            // Keeps transitions strictly ascending, which offset_at's binary search needs.
            if (moment <= (transitions.empty() ? after : transitions.back())) continue;
            transitions.push_back(moment);
            offsets.push_back(offset);
        }
    }
}

}  // namespace

TimeZone TimeZone::fixed(int32_t offset_seconds) {
    TimeZone zone;
    zone.initial_offset_ = offset_seconds;
    return zone;
}

std::optional<TimeZone> TimeZone::from_offset_text(std::string_view text) {
    // Accepts "+hh", "+hhmm" and "+hh:mm"; two_digits returns -1 for a bad or out-of-range pair.
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    auto two_digits = [&](size_t at, int most) -> int {
        if (at + 2 > text.size()) return -1;
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        const int value = (a - '0') * 10 + (b - '0');
        return value <= most ? value : -1;
    };
    const int hours = two_digits(1, 23);
    int minutes = 0;
    // "-05:30" gives hours 5 and minutes 30, so the offset is 19800 and the result is -19800.
    if (text.size() == 6 && text[3] == ':') minutes = two_digits(4, 59);
    else if (text.size() == 5) minutes = two_digits(3, 59);
    else if (text.size() != 3) return std::nullopt;
    if (hours < 0 || minutes < 0) return std::nullopt;
    const int32_t offset = hours * 3600 + minutes * 60;
    return fixed(text[0] == '-' ? -offset : offset);
}

std::optional<TimeZone> TimeZone::from_tzif(std::string_view bytes) {
    TzifReader in(bytes);
    char version = 0;
    TzifCounts counts{};
    if (!read_header(in, version, counts)) return std::nullopt;
    int time_size = 4;
    // Version 2 and later repeat the data with 64-bit times after the 32-bit block.
    if (version != 0) {
        // The second header replaces the counts, which now describe the 64-bit block.
        if (!in.skip(counts.body_size(4)) || !read_header(in, version, counts)) return std::nullopt;
        time_size = 8;
    }
    // This one check covers every unchecked signed_field and byte call below, so they stay within
    // the bytes.
    if (!in.has(counts.body_size(time_size))) return std::nullopt;

    std::vector<int64_t> times(counts.transitions);
    for (int64_t& time : times) time = in.signed_field(time_size);
    std::vector<uint8_t> type_of(counts.transitions);
    for (uint8_t& type : type_of) {
        type = in.byte();
        // Every index has to name an existing type, since it indexes type_offsets below.
        if (type >= counts.types) return std::nullopt;
    }
    std::vector<int32_t> type_offsets(counts.types);
    for (int32_t& offset : type_offsets) {
        offset = int32_t(in.signed_field(4));
        in.skip(2);  // is-DST flag and abbreviation index
        // Offsets beyond 26 hours either way are rejected.
        if (offset < -26 * 3600 || offset > 26 * 3600) return std::nullopt;
    }
    // The range was already checked above, so this skip cannot fail.
    in.skip(counts.characters + counts.leap_seconds * uint64_t(time_size + 4) +
            counts.standard_indicators + counts.ut_indicators);

    TimeZone zone;
    zone.initial_offset_ = type_offsets[0];
    for (size_t i = 0; i < times.size(); ++i) {
        // Transitions have to be strictly ascending for the binary search in offset_at.
        if (i > 0 && times[i] <= times[i - 1]) return std::nullopt;
        zone.transitions_.push_back(times[i]);
        zone.offsets_.push_back(type_offsets[type_of[i]]);
    }

    // From version 2 on a line with the closing rule follows, empty when there is none.
    std::string_view footer = in.rest();
    if (time_size == 8) {
        // The footer is "\n", the rule, then "\n"; an empty rule gives "\n\n".
        if (footer.size() < 2 || footer.front() != '\n') return std::nullopt;
        footer.remove_prefix(1);
        const size_t line_end = footer.find('\n');
        if (line_end == std::string_view::npos) return std::nullopt;
        footer = footer.substr(0, line_end);
        if (!footer.empty()) {
            const std::optional<ClosingRule> rule = parse_closing_rule(footer);
            if (!rule) return std::nullopt;
            follow_rule(*rule, zone.initial_offset_, zone.transitions_, zone.offsets_);
        }
    }
    return zone;
}

int32_t TimeZone::offset_at(int64_t utc_seconds) const {
    // upper_bound finds the first transition after the moment, so the one before it is in force. A
    // moment exactly at a transition takes the new offset, and one before every transition takes
    // initial_offset_.
    auto next = std::upper_bound(transitions_.begin(), transitions_.end(), utc_seconds);
    if (next == transitions_.begin()) return initial_offset_;
    return offsets_[size_t(next - transitions_.begin()) - 1];
}

}  // namespace brisk::xml
