#include "xml/number_format_code.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "xml/edit_distance.hpp"
#include "xml/number_format.hpp"
#include "xml/unicode_alphabetic.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The Unicode White_Space property, complete.
constexpr CodePointRange kWhiteSpaceRanges[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool is_white_space(char32_t c) {
    return std::any_of(std::begin(kWhiteSpaceRanges), std::end(kWhiteSpaceRanges),
                       [c](const CodePointRange& r) { return c >= r.first && c <= r.last; });
}

// The bytes of the character at `at`; a byte that is not UTF-8 counts as one.
size_t character_length(std::string_view text, size_t at) {
    return std::max<size_t>(1, decode_utf8(text.data() + at, text.size() - at).length);
}

bool only_white_space(std::string_view code) {
    for (size_t at = 0; at < code.size(); at += character_length(code, at)) {
        const CodePoint c = decode_utf8(code.data() + at, code.size() - at);
        if (c.length == 0 || !is_white_space(c.value)) return false;
    }
    return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() &&
           std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                      [](char lower, char c) { return lower == ascii_lower(c); });
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_ignoring_case(text, lower);
}

// Digits only, read as a number from `low` to `high`.
bool is_number_within(std::string_view digits, int low, int high) {
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return !digits.empty() && std::isdigit(static_cast<unsigned char>(digits.front())) &&
           error == std::errc() && stop == end && value >= low && value <= high;
}

constexpr std::string_view kBracketColors[] = {"black",   "blue", "cyan",  "green",
                                               "magenta", "red",  "white", "yellow"};

// [>=100], [<>0], [=-1.5]: a comparison, then a number.
bool is_condition(std::string_view text) {
    constexpr std::string_view kComparisons[] = {"<>", "<=", ">=", "<", ">", "="};
    for (std::string_view comparison : kComparisons) {
        if (!text.starts_with(comparison)) continue;
        std::string_view number = text.substr(comparison.size());
        if (number.starts_with('+')) number.remove_prefix(1);
        // from_chars would also read "inf" and "nan", which no application takes here.
        if (number.empty() || number.find_first_not_of("0123456789.eE+-") != number.npos)
            return false;
        double value = 0;
        const char* end = number.data() + number.size();
        const auto [stop, error] = std::from_chars(number.data(), end, value);
        return error == std::errc() && stop == end;
    }
    return false;
}

// [h], [mm], [ss]: hours, minutes or seconds that run past a day, an hour, a minute.
bool is_elapsed_time(std::string_view text) {
    if (text.empty()) return false;
    const char unit = ascii_lower(text.front());
    return (unit == 'h' || unit == 'm' || unit == 's') &&
           std::all_of(text.begin(), text.end(), [unit](char c) { return ascii_lower(c) == unit; });
}

bool is_bracket_content(std::string_view text) {
    if (text.starts_with('$')) return true;  // [$-409], [$€-407]: a locale, a currency
    if (is_condition(text) || is_elapsed_time(text)) return true;
    if (std::any_of(std::begin(kBracketColors), std::end(kBracketColors),
                    [text](std::string_view color) { return equals_ignoring_case(text, color); }))
        return true;
    if (starts_with_ignoring_case(text, "color")) return is_number_within(text.substr(5), 1, 56);
    if (starts_with_ignoring_case(text, "dbnum")) return is_number_within(text.substr(5), 1, 4);
    // Excel of other languages writes it before an English locale tag: [ENG][$-409].
    return equals_ignoring_case(text, "eng");
}

// The bytes of the format word that starts the text, 0 when none does.
size_t format_word_length(std::string_view text) {
    for (std::string_view word : {"general", "am/pm", "a/p"}) {
        if (starts_with_ignoring_case(text, word)) return word.size();
    }
    constexpr std::string_view kFormatLetters = "ymdhsebg";
    return kFormatLetters.find(ascii_lower(text.front())) != kFormatLetters.npos ? 1 : 0;
}

}  // namespace

bool is_number_format_code(std::string_view code) {
    if (only_white_space(code)) return false;
    size_t at = 0;
    while (at < code.size()) {
        const char c = code[at];
        if (c == '"') {
            const size_t close = code.find('"', at + 1);
            if (close == code.npos) return false;
            at = close + 1;
        } else if (c == '[') {
            const size_t close = code.find(']', at + 1);
            if (close == code.npos || !is_bracket_content(code.substr(at + 1, close - at - 1)))
                return false;
            at = close + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The next character is shown as it is, or as much space, or repeated to fill.
            if (at + 1 == code.size()) return false;
            at += 1 + character_length(code, at + 1);
        } else if (const size_t word = format_word_length(code.substr(at))) {
            at += word;
        } else {
            const CodePoint point = decode_utf8(code.data() + at, code.size() - at);
            if (point.length != 0 && is_alphabetic(point.value)) return false;
            at += character_length(code, at);
        }
    }
    return true;
}

std::optional<std::string_view> closest_number_format_name(std::string_view text) {
    // Characters, not bytes, so that "décimal" is as near "decimal2" as "dacimal" is.
    std::u32string lowered;
    for (size_t at = 0; at < text.size(); at += character_length(text, at)) {
        const CodePoint c = decode_utf8(text.data() + at, text.size() - at);
        lowered.push_back(c.value < 0x80 ? char32_t(ascii_lower(char(c.value))) : c.value);
    }
    std::optional<std::string_view> closest;
    size_t closest_distance = std::numeric_limits<size_t>::max();
    for (const NumberFormatEntry& entry : kNumberFormats) {
        if (entry.name.empty()) continue;
        const size_t distance = edit_distance(lowered, entry.name);
        // A slip, not another word: at most one edit in three characters.
        const bool close = 3 * distance <= std::max(lowered.size(), entry.name.size());
        if (close && distance < closest_distance) {
            closest = entry.name;
            closest_distance = distance;
        }
    }
    return closest;
}

}  // namespace brisk::xml
