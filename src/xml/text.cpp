#include "xml/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "model/grid.hpp"
#include "xml/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisk::xml {

namespace {

// Bytes that may need replacing: the five markup characters, every control byte (tab and line
// feed are confirmed and kept by the slow path), the underscore that may
// open a literal "_xHHHH_", and every byte with the high bit set, which starts or continues a
// multi-byte sequence that is checked to be UTF-8 (and may be U+FFFE or U+FFFF). Everything
// else is copied as it stands.
constexpr bool maybe_special(unsigned char c) {
    return c < 0x20 || c >= 0x80 || (c | 0x01) == 0x27 || c == 0x22 || (c | 0x02) == 0x3E ||
           c == '_';
}

// The same test as one lookup, for the short texts most cells hold.
constexpr auto kMaybeSpecial = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = maybe_special(static_cast<unsigned char>(c));
    return table;
}();

#if defined(__SSE2__)
// One bit per byte of `x` that may need replacing, the same test as maybe_special.
inline int maybe_special_bytes(__m128i x) {
    const __m128i quote_or_amp = _mm_set1_epi8(0x27);  // after |1: '&' and '\''
    const __m128i one = _mm_set1_epi8(0x01);
    const __m128i angle = _mm_set1_epi8(0x3E);  // after |2: '<' and '>'
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i dquote = _mm_set1_epi8(0x22);
    const __m128i control_max = _mm_set1_epi8(0x1F);
    const __m128i underscore = _mm_set1_epi8('_');
    __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, one), quote_or_amp),
                     _mm_cmpeq_epi8(_mm_or_si128(x, two), angle)),
        _mm_or_si128(_mm_cmpeq_epi8(x, dquote),
                     _mm_or_si128(_mm_cmpeq_epi8(x, underscore),
                                  _mm_cmpeq_epi8(_mm_max_epu8(x, control_max), control_max))));
    // The mask takes each byte's high bit, so the bytes from 0x80 up count as they are.
    return _mm_movemask_epi8(_mm_or_si128(hits, x));
}
#endif

// The first byte in [p, end) that may need replacing, or end. `begin` (at or before p) is
// where the text starts: a last stretch shorter than 16 bytes is tested in one load that
// reaches back into the text, the bytes before p left out.
const char* find_maybe_special(const char* begin, const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        int mask = maybe_special_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
    if (p < end && end - begin >= 16) {
        const int before = int(16 - (end - p));
        const int mask =
            maybe_special_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16))) >>
            before;
        return mask != 0 ? p + __builtin_ctz(unsigned(mask)) : end;
    }
#else
    (void)begin;
#endif
    while (p < end && !kMaybeSpecial[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether `p` starts a literal "_xHHHH_", which readers would decode into one character.
bool starts_code_escape(const char* p, const char* end) {
    return end - p >= 7 && p[1] == 'x' && is_hex_digit(p[2]) && is_hex_digit(p[3]) &&
           is_hex_digit(p[4]) && is_hex_digit(p[5]) && p[6] == '_';
}

// The escape "_xHHHH_" that spreadsheet readers decode back into the character `code`.
constexpr std::array<char, 7> code_escape(unsigned code) {
    return {'_',
            'x',
            kHex[(code >> 12) & 15],
            kHex[(code >> 8) & 15],
            kHex[(code >> 4) & 15],
            kHex[code & 15],
            '_'};
}

// Writes a character that XML 1.0 forbids as its escape.
void append_code_escape(ByteBuffer& out, unsigned code) {
    const std::array<char, 7> text = code_escape(code);
    out.append(text.data(), text.size());
}

// What each ASCII byte becomes in escaped text, as up to seven bytes and their count: the
// markup characters their entities, the control bytes XML forbids their "_xHHHH_" escape, and
// every other byte (tab and line feed among them) itself. A carriage return becomes a
// character reference: XML parsers turn a raw one into a line feed, while the reference reads
// back as a carriage return in every XML reader (the _x000D_ escape only in some). One lookup and
// one fixed-size move replace a branch per kind, which the mixed markup of real text mispredicts.
struct Replacement {
    char text[8];
    uint8_t length;
};
constexpr auto kReplacements = [] {
    std::array<Replacement, 128> table{};
    auto set = [&table](unsigned c, std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) table[c].text[i] = text[i];
        table[c].length = uint8_t(text.size());
    };
    for (unsigned c = 0; c < 128; ++c) {
        if (c < 0x20 && c != '\t' && c != '\n') {
            const std::array<char, 7> code = code_escape(c);
            set(c, std::string_view(code.data(), code.size()));
        } else {
            const char self[1] = {char(c)};
            set(c, std::string_view(self, 1));
        }
    }
    set('&', "&amp;");
    set('<', "&lt;");
    set('>', "&gt;");
    set('"', "&quot;");
    set('\'', "&apos;");
    set('\r', "&#13;");
    return table;
}();

constexpr uint64_t kPowersOf10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull,
                                    1000000000000000000ull,
                                    10000000000000000000ull};

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// The text of every number below 10^4 as four digits, most significant first in memory: one
// lookup in place of a chain of multiplications. At 40 KiB it stays in the core's cache while
// a sheet is written.
static_assert(std::endian::native == std::endian::little);
constexpr auto kFourDigits = [] {
    std::array<uint32_t, 10000> table{};
    for (uint32_t i = 0; i < 10000; ++i)
        table[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 |
                   (0x30 + i % 10) << 24;
    return table;
}();

// The eight decimal digits of v < 10^8, most significant first in memory, before '0' is
// added.
inline uint64_t eight_digits(uint32_t v) {
    const uint32_t high = v / 10000;
    return (kFourDigits[high] | uint64_t(kFourDigits[v - high * 10000]) << 32) ^ kAsciiZeros;
}

// v < 10^8 without leading zeros; writes 8 bytes.
inline size_t put_leading(char* out, uint32_t v) {
    uint64_t digits = eight_digits(v);
    int zeros = digits == 0 ? 7 : __builtin_ctzll(digits) / 8;
    uint64_t text = (digits | kAsciiZeros) >> (8 * zeros);
    std::memcpy(out, &text, 8);
    return size_t(8 - zeros);
}

// v < 10^8 as exactly eight digits.
inline void put_eight(char* out, uint32_t v) {
    uint64_t text = eight_digits(v) | kAsciiZeros;
    std::memcpy(out, &text, 8);
}

// Decimal digits of `value`; writes up to 20 bytes.
inline size_t put_unsigned(char* scratch, uint64_t value) {
    constexpr uint64_t eight = 100000000;
    if (value < eight) return put_leading(scratch, uint32_t(value));
    if (value < eight * eight) {
        size_t length = put_leading(scratch, uint32_t(value / eight));
        put_eight(scratch + length, uint32_t(value % eight));
        return length + 8;
    }
    uint64_t low16 = value % (eight * eight);
    size_t length = put_leading(scratch, uint32_t(value / (eight * eight)));
    put_eight(scratch + length, uint32_t(low16 / eight));
    put_eight(scratch + length + 8, uint32_t(low16 % eight));
    return length + 16;
}

}  // namespace

bool is_plain_text(std::string_view text) {
    const char* p = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    // Short texts are tested whole in one register, filled by two overlapping loads from
    // the text itself.
    if (size >= 8 && size <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + size - 8, 8);
        return maybe_special_bytes(_mm_set_epi64x(int64_t(tail), int64_t(head))) == 0;
    }
    if (size >= 4 && size < 8) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + size - 4, 4);
        return maybe_special_bytes(_mm_set_epi32(int(tail), int(head), int(tail), int(head))) == 0;
    }
#endif
    return find_maybe_special(p, p, p + size) == p + size;
}

size_t copy_plain_prefix(char* out, std::string_view text) {
    const char* p = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    // Each 16 bytes are tested in the register that moves them; the last ones in a load that
    // overlaps the one before. The moves go ahead of the tests: what they copy past the first
    // byte that needs replacing is written over.
    if (size >= 16) {
        size_t at = 0;
        for (; at + 16 <= size; at += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), x);
            if (const int mask = maybe_special_bytes(x); mask != 0)
                return at + size_t(__builtin_ctz(unsigned(mask)));
        }
        if (at < size) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size - 16), x);
            // Only the bytes after `at` are new to the test.
            if (const int mask = maybe_special_bytes(x) >> (16 - (size - at)); mask != 0)
                return at + size_t(__builtin_ctz(unsigned(mask)));
        }
        return size;
    }
#endif
    if (!is_plain_text(text)) return 0;
    std::memcpy(out, p, size);
    return size;
}

bool put_checked_text(ByteBuffer& out, std::string_view text) {
    const char* p = text.data();  // the first byte not yet written
    const char* end = p + text.size();
    const char* hit = find_maybe_special(p, p, end);
    while (hit != end) {
        unsigned char c = static_cast<unsigned char>(*hit);
        if (c >= 0x80) {
            // Multi-byte sequences stay where they are unless they are U+FFFE or U+FFFF; a
            // run of them is checked in one go.
            do {
                const CodePoint code = decode_utf8(hit, size_t(end - hit));
                if (code.length == 0) {
                    out.append(p, size_t(hit - p));
                    return false;
                }
                if ((code.value | 1) == 0xFFFF) {
                    out.append(p, size_t(hit - p));
                    append_code_escape(out, unsigned(code.value));
                    p = hit + code.length;
                }
                hit += code.length;
            } while (hit != end && static_cast<unsigned char>(*hit) >= 0x80);
            hit = find_maybe_special(text.data(), hit, end);
            continue;
        }
        out.append(p, size_t(hit - p));
        p = hit + 1;
        if (c == '_' && starts_code_escape(hit, end)) {
            // The underscore of a literal "_xHHHH_" is itself escaped, so the text reads back
            // as written instead of as the character the code names.
            append_code_escape(out, '_');
        } else {
            const Replacement& replacement = kReplacements[c];
            std::memcpy(out.prepare(sizeof replacement.text), replacement.text,
                        sizeof replacement.text);
            out.commit(replacement.length);
        }
        hit = find_maybe_special(text.data(), p, end);
    }
    out.append(p, size_t(end - p));
    return true;
}

void put_text(ByteBuffer& out, std::string_view text) {
    [[maybe_unused]] const bool valid = put_checked_text(out, text);
    assert(valid);
}

void put_attribute(ByteBuffer& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    put_text(out, value);
    out.push_back('"');
}

namespace {

// The last `digits` hexadecimal digits of `value`, upper case.
void put_hex_digits(ByteBuffer& out, uint32_t value, int digits) {
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kHex[value & 15];
    out.append(text, size_t(digits));
}

}  // namespace

void put_rgb_attribute(ByteBuffer& out, const Color& color) {
    assert(color.argb);
    out.append(" rgb=\"");
    put_hex_digits(out, color.argb.value_or(0), 8);
    out.push_back('"');
}

void put_rgb_digits(ByteBuffer& out, const Color& color) {
    assert(color.argb);
    put_hex_digits(out, color.argb.value_or(0), 6);
}

void append_column_letters(ByteBuffer& out, uint64_t index) {
    char text[16];
    const char* start = grid::put_column_letters(text + sizeof text, index);
    out.append(start, size_t(text + sizeof text - start));
}

void cell_ref(ByteBuffer& out, uint64_t column, uint64_t row) {
    append_column_letters(out, column);
    format_integer(out, row);
}

void range_ref(ByteBuffer& out, uint64_t first_row, uint64_t first_col, uint64_t last_row,
               uint64_t last_col) {
    cell_ref(out, first_col, first_row);
    out.push_back(':');
    cell_ref(out, last_col, last_row);
}

size_t format_unsigned_to(char* scratch, uint64_t value) { return put_unsigned(scratch, value); }

void format_integer(ByteBuffer& out, uint64_t value) {
    char* p = out.prepare(20);
    out.commit(format_unsigned_to(p, value));
}

void format_integer(ByteBuffer& out, int64_t value) {
    char* p = out.prepare(20);
    if (value < 0) {
        *p = '-';
        out.commit(1 + format_unsigned_to(p + 1, uint64_t(0) - uint64_t(value)));
    } else {
        out.commit(format_unsigned_to(p, uint64_t(value)));
    }
}

namespace {

constexpr uint64_t kPowersOf5[] = {1ull,
                                   5ull,
                                   25ull,
                                   125ull,
                                   625ull,
                                   3125ull,
                                   15625ull,
                                   78125ull,
                                   390625ull,
                                   1953125ull,
                                   9765625ull,
                                   48828125ull,
                                   244140625ull,
                                   1220703125ull,
                                   6103515625ull,
                                   30517578125ull,
                                   152587890625ull,
                                   762939453125ull,
                                   3814697265625ull,
                                   19073486328125ull,
                                   95367431640625ull,
                                   476837158203125ull,
                                   2384185791015625ull};

// Fixed notation covers 1e-5 <= v < 1e16; below 1e15 the shortest digits of every value
// fit the 64-bit arithmetic of format_shortest.
constexpr double kFixedLow = 1e-5;
constexpr double kFastHigh = 1e15;
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

using u128 = unsigned __int128;

// For each binary exponent of the fixed range: the decimal exponent of its smallest value,
// the next power of ten, which a value of that exponent may reach, and the powers of five
// that scale a value below or above it to 17 significant digits. The bits of a positive
// double order like its value, so the comparison needs no floating-point unit.
struct DecimalScale {
    uint64_t next_power_bits;
    uint64_t five_below, five_above;
    int power;
};
constexpr int kScaleLowestExponent = -17;  // 2^-17 < 1e-5 <= 2^-16
constexpr int kScaleHighestExponent = 49;  // 2^49 < 1e15 <= 2^50
constexpr auto kDecimalScales = [] {
    std::array<DecimalScale, kScaleHighestExponent - kScaleLowestExponent + 1> table{};
    for (int binary = kScaleLowestExponent; binary <= kScaleHighestExponent; ++binary) {
        // The largest power with 10^power <= 2^binary, compared in integers.
        int power = binary >= 0 ? 0 : -1;
        if (binary >= 0) {
            while (kPowersOf10[power + 1] <= uint64_t(1) << binary) ++power;
        } else {
            while (kPowersOf10[-power] < uint64_t(1) << -binary) --power;
        }
        const int next = power + 1;
        // 10^-n as a double is the correctly rounded quotient, as the literal 1e-n is.
        const double next_power =
            next >= 0 ? double(kPowersOf10[next]) : 1.0 / double(kPowersOf10[-next]);
        table[size_t(binary - kScaleLowestExponent)] = {std::bit_cast<uint64_t>(next_power),
                                                        kPowersOf5[16 - power],
                                                        kPowersOf5[16 - next], power};
    }
    return table;
}();

// Writes 17 significant digits (10^16 <= digits < 10^17), the first of them worth
// 10^power (-5 <= power < 15), as a decimal number without trailing zeros after the point.
// The digits are converted in registers and the point is let in by shifting them, so
// nothing written is read back. Needs 40 bytes.
inline size_t put_digits(char* out, uint64_t digits, int power) {
    char* p = out;
    const bool below_one = power < 0;
    if (below_one) {
        // "0." and the zeros between the point and the first digit.
        std::memcpy(p, "0.000000", 8);
        p += 1 - power;
    }
    // The low eight digits are ready after one division; the first digit and the high eight
    // come from the nine-digit rest in 32 bits.
    const uint64_t upper = digits / 100000000;
    const uint32_t lead = uint32_t(upper) / 100000000;
    *p++ = char('0' + lead);
    const uint64_t high_digits = eight_digits(uint32_t(upper) - lead * 100000000);
    const uint64_t low_digits = eight_digits(uint32_t(digits - upper * 100000000));
    // Zero digits at the end are the high zero bytes of the words.
    const int trailing_zeros = low_digits != 0    ? __builtin_clzll(low_digits) / 8
                               : high_digits != 0 ? 8 + __builtin_clzll(high_digits) / 8
                                                  : 16;
    const uint64_t high = high_digits | kAsciiZeros, low = low_digits | kAsciiZeros;
    std::memcpy(p, &high, 8);
    std::memcpy(p + 8, &low, 8);
    if (below_one) return size_t(p + 16 - trailing_zeros - out);
    // The digits after the point move one place right; at least one of them stays.
    const int point = power;  // among the sixteen after the first
    const u128 tail = ((u128(low) << 64) | high) >> (8 * point);
    const uint64_t tail_first = uint64_t(tail), tail_second = uint64_t(tail >> 64);
    p[point] = '.';
    std::memcpy(p + point + 1, &tail_first, 8);
    std::memcpy(p + point + 9, &tail_second, 8);
    const int fraction_digits = 16 - point;
    return size_t(p + 17 - std::min(trailing_zeros, fraction_digits - 1) - out);
}

constexpr double kShortScale = 1e6;
constexpr double kShortLimit = 1e9;

// Writes scaled / 10^6 (not a whole number) without trailing zeros after the point.
inline size_t put_short(char* out, uint64_t scaled) {
    char* p = out + put_unsigned(out, scaled / 1000000);
    *p++ = '.';
    // The six decimals are the last six of eight digits; zeros at the end are the high zero
    // bytes of the word.
    const uint64_t fraction = eight_digits(uint32_t(scaled % 1000000));
    const int trailing_zeros = __builtin_clzll(fraction) / 8;
    const uint64_t text = (fraction | kAsciiZeros) >> 16;
    std::memcpy(p, &text, 8);
    return size_t(p + 6 - trailing_zeros - out);
}

// The same for v < 10^4, the common case, with fewer steps: the integer part and the first
// four decimals are looked up, and the last two decimals are the end of their own lookup.
inline size_t put_short_below_10000(char* out, uint64_t scaled) {
    const uint32_t integer = uint32_t(scaled / 1000000);
    const uint32_t decimals = uint32_t(scaled - uint64_t(integer) * 1000000);
    const uint32_t first_four = decimals / 100, last_two = decimals - first_four * 100;
    const int integer_digits = 1 + (integer >= 10) + (integer >= 100) + (integer >= 1000);
    // The integer's digits with the point after them: the table's leading zeros shifted out.
    const uint64_t integer_text = uint64_t(kFourDigits[integer] >> (32 - 8 * integer_digits)) |
                                  uint64_t('.') << (8 * integer_digits);
    std::memcpy(out, &integer_text, 8);
    // The six decimals in the low six bytes; at least one of them is not zero, and the zeros
    // at the end are the high bytes that equal '0'.
    const uint64_t decimal_text = kFourDigits[first_four] | uint64_t(kFourDigits[last_two] >> 16)
                                                                << 32;
    std::memcpy(out + integer_digits + 1, &decimal_text, 8);
    const int trailing_zeros = __builtin_clzll((decimal_text ^ 0x303030303030ull) << 16) / 8;
    return size_t(integer_digits + 7 - trailing_zeros);
}

// x >> shift for 0 < shift < 64, where the result fits 64 bits.
inline uint64_t shift_down(u128 x, int shift) {
    return (uint64_t(x >> 64) << (64 - shift)) | (uint64_t(x) >> shift);
}

// `when ? a : b` by masks: compilers may branch on a ternary, and here the choice is random.
inline uint64_t select(bool when, uint64_t a, uint64_t b) {
    return b ^ ((a ^ b) & (uint64_t(0) - uint64_t(when)));
}

// Any other finite, non-zero magnitude: the shortest digits laid out in fixed or scientific
// notation.
[[gnu::cold]] size_t format_general(char* p, double magnitude) {
    char* start = p;
    // The shortest round-trip digits in scientific form ("d.ddde+XX"), laid out again below.
    char sci[32];
    auto written = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
    char digits[20];
    size_t count = 0;
    const char* q = sci;
    for (; q < written.ptr && *q != 'e'; ++q)
        if (*q != '.') digits[count++] = *q;
    ++q;  // 'e'
    bool negative_exponent = *q == '-';
    ++q;
    int exponent = 0;
    for (; q < written.ptr; ++q) exponent = exponent * 10 + (*q - '0');
    if (negative_exponent) exponent = -exponent;

    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            size_t integer_digits = size_t(exponent) + 1;
            for (size_t i = 0; i < integer_digits; ++i) *p++ = i < count ? digits[i] : '0';
            *p++ = '.';
            if (count > integer_digits) {
                std::memcpy(p, digits + integer_digits, count - integer_digits);
                p += count - integer_digits;
            } else {
                *p++ = '0';
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > exponent; --i) *p++ = '0';
            std::memcpy(p, digits, count);
            p += count;
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, count - 1);
            p += count - 1;
        }
        *p++ = 'e';
        *p++ = negative_exponent ? '-' : '+';
        p += format_unsigned_to(p, uint64_t(negative_exponent ? -exponent : exponent));
    }
    return size_t(p - start);
}

// Shortest round-trip digits of 1e-5 <= v < 1e15, in fixed notation. v = m * 2^e, and every
// decimal within half an ulp of v reads back as v. v is scaled exactly to 17 significant
// digits in 128-bit integers. The shortest candidate is the one with the most trailing
// zeros; ties in length go to the candidate nearest to v.
[[gnu::always_inline]] inline size_t format_shortest(char* out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    // A power of two has a gap below it half as wide as above: too rare to burden the rest.
    if (fraction == 0) [[unlikely]]
        return format_general(out, v);
    const int exponent = int(bits >> 52) - 1075;
    // The decimal exponent of v (v < 10^(power + 1)) and the decimal places that give 17
    // significant digits, from the binary exponent and one comparison.
    const DecimalScale& scale = kDecimalScales[exponent + 52 - kScaleLowestExponent];
    const bool next_decade = bits >= scale.next_power_bits;
    const int power = scale.power + next_decade;
    const int decimals = 16 - power;
    const uint64_t m = fraction | (uint64_t(1) << 52);
    // In units of 2^(e-2), scaled by 10^decimals, v is 4m * 5^decimals; shifting right by
    // `shift` divides by the rest of the scale. In this range the shift lies between 3 and 50,
    // and v scaled below 10^17.
    const int shift = -(decimals + exponent - 2);
    const uint64_t five = select(next_decade, scale.five_above, scale.five_below);
    const u128 middle = u128(4 * m) * five;
    const uint64_t whole = shift_down(middle, shift);
    // v scaled is `whole` and `rest` / `unit`; distances are measured in the product's units.
    const uint64_t unit = uint64_t(1) << shift;
    const uint64_t rest = uint64_t(middle) & (unit - 1);
    // Half the gap is 2 * five: more than half a unit, less than 12 units. A decimal closer
    // to v reads back as v. The gap's ends, (4m +- 2) * five / 2^shift, are never whole
    // numbers here (shift >= 3), so no candidate lies on them and ends need no rule.
    const uint64_t reach = 2 * five;

    // The gap is as wide on either side of v, so when any multiple of 100 (or of 10) lies in
    // it, the nearest one to v does. At most one multiple of 100 fits; it ends in the most
    // zeros, and the zeros a candidate ends with are dropped in the writing. The nearest
    // integer is always within reach; no candidate gains an integer digit, as the next power
    // of ten is another double.
    const uint64_t hundreds = whole / 100;
    const uint32_t below_hundred = uint32_t(whole - hundreds * 100);
    const uint32_t tens_digit = below_hundred / 10;
    const uint32_t below_ten = below_hundred - tens_digit * 10;
    // Distances from v down to the multiples below it; ties go to the even neighbour, which
    // adding the parity to the distance decides in the same comparison.
    const uint64_t down_100 = below_hundred * unit + rest;
    const uint64_t down_10 = below_ten * unit + rest;
    const bool hundred_up = down_100 > 50 * unit;
    const bool ten_up = down_10 + (tens_digit & 1) > 5 * unit;
    const bool unit_up = rest + (whole & 1) > unit / 2;
    const uint64_t hundred_distance = select(hundred_up, 100 * unit - down_100, down_100);
    const uint64_t ten_distance = select(ten_up, 10 * unit - down_10, down_10);
    // Picked by masks: compilers may branch on a ternary, and which candidate applies is as
    // good as random.
    uint64_t digits = whole + unit_up;
    digits = select(ten_distance < reach, whole - below_ten + 10 * ten_up, digits);
    digits = select(hundred_distance < reach, whole - below_hundred + 100 * hundred_up, digits);
    return put_digits(out, digits, power);
}

// The same for values that are whole numbers or short decimals, which have quicker ways;
// the others are written by format_shortest.
[[gnu::always_inline]] inline size_t format_fixed(char* out, double v) {
    if (v < kExactIntegerLimit && v == double(int64_t(v))) {
        size_t length = put_unsigned(out, uint64_t(int64_t(v)));
        std::memcpy(out + length, ".0", 2);
        return length + 2;
    }
    // Values below 10^9 with at most six decimals, the usual prices and measurements, have
    // at most 15 significant digits: a candidate that short is unique, so rounding v * 10^6
    // finds it, and the correctly rounded quotient tells whether it reads back as v.
    if (v < kShortLimit) {
        // v * 10^6 < 2^52, so adding and taking away 2^52 rounds it to an integer in two
        // additions, which keeps the check's chain of dependent steps short; a candidate lies
        // far from any tie, so the rounding rule does not matter.
        const double scaled = (v * kShortScale + 0x1p52) - 0x1p52;
        if (scaled / kShortScale == v) {
            const uint64_t digits = uint64_t(int64_t(scaled));
            if (v < 1e4) [[likely]]
                return put_short_below_10000(out, digits);
            return put_short(out, digits);
        }
    }
    return format_shortest(out, v);
}

// Everything outside the fixed range of format_fixed, kept out of the common path.
[[gnu::noinline]] size_t format_unusual(char* scratch, double value) {
    if (std::isnan(value)) {
        std::memcpy(scratch, "NaN", 3);
        return 3;
    }
    char* p = scratch;
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        std::memcpy(p, "inf", 3);
        return size_t(p - scratch) + 3;
    }
    if (value == 0.0) {
        std::memcpy(p, "0.0", 3);
        return size_t(p - scratch) + 3;
    }
    return size_t(p - scratch) + format_general(p, std::fabs(value));
}

// The sign and the range of fixed notation, around the fixed-notation writer `Fixed`.
template <size_t (*Fixed)(char*, double)>
inline size_t format_signed(char* scratch, double value) {
    double magnitude = std::fabs(value);
    if (magnitude >= kFixedLow && magnitude < kFastHigh) [[likely]] {
        // The sign without a branch: signs in data are as good as random.
        *scratch = '-';
        const size_t sign = std::signbit(value) ? 1 : 0;
        return sign + Fixed(scratch + sign, magnitude);
    }
    return format_unusual(scratch, value);
}

}  // namespace

size_t format_float_to(char* scratch, double value) {
    return format_signed<format_fixed>(scratch, value);
}

size_t format_full_precision_float_to(char* scratch, double value) {
    return format_signed<format_shortest>(scratch, value);
}

void format_float(ByteBuffer& out, double value) {
    char* p = out.prepare(40);
    out.commit(format_float_to(p, value));
}

}  // namespace brisk::xml
