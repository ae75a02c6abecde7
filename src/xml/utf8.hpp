#pragma once
// UTF-8 as the XML writers read it: one exact decoder of a code point, and the length of a
// text as spreadsheet applications count it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brisk::xml {

struct CodePoint {
    char32_t value = 0;
    size_t length = 0;  // bytes of the sequence; 0 when the bytes are not valid UTF-8
};

// The code point whose sequence starts at `p`, with `available` bytes readable. Only
// well-formed sequences decode: no overlong forms, no surrogates, nothing above U+10FFFF.
inline CodePoint decode_utf8(const char* p, size_t available) {
    const auto byte = [p](size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    if (lead < 0xC2 || lead > 0xF4) return {};
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (available < length) return {};
    // The second byte's range is narrower after the leads that could start an overlong
    // form, a surrogate or a value above U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < low || byte(1) > high) return {};
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return {value, length};
}

inline bool is_valid_utf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = decode_utf8(text.data() + at, text.size() - at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// UTF-16 code units of valid UTF-8 text, the unit in which spreadsheet applications count a
// cell's characters: one per code point, two for those beyond U+FFFF (four-byte sequences).
inline uint64_t utf16_length(std::string_view text) {
    uint64_t units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return units;
}

}  // namespace brisk::xml
