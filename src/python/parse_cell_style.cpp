#include "python/parse_cell_style.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "python/binding.hpp"
#include "python/dict_lookup.hpp"
#include "python/py_ref.hpp"
#include "xml/number_format.hpp"

namespace brisk::python {

namespace {

// Outcome of reading one optional key: absent, read, or failed with an exception set.
enum class Read { Absent, Value, Failed };

// A key whose value must have the right type: a wrong type raises.
template <class Convert>
Read read_strict(PyObject* dict, const char* key, Convert&& convert) {
    PyRef value;
    if (!lookup_key(dict, key, value)) return Read::Failed;
    if (!value) return Read::Absent;
    return convert(value.get()) ? Read::Value : Read::Failed;
}

// A key whose value of the wrong type counts as absent.
template <class Convert>
Read read_lenient(PyObject* dict, const char* key, Convert&& convert) {
    Read read = read_strict(dict, key, convert);
    if (read != Read::Failed || !conversion_failed()) return read;
    PyErr_Clear();
    return Read::Absent;
}

// A text key read leniently into an optional text.
bool read_optional_text(PyObject* dict, const char* key, std::optional<std::string>& out) {
    std::string text;
    Read read = read_lenient(dict, key, [&](PyObject* v) { return convert_text(v, text); });
    if (read == Read::Value) out = std::move(text);
    return read != Read::Failed;
}

// A flag key that raises for a non-bool and leaves `out` unchanged when absent.
bool read_flag(PyObject* dict, const char* key, bool& out) {
    return read_strict(dict, key, [&](PyObject* v) { return convert_flag(v, out); }) !=
           Read::Failed;
}

// The text of a key that only accepts str; anything else counts as absent.
std::optional<std::string> plain_text(PyObject* value) {
    if (!PyUnicode_Check(value)) return std::nullopt;
    std::string text;
    if (!convert_text(value, text)) {
        PyErr_Clear();  // a str that is not valid UTF-8 (lone surrogates) counts as absent
        return std::nullopt;
    }
    return text;
}

bool convert_int32(PyObject* value, int32_t& out) {
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (!index) return false;
    long long number = PyLong_AsLongLong(index.get());
    if (number == -1 && PyErr_Occurred()) return false;
    if (number < INT32_MIN || number > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<int32_t>(number);
    return true;
}

std::optional<Font> read_font(PyObject* dict) {
    Font font;
    if (!read_flag(dict, "bold", font.bold) || !read_flag(dict, "italic", font.italic) ||
        !read_flag(dict, "underline", font.underline))
        return std::nullopt;
    double size = 0;
    Read read = read_lenient(dict, "size", [&](PyObject* v) { return convert_real(v, size); });
    if (read == Read::Failed) return std::nullopt;
    if (read == Read::Value) font.size = size;
    if (!read_optional_text(dict, "color", font.color) ||
        !read_optional_text(dict, "name", font.name))
        return std::nullopt;
    return font;
}

FillPattern fill_pattern(std::string_view name) {
    if (name == "solid") return FillPattern::Solid;
    if (name == "gray125") return FillPattern::Gray125;
    return FillPattern::None;
}

std::optional<Fill> read_fill(PyObject* dict) {
    Fill fill;
    std::string pattern;
    Read read = read_strict(dict, "pattern", [&](PyObject* v) { return convert_text(v, pattern); });
    if (read == Read::Failed) return std::nullopt;
    if (read == Read::Value) fill.pattern = fill_pattern(pattern);
    if (!read_optional_text(dict, "fg_color", fill.fg_color) ||
        !read_optional_text(dict, "bg_color", fill.bg_color))
        return std::nullopt;
    return fill;
}

BorderStyle border_style(std::string_view name) {
    if (name == "medium") return BorderStyle::Medium;
    if (name == "thick") return BorderStyle::Thick;
    if (name == "double") return BorderStyle::Double;
    if (name == "dotted") return BorderStyle::Dotted;
    if (name == "dashed") return BorderStyle::Dashed;
    return BorderStyle::Thin;
}

// One side of a border; a side that is not a dict, or whose style is not a str, is absent.
// A side without a style is thin. False with an exception set when a lookup fails.
bool read_border_side(PyObject* dict, const char* key, std::optional<BorderSide>& out) {
    PyRef side_dict;
    if (!lookup_key(dict, key, side_dict)) return false;
    if (!side_dict || !PyDict_Check(side_dict.get())) return true;
    BorderSide side;
    PyRef style;
    if (!lookup_key(side_dict.get(), "style", style)) return false;
    if (style) {
        std::optional<std::string> name = plain_text(style.get());
        if (!name) return true;
        side.style = border_style(*name);
    }
    PyRef color;
    if (!lookup_key(side_dict.get(), "color", color)) return false;
    if (color) side.color = plain_text(color.get());
    out = std::move(side);
    return true;
}

std::optional<Border> read_border(PyObject* dict) {
    Border border;
    if (!read_border_side(dict, "left", border.left) ||
        !read_border_side(dict, "right", border.right) ||
        !read_border_side(dict, "top", border.top) ||
        !read_border_side(dict, "bottom", border.bottom))
        return std::nullopt;
    return border;
}

std::optional<HorizontalAlign> horizontal_align(std::string_view name) {
    if (name == "left") return HorizontalAlign::Left;
    if (name == "center") return HorizontalAlign::Center;
    if (name == "right") return HorizontalAlign::Right;
    if (name == "justify") return HorizontalAlign::Justify;
    return std::nullopt;
}

std::optional<VerticalAlign> vertical_align(std::string_view name) {
    if (name == "top") return VerticalAlign::Top;
    if (name == "center") return VerticalAlign::Center;
    if (name == "bottom") return VerticalAlign::Bottom;
    return std::nullopt;
}

std::optional<Alignment> read_alignment(PyObject* dict) {
    Alignment alignment;
    std::optional<std::string> horizontal, vertical;
    if (!read_optional_text(dict, "horizontal", horizontal) ||
        !read_optional_text(dict, "vertical", vertical))
        return std::nullopt;
    if (horizontal) alignment.horizontal = horizontal_align(*horizontal);
    if (vertical) alignment.vertical = vertical_align(*vertical);
    if (!read_flag(dict, "wrap_text", alignment.wrap_text)) return std::nullopt;
    int32_t rotation = 0;
    Read read = read_lenient(dict, "text_rotation",
                             [&](PyObject* v) { return convert_int32(v, rotation); });
    if (read == Read::Failed) return std::nullopt;
    if (read == Read::Value) alignment.text_rotation = rotation;
    return alignment;
}

// One formatting part: a dict read by `read_part` into `out`; raises for a non-dict.
template <class Part, class ReadBody>
bool read_part(PyObject* dict, const char* key, std::optional<Part>& out, ReadBody&& read_body) {
    PyRef value;
    if (!lookup_key(dict, key, value)) return false;
    if (!value) return true;
    if (!check_dict(value.get())) return false;
    out = read_body(value.get());
    return out.has_value();
}

}  // namespace

std::optional<Style> parse_style_dict(PyObject* dict) {
    Style style;
    if (!read_part(dict, "font", style.font, read_font) ||
        !read_part(dict, "fill", style.fill, read_fill) ||
        !read_part(dict, "border", style.border, read_border) ||
        !read_part(dict, "alignment", style.alignment, read_alignment))
        return std::nullopt;
    std::string code;
    Read read = read_strict(dict, "number_format", [&](PyObject* v) { return convert_text(v, code); });
    if (read == Read::Failed) return std::nullopt;
    if (read == Read::Value) style.number_format = xml::parse_number_format(code);
    return style;
}

std::optional<CellStyle> parse_cell_style(PyObject* dict) {
    CellStyle cell;
    for (auto [key, field] : {std::pair{"row", &cell.row}, std::pair{"col", &cell.col}}) {
        Read read = read_strict(dict, key, [&](PyObject* v) { return convert_count(v, *field); });
        if (read == Read::Failed) return std::nullopt;
        if (read == Read::Absent) {
            raise_missing_key(key);
            return std::nullopt;
        }
    }
    std::optional<Style> style = parse_style_dict(dict);
    if (!style) return std::nullopt;
    cell.style = std::move(*style);
    return cell;
}

}  // namespace brisk::python
