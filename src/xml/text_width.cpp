#include "xml/text_width.hpp"

#include <cstring>

#include "xml/unicode_width.hpp"
#include "xml/utf8.hpp"

namespace brisk::xml {

namespace {

// Bytes at the start of `text` below 0x80, found eight at a time.
size_t ascii_prefix(std::string_view text) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (word & kHighBits) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

}  // namespace

uint64_t text_width(std::string_view text) {
    size_t at = ascii_prefix(text);
    uint64_t width = at;
    // The run of the last character looked up; ASCII ones between do not replace it.
    WidthRun run{0, 0x7F, 1};
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++width;
            ++at;
            continue;
        }
        const CodePoint c = decode_utf8(text.data() + at, text.size() - at);
        if (c.length == 0) {
            ++width;
            ++at;
            continue;
        }
        if (c.value < run.first || c.value > run.last) run = width_run(c.value);
        width += run.width;
        at += c.length;
    }
    return width;
}

}  // namespace brisk::xml
