#include "package/sheet_name_set.hpp"

#include <cstdint>

#include "xml/utf8.hpp"

namespace brisk::package {

namespace {

// Lower-cases the scripts whose capitals have a fixed offset (ASCII, Latin-1, Greek,
// Cyrillic); other characters compare as they are.
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string fold_case(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        // Names come from Python text, so they are valid UTF-8; a stray byte would be kept.
        const xml::CodePoint c = xml::decode_utf8(name.data() + i, name.size() - i);
        if (c.length == 0) {
            folded.push_back(name[i++]);
            continue;
        }
        append_utf8(folded, fold(c.value));
        i += c.length;
    }
    return folded;
}

}  // namespace

bool SheetNameSet::insert(std::string_view name) { return folded_.insert(fold_case(name)).second; }

}  // namespace brisk::package
