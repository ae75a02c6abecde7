#pragma once
// A colour as the caller wrote it and as the file format holds it: 32-bit ARGB, read once
// where the option is read, so that every writer writes it one way.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brisk {

struct Color {
    std::string given;             // the caller's text, for messages
    std::optional<uint32_t> argb;  // none when `given` is no colour

    // RRGGBB (opaque: alpha FF) or AARRGGBB in hexadecimal digits, after an optional "#".
    static Color parse(std::string_view text) {
        Color color{std::string(text), std::nullopt};
        if (!text.empty() && text.front() == '#') text.remove_prefix(1);
        if (text.size() != 6 && text.size() != 8) return color;
        uint32_t value = text.size() == 6 ? 0xFF : 0;
        for (char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return color;
            value = value << 4 | uint32_t(digit);
        }
        color.argb = value;
        return color;
    }

    // Two readable colours are equal by value, whatever their spelling.
    bool operator==(const Color& other) const {
        return argb == other.argb && (argb || given == other.given);
    }
};

}  // namespace brisk

template <>
struct std::hash<brisk::Color> {
    size_t operator()(const brisk::Color& color) const {
        return color.argb ? std::hash<uint32_t>{}(*color.argb)
                          : std::hash<std::string>{}(color.given);
    }
};
