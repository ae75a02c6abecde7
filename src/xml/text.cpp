#include "xml/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisk::xml {

namespace {

// Bytes that may need replacing: the five markup characters, every control byte (tab, line
// feed and carriage return are confirmed and kept by the slow path) and 0xEF, the lead byte
// of U+FFFE and U+FFFF. Everything else is copied as it stands.
inline bool maybe_special(unsigned char c) {
    return c < 0x20 || (c | 0x01) == 0x27 || c == 0x22 || (c | 0x02) == 0x3E || c == 0xEF;
}

const char* find_maybe_special(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote_or_amp = _mm_set1_epi8(0x27);  // after |1: '&' and '\''
    const __m128i one = _mm_set1_epi8(0x01);
    const __m128i angle = _mm_set1_epi8(0x3E);  // after |2: '<' and '>'
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i dquote = _mm_set1_epi8(0x22);
    const __m128i control_max = _mm_set1_epi8(0x1F);
    const __m128i lead_ef = _mm_set1_epi8(char(0xEF));
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, one), quote_or_amp),
                         _mm_cmpeq_epi8(_mm_or_si128(x, two), angle)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, lead_ef)),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, control_max), control_max)));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !maybe_special(static_cast<unsigned char>(*p))) ++p;
    return p;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Writes a character that XML 1.0 forbids as the escape spreadsheet readers decode back.
void append_code_escape(ByteBuffer& out, unsigned code) {
    char text[7] = {'_', 'x', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15],
                    kHex[(code >> 4) & 15], kHex[code & 15], '_'};
    out.append(text, sizeof text);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline size_t digit_count(uint64_t value) {
    size_t count = 1;
    for (;;) {
        if (value < 10) return count;
        if (value < 100) return count + 1;
        if (value < 1000) return count + 2;
        if (value < 10000) return count + 3;
        value /= 10000;
        count += 4;
    }
}

}  // namespace

void escape_xml(ByteBuffer& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* hit = find_maybe_special(p, end);
    while (hit != end) {
        out.append(p, size_t(hit - p));
        unsigned char c = static_cast<unsigned char>(*hit);
        p = hit + 1;
        switch (c) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '"': out.append("&quot;"); break;
            case '\'': out.append("&apos;"); break;
            case '\t':
            case '\n':
            case '\r': out.push_back(char(c)); break;
            case 0xEF:
                if (end - hit >= 3 && static_cast<unsigned char>(hit[1]) == 0xBF &&
                    (static_cast<unsigned char>(hit[2]) & 0xFE) == 0xBE) {
                    append_code_escape(out, 0xFFFE | (static_cast<unsigned char>(hit[2]) & 1));
                    p = hit + 3;
                } else {
                    out.push_back(char(c));
                }
                break;
            default: append_code_escape(out, c); break;
        }
        hit = find_maybe_special(p, end);
    }
    out.append(p, size_t(end - p));
}

std::string column_letters(uint64_t index) {
    char text[16];
    char* start = text + sizeof text;
    for (;;) {
        *--start = char('A' + index % 26);
        if (index < 26) break;
        index = index / 26 - 1;
    }
    return std::string(start, size_t(text + sizeof text - start));
}

void append_column_letters(ByteBuffer& out, uint64_t index) {
    char text[16];
    char* start = text + sizeof text;
    for (;;) {
        *--start = char('A' + index % 26);
        if (index < 26) break;
        index = index / 26 - 1;
    }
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

size_t format_unsigned_to(char* scratch, uint64_t value) {
    size_t count = digit_count(value);
    char* p = scratch + count;
    while (value >= 100) {
        unsigned pair = unsigned(value % 100);
        value /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * pair, 2);
    }
    if (value >= 10) {
        std::memcpy(p - 2, kDigitPairs + 2 * value, 2);
    } else {
        p[-1] = char('0' + value);
    }
    return count;
}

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

size_t format_float_to(char* scratch, double value) {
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

    // The shortest round-trip digits in scientific form ("d.ddde+XX"), laid out again below.
    char sci[32];
    auto written = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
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
    return size_t(p - scratch);
}

void format_float(ByteBuffer& out, double value) {
    char* p = out.prepare(32);
    out.commit(format_float_to(p, value));
}

}  // namespace brisk::xml
