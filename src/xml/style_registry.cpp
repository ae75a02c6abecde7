/*
 * Gathers fonts, fills, borders and cell formats into the indexed lists a styles part is written
 * from, so that equal records share one index. with_builtins seeds fixed fonts, fills, one border
 * and eleven cell formats at positions the worksheet writers use directly. register_style then
 * turns a Style into the indices of its parts, numbers each new custom format code once, and
 * returns the index of an equal or newly appended cell format. The style_hash overloads hash a
 * record by mixing its fields through HashMix, and add_dxf keeps differential formats in a plain
 * list.
 */
#include "xml/style_registry.hpp"

#include <array>
#include <functional>
#include <optional>

#include "model/cell_formats.hpp"

namespace brisk::xml {

namespace {

// Mixes the hashes of a record's fields into one.
class HashMix {
public:
    template <class T>
    HashMix& add(const T& field) {
        // Shifting the running value into each step makes the result depend on the order of the
        // fields, not only on their values.
        value_ ^= std::hash<T>{}(field) + 0x9E3779B97F4A7C15ull + (value_ << 6) + (value_ >> 2);
        return *this;
    }
    size_t value() const { return value_; }

private:
    size_t value_ = 0;
};

// An absent side hashes to 0, and a present one mixes its style and colour.
size_t side_hash(const std::optional<BorderSide>& side) {
    if (!side) return 0;
    return HashMix().add(side->style).add(side->color).value();
}

// Positions in the built-in font and fill lists below.
constexpr uint32_t kRegularFont = 0;
constexpr uint32_t kBoldFont = 1;
constexpr uint32_t kHyperlinkFont = 2;
constexpr uint32_t kNoFill = 0;
// Fill 1 is the Gray125 pattern between them.
constexpr uint32_t kGreyFill = 2;

constexpr CellXf builtin_xf(NumberFormat::Kind format, uint32_t font_id, uint32_t fill_id) {
    // Built-in formats use border 0 and carry no alignment.
    return CellXf{std::nullopt, number_format_id(format), font_id, fill_id, 0};
}

using Kind = NumberFormat::Kind;

constexpr std::array<CellXf, 11> kBuiltinCellXfs{{
    builtin_xf(Kind::General, kRegularFont, kNoFill),
    builtin_xf(Kind::Datetime, kRegularFont, kNoFill),
    builtin_xf(Kind::General, kBoldFont, kNoFill),
    builtin_xf(Kind::General, kBoldFont, kGreyFill),
    builtin_xf(Kind::Currency, kRegularFont, kNoFill),
    builtin_xf(Kind::Percentage, kRegularFont, kNoFill),
    builtin_xf(Kind::PercentageDecimal, kRegularFont, kNoFill),
    builtin_xf(Kind::Integer, kRegularFont, kNoFill),
    builtin_xf(Kind::Decimal2, kRegularFont, kNoFill),
    builtin_xf(Kind::General, kHyperlinkFont, kNoFill),
    builtin_xf(Kind::Date, kRegularFont, kNoFill),
}};

// The worksheet writers rely on these positions without asking the registry.
static_assert(kBuiltinCellXfs[cell_format::kDefault] ==
              builtin_xf(Kind::General, kRegularFont, kNoFill));
static_assert(kBuiltinCellXfs[cell_format::kDateTime] ==
              builtin_xf(Kind::Datetime, kRegularFont, kNoFill));
static_assert(kBuiltinCellXfs[cell_format::kBoldHeader] ==
              builtin_xf(Kind::General, kBoldFont, kNoFill));
static_assert(kBuiltinCellXfs[cell_format::kHyperlink] ==
              builtin_xf(Kind::General, kHyperlinkFont, kNoFill));
static_assert(kBuiltinCellXfs[cell_format::kDate] == builtin_xf(Kind::Date, kRegularFont, kNoFill));

}  // namespace

size_t style_hash(const Font& font) {
    return HashMix()
        .add(font.size)
        .add(font.color)
        .add(font.name)
        .add(font.bold)
        .add(font.italic)
        .add(font.underline)
        .value();
}

size_t style_hash(const Fill& fill) {
    return HashMix().add(fill.pattern).add(fill.fg_color).add(fill.bg_color).value();
}

size_t style_hash(const Border& border) {
    return HashMix()
        .add(side_hash(border.left))
        .add(side_hash(border.right))
        .add(side_hash(border.top))
        .add(side_hash(border.bottom))
        .value();
}

size_t style_hash(const CellXf& xf) {
    HashMix mix;
    mix.add(xf.num_fmt_id).add(xf.font_id).add(xf.fill_id).add(xf.border_id);
    // Alignment is mixed in only when present, so formats without one hash on their ids alone.
    if (const auto& alignment = xf.alignment) {
        mix.add(alignment->horizontal)
            .add(alignment->vertical)
            .add(alignment->wrap_text)
            .add(alignment->text_rotation);
    }
    return mix.value();
}

StyleRegistry StyleRegistry::with_builtins() {
    StyleRegistry registry;
    const Font calibri{11.0, std::nullopt, std::string("Calibri"), false, false, false};
    Font bold = calibri;
    bold.bold = true;
    Font hyperlink = calibri;
    hyperlink.color = Color::parse("FF0000FF");
    hyperlink.underline = true;
    // kRegularFont, kBoldFont, kHyperlinkFont
    for (const Font& font : {calibri, bold, hyperlink}) registry.fonts.find_or_append(font);
    for (const Fill& fill : {
             Fill{FillPattern::None, std::nullopt, std::nullopt},
             Fill{FillPattern::Gray125, std::nullopt, std::nullopt},
             Fill{FillPattern::Solid, Color::parse("FFD9D9D9"), std::nullopt},  // kGreyFill
         })
        registry.fills.find_or_append(fill);
    // The one default border, at index 0, which a style without a border gets.
    registry.borders.find_or_append(Border{});
    // All different, so each keeps its position.
    for (const CellXf& xf : kBuiltinCellXfs) registry.cell_xfs.find_or_append(xf);
    return registry;
}

uint32_t StyleRegistry::register_style(const Style& style) {
    CellXf cell;
    // A missing font, fill or border falls back to index 0: the regular font, no fill, the default
    // border.
    cell.font_id = style.font ? fonts.find_or_append(*style.font) : 0;
    cell.fill_id = style.fill ? fills.find_or_append(*style.fill) : 0;
    cell.border_id = style.border ? borders.find_or_append(*style.border) : 0;

    // A named format takes its fixed id from the table; a custom code is given an id on its first
    // registration and appended to custom_num_fmts, and later registrations of the same code reuse
    // that id.
    if (style.number_format) {
        const NumberFormat& format = *style.number_format;
        if (format.kind != NumberFormat::Kind::Custom) {
            cell.num_fmt_id = number_format_id(format.kind);
        } else {
            const auto known = custom_num_fmt_ids_.find(format.code);
            if (known != custom_num_fmt_ids_.end()) {
                cell.num_fmt_id = known->second;
            } else {
                cell.num_fmt_id = next_num_fmt_id++;
                custom_num_fmts.push_back(CustomNumFmt{cell.num_fmt_id, format.code});
                // Codes are matched as exact text, so codes that differ only in case get separate
                // ids.
                custom_num_fmt_ids_.emplace(format.code, cell.num_fmt_id);
            }
        }
    }

    cell.alignment = style.alignment;
    // A style equal to a built-in in every part gets the built-in's index.
    return cell_xfs.find_or_append(cell);
}

uint32_t StyleRegistry::add_dxf(const Style& style) {
    // Differential formats are not deduplicated: each call appends and returns the new style's
    // position.
    dxfs.push_back(style);
    return static_cast<uint32_t>(dxfs.size() - 1);
}

}  // namespace brisk::xml
