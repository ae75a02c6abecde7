/*
 * Maps an Arrow format string to a FormatType by dispatching on its leading characters. One-letter
 * codes map directly, and the prefixed forms "w:", "d:", "t" and "+" go to small parsers that
 * consume the text with take_integer and take_char. Forms the writer recognises but does not read
 * leave the kind Other and still succeed. Any other text fails, which parse_format turns into an
 * empty optional.
 */
#include "arrow/format.hpp"

#include <charconv>
#include <cstring>
#include <string_view>

namespace brisk::arrow {
namespace {

// Reads a decimal integer (optionally negative) at the front of `text`, advancing past it.
bool take_integer(std::string_view& text, int64_t& out) {
    // from_chars accepts a leading minus but no plus or space, and a number beyond 64 bits fails;
    // the text is advanced only on success.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end == text.data()) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// "w:N" and "+w:N": a positive size and nothing after it.
bool is_size_suffix(std::string_view text) {
    int64_t size;
    // For example "12" passes, while "0", "-3" and "12x" fail.
    return take_integer(text, size) && size > 0 && text.empty();
}

// "d:P,S" or "d:P,S,W" (the part after "d:").
bool parse_decimal(std::string_view text, FormatType& out) {
    // Width defaults to 128, so "10,2" gives Decimal128 with scale 2; precision is checked but not
    // kept.
    int64_t precision, scale, width = 128;
    if (!take_integer(text, precision) || !take_char(text, ',') || !take_integer(text, scale)) {
        return false;
    }
    // A comma must be followed by a width: "10,2," fails.
    if (take_char(text, ',') && !take_integer(text, width)) return false;
    // A negative scale passes; decimal_value uses minus the scale as its power of ten, so scale -3
    // multiplies by 1000.
    if (!text.empty() || precision <= 0 || scale < INT32_MIN || scale > INT32_MAX) return false;
    out.decimal_scale = int32_t(scale);
    switch (width) {
        case 32: out.kind = TypeKind::Decimal32; break;
        case 64: out.kind = TypeKind::Decimal64; break;
        case 128: out.kind = TypeKind::Decimal128; break;
        case 256: out.kind = TypeKind::Decimal256; break;
        default: return false;
    }
    return true;
}

bool parse_unit(char c, TimeUnit& unit) {
    switch (c) {
        case 's': unit = TimeUnit::Second; return true;
        case 'm': unit = TimeUnit::Milli; return true;
        case 'u': unit = TimeUnit::Micro; return true;
        case 'n': unit = TimeUnit::Nano; return true;
        default: return false;
    }
}

bool parse_temporal(std::string_view text, FormatType& out) {
    if (text == "dD") {
        out.kind = TypeKind::Date32;
        return true;
    }
    if (text == "dm") {
        out.kind = TypeKind::Date64;
        return true;
    }
    // Seconds and milliseconds give Time32, micro and nano Time64, so format "tts" is Time32 and
    // "ttn" Time64.
    if (text.size() == 2 && text[0] == 't' && parse_unit(text[1], out.unit)) {
        out.kind = (text[1] == 's' || text[1] == 'm') ? TypeKind::Time32 : TypeKind::Time64;
        return true;
    }
    // A timestamp is "s", a unit, a colon and the zone, which may be empty; time_zone points into
    // the format string itself.
    if (text.size() >= 3 && text[0] == 's' && text[2] == ':' && parse_unit(text[1], out.unit)) {
        out.kind = TypeKind::Timestamp;
        out.time_zone = text.substr(3);
        return true;
    }
    // Durations (D plus a unit) and the intervals iM, iD and in are accepted with the kind left
    // Other.
    TimeUnit ignored;
    if (text.size() == 2 && text[0] == 'D' && parse_unit(text[1], ignored)) return true;
    return text == "iM" || text == "iD" || text == "in";
}

// Takes what follows '+': the list, list-view, struct, map and run-end forms pass as Other, a
// fixed-size list needs a positive size, and a union's type id list is not examined.
bool parse_nested(std::string_view text) {
    if (text == "l" || text == "L" || text == "vl" || text == "vL" || text == "s" || text == "m" ||
        text == "r") {
        return true;
    }
    if (text.starts_with("w:")) return is_size_suffix(text.substr(2));
    return text.starts_with("ud:") || text.starts_with("us:");
}

// Fills `out` (default-initialized) from `format`; false when it is no Arrow format.
bool read_format(const char* format, FormatType& out) {
    std::string_view text(format);
    // 'z' and 'Z' (binary and large binary) pass with the kind left Other, as does "vz" below.
    if (text.size() == 1) {
        switch (text[0]) {
            case 'n': out.kind = TypeKind::Null; return true;
            case 'b': out.kind = TypeKind::Boolean; return true;
            case 'c': out.kind = TypeKind::Int8; return true;
            case 'C': out.kind = TypeKind::UInt8; return true;
            case 's': out.kind = TypeKind::Int16; return true;
            case 'S': out.kind = TypeKind::UInt16; return true;
            case 'i': out.kind = TypeKind::Int32; return true;
            case 'I': out.kind = TypeKind::UInt32; return true;
            case 'l': out.kind = TypeKind::Int64; return true;
            case 'L': out.kind = TypeKind::UInt64; return true;
            case 'e': out.kind = TypeKind::Float16; return true;
            case 'f': out.kind = TypeKind::Float32; return true;
            case 'g': out.kind = TypeKind::Float64; return true;
            case 'u': out.kind = TypeKind::Utf8; return true;
            case 'U': out.kind = TypeKind::LargeUtf8; return true;
            case 'z':
            case 'Z': return true;
            default: return false;
        }
    }
    if (text == "vu") {
        out.kind = TypeKind::Utf8View;
        return true;
    }
    if (text == "vz") return true;
    if (text.starts_with("w:")) return is_size_suffix(text.substr(2));
    if (text.starts_with("d:")) return parse_decimal(text.substr(2), out);
    if (text.starts_with("t")) return parse_temporal(text.substr(1), out);
    if (text.starts_with("+")) return parse_nested(text.substr(1));
    return false;
}

}  // namespace

// Each call starts from a default FormatType, so any field a parser leaves unset stays Other,
// Second, scale 0 or no zone.
std::optional<FormatType> parse_format(const char* format) {
    FormatType type;
    if (!read_format(format, type)) return std::nullopt;
    return type;
}

bool is_integer_kind(TypeKind kind) {
    switch (kind) {
        case TypeKind::Int8:
        case TypeKind::Int16:
        case TypeKind::Int32:
        case TypeKind::Int64:
        case TypeKind::UInt8:
        case TypeKind::UInt16:
        case TypeKind::UInt32:
        case TypeKind::UInt64: return true;
        default: return false;
    }
}

}  // namespace brisk::arrow
