/*
 * Serializes a StyleRegistry into the text of the workbook's styles part. write_styles_part writes
 * the sections in the order the styleSheet element takes its children: number formats, fonts,
 * fills, borders, cell formats, the single Normal cell style, then differential formats. Each
 * section writer reads one registry table, writes a count equal to its number of entries, then one
 * element per entry in registration order, so the font, fill, border and number format ids held in
 * a CellXf are positions in these lists. The helpers in the anonymous namespace build the border,
 * colour and alignment markup that cell formats and dxfs share.
 */
#include "xml/styles_part.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "xml/text.hpp"

namespace brisk::xml {

namespace {

// A value outside the listed enumerators falls out of the switch and takes the fallback after it,
// as in the two name functions below.
std::string_view side_style_name(BorderStyle style) {
    switch (style) {
        case BorderStyle::Thin: return "thin";
        case BorderStyle::Medium: return "medium";
        case BorderStyle::Thick: return "thick";
        case BorderStyle::Double: return "double";
        case BorderStyle::Dotted: return "dotted";
        case BorderStyle::Dashed: return "dashed";
    }
    return "thin";
}

std::string_view horizontal_name(HorizontalAlign align) {
    switch (align) {
        case HorizontalAlign::Left: return "left";
        case HorizontalAlign::Center: return "center";
        case HorizontalAlign::Right: return "right";
        case HorizontalAlign::Justify: return "justify";
    }
    return "left";
}

std::string_view vertical_name(VerticalAlign align) {
    switch (align) {
        case VerticalAlign::Top: return "top";
        case VerticalAlign::Center: return "center";
        case VerticalAlign::Bottom: return "bottom";
    }
    return "top";
}

// A font size as the shortest text that reads back to the same value, in fixed notation, so
// that whole sizes carry no fractional part ("11", "10.5").
void append_font_size(ByteBuffer& out, double size) {
    char scratch[400];  // the longest fixed-notation double needs about 330 characters
    const auto [end, error] =
        std::to_chars(scratch, scratch + sizeof scratch, size, std::chars_format::fixed);
    if (error == std::errc()) out.append(scratch, size_t(end - scratch));
}

// The element name comes only from literals in this file. The colour must hold an argb value,
// written as eight upper-case hex digits, so fgColor with 0xFFFF0000 gives <fgColor
// rgb="FFFF0000"/>.
void append_color(ByteBuffer& out, std::string_view element, const Color& color) {
    out << "<";
    put_trusted(out, element);
    put_rgb_attribute(out, color);
    out << "/>";
}

// The format code goes through put_attribute, which escapes markup, so the code 0.00"x" is written
// as 0.00&quot;x&quot;.
void append_num_fmt(ByteBuffer& out, uint32_t id, std::string_view code) {
    out << "  <numFmt numFmtId=\"";
    format_integer(out, id);
    out << "\"";
    put_attribute(out, "formatCode", code);
    out << "/>\n";
}

// The pairs point at the optional sides so one loop writes them in the order the border element
// expects: left, right, top, bottom. An absent side still gets an empty element such as <left/>. A
// present side becomes <left style="thin"> with an optional colour child inside it.
void append_border_sides(ByteBuffer& out, const Border& border) {
    const std::pair<std::string_view, const std::optional<BorderSide>*> sides[] = {
        {"left", &border.left},
        {"right", &border.right},
        {"top", &border.top},
        {"bottom", &border.bottom},
    };
    for (const auto& [name, side] : sides) {
        out << "<";
        put_trusted(out, name);
        if (!*side) {
            out << "/>";
            continue;
        }
        out << " style=\"";
        put_trusted(out, side_style_name((*side)->style));
        out << "\">";
        if ((*side)->color) append_color(out, "color", *(*side)->color);
        out << "</";
        put_trusted(out, name);
        out << ">";
    }
}

// Only the directions that are set are written, horizontal first.
void append_alignment_directions(ByteBuffer& out, const Alignment& alignment) {
    if (alignment.horizontal) {
        put_attribute(out, "horizontal", horizontal_name(*alignment.horizontal));
    }
    if (alignment.vertical) put_attribute(out, "vertical", vertical_name(*alignment.vertical));
}

// The count adds the built-in entries that have a listed code to the custom ones. For example, 3
// listed built-ins and 2 custom codes give count="5". Built-ins come first, then custom codes in
// the order they were registered.
void write_num_fmts(ByteBuffer& out, const StyleRegistry& registry) {
    const auto listed = [](const NumberFormatEntry& entry) { return !entry.listed_code.empty(); };
    const auto listed_count = std::count_if(kNumberFormats.begin(), kNumberFormats.end(), listed);
    out << "<numFmts count=\"";
    format_integer(out, uint64_t(listed_count) + uint64_t(registry.custom_num_fmts.size()));
    out << "\">\n";
    for (const NumberFormatEntry& entry : kNumberFormats) {
        if (listed(entry)) append_num_fmt(out, entry.id, entry.listed_code);
    }
    for (const CustomNumFmt& custom : registry.custom_num_fmts) {
        append_num_fmt(out, custom.id, custom.code);
    }
    out << "</numFmts>\n";
}

// The children go in the order b, i, u, sz, color, name, and each absent optional is left out. A
// font with none of them set is written as an empty <font></font>. A size of 11.0 is written as
// "11".
void write_fonts(ByteBuffer& out, const StyleRegistry& registry) {
    out << "<fonts count=\"";
    format_integer(out, uint64_t(registry.fonts.size()));
    out << "\">\n";
    for (const Font& font : registry.fonts) {
        out << "  <font>";
        if (font.bold) out << "<b/>";
        if (font.italic) out << "<i/>";
        if (font.underline) out << "<u/>";
        if (font.size) {
            out << "<sz val=\"";
            append_font_size(out, *font.size);
            out << "\"/>";
        }
        if (font.color) append_color(out, "color", *font.color);
        if (font.name) {
            out << "<name";
            put_attribute(out, "val", *font.name);
            out << "/>";
        }
        out << "</font>\n";
    }
    out << "</fonts>\n";
}

// None and Gray125 patterns carry no colours. Solid writes fgColor before bgColor, each only when
// set.
void write_fills(ByteBuffer& out, const StyleRegistry& registry) {
    out << "<fills count=\"";
    format_integer(out, uint64_t(registry.fills.size()));
    out << "\">\n";
    for (const Fill& fill : registry.fills) {
        out << "  <fill>";
        switch (fill.pattern) {
            case FillPattern::None: out << "<patternFill patternType=\"none\"/>"; break;
            case FillPattern::Gray125: out << "<patternFill patternType=\"gray125\"/>"; break;
            case FillPattern::Solid:
                out << "<patternFill patternType=\"solid\">";
                if (fill.fg_color) append_color(out, "fgColor", *fill.fg_color);
                if (fill.bg_color) append_color(out, "bgColor", *fill.bg_color);
                out << "</patternFill>";
                break;
        }
        out << "</fill>\n";
    }
    out << "</fills>\n";
}

void write_borders(ByteBuffer& out, const StyleRegistry& registry) {
    out << "<borders count=\"";
    format_integer(out, uint64_t(registry.borders.size()));
    out << "\">\n";
    for (const Border& border : registry.borders) {
        out << "  <border>";
        append_border_sides(out, border);
        // After the four sides, every border ends with an empty diagonal element.
        out << "<diagonal/></border>\n";
    }
    out << "</borders>\n";
}

// The single all-zero cellStyleXfs entry is the one the Normal cell style refers to by xfId 0.
void write_cell_xfs(ByteBuffer& out, const StyleRegistry& registry) {
    out << "<cellStyleXfs count=\"1\">\n"
           "  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n"
           "</cellStyleXfs>\n"
           "<cellXfs count=\"";
    format_integer(out, uint64_t(registry.cell_xfs.size()));
    out << "\">\n";
    for (const CellXf& xf : registry.cell_xfs) {
        out << "  <xf numFmtId=\"";
        format_integer(out, xf.num_fmt_id);
        out << "\" fontId=\"";
        format_integer(out, xf.font_id);
        out << "\" fillId=\"";
        format_integer(out, xf.fill_id);
        out << "\" borderId=\"";
        format_integer(out, xf.border_id);
        out << "\"";
        // The apply flags follow non-zero ids only, so a format that uses entry 0 of a table
        // carries no flag for it.
        if (xf.font_id != 0) out << " applyFont=\"1\"";
        if (xf.fill_id != 0) out << " applyFill=\"1\"";
        if (xf.num_fmt_id != 0) out << " applyNumberFormat=\"1\"";
        // Without alignment the xf closes itself. With it, the xf gains an alignment child. For
        // example, font 2 with wrapped text gives applyFont="1" applyAlignment="1"><alignment
        // wrapText="1"/></xf>.
        if (!xf.alignment) {
            out << "/>\n";
            continue;
        }
        const Alignment& alignment = *xf.alignment;
        out << " applyAlignment=\"1\"><alignment";
        append_alignment_directions(out, alignment);
        if (alignment.wrap_text) out << " wrapText=\"1\"";
        if (alignment.text_rotation) {
            out << " textRotation=\"";
            format_integer(out, *alignment.text_rotation);
            out << "\"";
        }
        out << "/></xf>\n";
    }
    out << "</cellXfs>\n";
}

// Each Style becomes one dxf holding only the parts it sets, in the order font, numFmt, fill,
// alignment, border. A dxf's position in this list is its index.
void write_dxfs(ByteBuffer& out, const StyleRegistry& registry) {
    out << "<dxfs count=\"";
    format_integer(out, uint64_t(registry.dxfs.size()));
    out << "\">\n";
    for (const Style& dxf : registry.dxfs) {
        out << "  <dxf>";
        if (dxf.font) {
            // A differential font changes emphasis and colour only, never size or family.
            out << "<font>";
            if (dxf.font->bold) out << "<b/>";
            if (dxf.font->italic) out << "<i/>";
            if (dxf.font->underline) out << "<u/>";
            if (dxf.font->color) append_color(out, "color", *dxf.font->color);
            out << "</font>";
        }
        if (dxf.number_format) {
            // Only the id, from number_format_id of the kind, is written, with an empty
            // formatCode.
            out << "<numFmt numFmtId=\"";
            format_integer(out, number_format_id(dxf.number_format->kind));
            out << "\" formatCode=\"\"/>";
        }
        if (dxf.fill) {
            // Conditional fills show only when solid, whatever pattern was asked for.
            out << "<fill><patternFill patternType=\"solid\">";
            // With only a foreground colour, an opaque white bgColor follows it. With both
            // colours, the given background is written once below.
            if (dxf.fill->fg_color) {
                append_color(out, "fgColor", *dxf.fill->fg_color);
                if (!dxf.fill->bg_color) out << "<bgColor rgb=\"FFFFFFFF\"/>";
            }
            if (dxf.fill->bg_color) append_color(out, "bgColor", *dxf.fill->bg_color);
            out << "</patternFill></fill>";
        }
        if (dxf.alignment) {
            out << "<alignment";
            append_alignment_directions(out, *dxf.alignment);
            out << "/>";
        }
        if (dxf.border) {
            out << "<border>";
            append_border_sides(out, *dxf.border);
            out << "</border>";
        }
        out << "</dxf>\n";
    }
    out << "</dxfs>\n";
}

}  // namespace

// The reservation is an estimate that grows with the number of fonts and custom number formats.
ByteBuffer write_styles_part(const StyleRegistry& registry) {
    ByteBuffer out;
    out.reserve(2000 + 200 * registry.fonts.size() + 100 * registry.custom_num_fmts.size());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n";
    write_num_fmts(out, registry);
    write_fonts(out, registry);
    write_fills(out, registry);
    write_borders(out, registry);
    write_cell_xfs(out, registry);
    // One cell style, Normal, tied to the single cellStyleXfs entry written before it.
    out << "<cellStyles count=\"1\">\n"
           "  <cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>\n"
           "</cellStyles>\n";
    write_dxfs(out, registry);
    out << "</styleSheet>";
    return out;
}

}  // namespace brisk::xml
