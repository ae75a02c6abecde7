/*
 * Reads the formatting keys of a style dict into a Style through OptionReader, with one nested
 * reader per part dict and its own check for leftover keys. parse_style_dict reads font, fill,
 * border, alignment and the number format text in that order. It parses the format code only after
 * every key has been read. parse_cell_style reads row and col with a reader of its own, then
 * passes the same dict to parse_style_dict, naming those two keys so they do not count as unknown.
 */
#include "python/parse_cell_style.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/py_ref.hpp"
#include "xml/number_format.hpp"

namespace brisk::python {

namespace {

// Flags, the fill pattern and the number format are strict (a wrong type raises); colours,
// names, sizes, alignment names and rotations are lenient.

bool read_font(OptionReader& reader, Font& font) {
    return reader.strict("bold", convert_flag, font.bold) &&
           reader.strict("italic", convert_flag, font.italic) &&
           reader.strict("underline", convert_flag, font.underline) &&
           reader.lenient("size", convert_real, font.size) &&
           reader.lenient("color", convert_color, font.color) &&
           reader.lenient("name", convert_text, font.name);
}

// An unknown pattern name, such as 'stripes', raises nothing and gives FillPattern::None.
FillPattern fill_pattern(std::string_view name) {
    if (name == "solid") return FillPattern::Solid;
    if (name == "gray125") return FillPattern::Gray125;
    return FillPattern::None;
}

bool read_fill(OptionReader& reader, Fill& fill) {
    std::optional<std::string> pattern;
    if (!reader.strict("pattern", convert_text, pattern)) return false;
    // Without a pattern key, fill.pattern keeps its default.
    if (pattern) fill.pattern = fill_pattern(*pattern);
    return reader.lenient("fg_color", convert_color, fill.fg_color) &&
           reader.lenient("bg_color", convert_color, fill.bg_color);
}

// 'thin' and any unknown name both fall through to Thin.
BorderStyle border_style(std::string_view name) {
    if (name == "medium") return BorderStyle::Medium;
    if (name == "thick") return BorderStyle::Thick;
    if (name == "double") return BorderStyle::Double;
    if (name == "dotted") return BorderStyle::Dotted;
    if (name == "dashed") return BorderStyle::Dashed;
    return BorderStyle::Thin;
}

// One side of a border; a side that is not a dict, or whose style is not a str, is absent.
// A side without a style is thin.
bool read_border_side(OptionReader& reader, const char* key, std::optional<BorderSide>& out) {
    PyRef side_dict = reader.find(key);
    // A side that is not a dict raises only in a strict call; otherwise it is skipped like an
    // absent one.
    if (side_dict && !PyDict_Check(side_dict.get()) && strict_call())
        return raise_strict(std::string("border key '") + key + "' is not a dict");
    // An absent or skipped side leaves `out` empty, and the reader's state decides whether reading
    // goes on.
    if (!side_dict || !PyDict_Check(side_dict.get())) return reader.reading();
    OptionReader side_reader(side_dict.get(), "border side");
    BorderSide side;
    PyRef style = side_reader.find("style");
    if (style) {
        std::string name;
        // A style that is not a str returns ignore_failure's result at once: the side is not
        // stored and its color is never read.
        if (!convert_text(style.get(), name)) return side_reader.ignore_failure("style");
        side.style = border_style(name);
    }
    // A failed search for "style" stops this read too.
    if (!side_reader.lenient("color", convert_color, side.color) || !side_reader.end_of_keys())
        return false;
    out = std::move(side);
    return true;
}

bool read_border(OptionReader& reader, Border& border) {
    return read_border_side(reader, "left", border.left) &&
           read_border_side(reader, "right", border.right) &&
           read_border_side(reader, "top", border.top) &&
           read_border_side(reader, "bottom", border.bottom);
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

bool read_alignment(OptionReader& reader, Alignment& alignment) {
    std::optional<std::string> horizontal, vertical;
    if (!reader.lenient("horizontal", convert_text, horizontal) ||
        !reader.lenient("vertical", convert_text, vertical))
        return false;
    // A name that is given but unknown, such as 'middle', sets the alignment to nullopt rather
    // than keeping what it held.
    if (horizontal) alignment.horizontal = horizontal_align(*horizontal);
    if (vertical) alignment.vertical = vertical_align(*vertical);
    return reader.strict("wrap_text", convert_flag, alignment.wrap_text) &&
           reader.lenient("text_rotation", convert_integer<int32_t>, alignment.text_rotation);
}

// One formatting part: a dict (anything else raises) whose keys `read_body` reads.
template <class Part, class ReadBody>
bool read_part(OptionReader& reader, const char* key, std::optional<Part>& out,
               ReadBody read_body) {
    // The part dict gets its own reader named after the key, so its end_of_keys reports unknown
    // keys against that part, for example 'font'.
    return reader.strict(
        key,
        [&](PyObject* value, Part& part) {
            if (!check_dict(value)) return false;
            OptionReader part_reader(value, key);
            return read_body(part_reader, part) && part_reader.end_of_keys();
        },
        out);
}

}  // namespace

std::optional<Style> parse_style_dict(PyObject* dict,
                                      std::initializer_list<std::string_view> also_read,
                                      const char* subject) {
    OptionReader reader(dict, subject);
    Style style;
    std::optional<std::string> code;
    // The chain stops at the first failure, so no later part is read once one fails.
    if (!read_part(reader, "font", style.font, read_font) ||
        !read_part(reader, "fill", style.fill, read_fill) ||
        !read_part(reader, "border", style.border, read_border) ||
        !read_part(reader, "alignment", style.alignment, read_alignment) ||
        !reader.strict("number_format", convert_text, code) || !reader.end_of_keys(also_read))
        return std::nullopt;
    // The code text becomes a NumberFormat only after all keys, leftovers included, have passed.
    if (code) style.number_format = xml::parse_number_format(*code);
    return style;
}

std::optional<CellStyle> parse_cell_style(PyObject* dict) {
    OptionReader reader(dict, "cell style");
    CellStyle cell;
    // This reader never calls end_of_keys; parse_style_dict does the leftover check and is told
    // that row and col were already read.
    if (!reader.required("row", convert_count, cell.row) ||
        !reader.required("col", convert_count, cell.col))
        return std::nullopt;
    std::optional<Style> style = parse_style_dict(dict, {"row", "col"});
    if (!style) return std::nullopt;
    cell.style = std::move(*style);
    return cell;
}

}  // namespace brisk::python
