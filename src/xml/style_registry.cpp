#include "xml/style_registry.hpp"

#include <algorithm>
#include <array>

#include "model/cell_formats.hpp"

namespace brisk::xml {

namespace {

// The index of the first entry equal to `value`, appending it when there is none.
template <class T>
uint32_t find_or_append(std::vector<T>& entries, const T& value) {
    const auto found = std::find(entries.begin(), entries.end(), value);
    if (found != entries.end()) return static_cast<uint32_t>(found - entries.begin());
    entries.push_back(value);
    return static_cast<uint32_t>(entries.size() - 1);
}

// Positions in the built-in font and fill lists below.
constexpr uint32_t kRegularFont = 0;
constexpr uint32_t kBoldFont = 1;
constexpr uint32_t kHyperlinkFont = 2;
constexpr uint32_t kNoFill = 0;
constexpr uint32_t kGreyFill = 2;

constexpr CellXf builtin_xf(NumberFormat::Kind format, uint32_t font_id, uint32_t fill_id) {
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
static_assert(kBuiltinCellXfs[cell_format::kDate] ==
              builtin_xf(Kind::Date, kRegularFont, kNoFill));

}  // namespace

StyleRegistry StyleRegistry::with_builtins() {
    StyleRegistry registry;
    const Font calibri{11.0, std::nullopt, std::string("Calibri"), false, false, false};
    Font bold = calibri;
    bold.bold = true;
    Font hyperlink = calibri;
    hyperlink.color = "FF0000FF";
    hyperlink.underline = true;
    registry.fonts = {calibri, bold, hyperlink};  // kRegularFont, kBoldFont, kHyperlinkFont

    registry.fills = {
        Fill{FillPattern::None, std::nullopt, std::nullopt},
        Fill{FillPattern::Gray125, std::nullopt, std::nullopt},
        Fill{FillPattern::Solid, std::string("FFD9D9D9"), std::nullopt},  // kGreyFill
    };
    registry.borders = {Border{}};

    registry.cell_xfs.assign(kBuiltinCellXfs.begin(), kBuiltinCellXfs.end());
    return registry;
}

uint32_t StyleRegistry::register_style(const Style& style) {
    CellXf cell;
    cell.font_id = style.font ? find_or_append(fonts, *style.font) : 0;
    cell.fill_id = style.fill ? find_or_append(fills, *style.fill) : 0;
    cell.border_id = style.border ? find_or_append(borders, *style.border) : 0;

    if (style.number_format) {
        const NumberFormat& format = *style.number_format;
        if (format.kind != NumberFormat::Kind::Custom) {
            cell.num_fmt_id = number_format_id(format.kind);
        } else {
            const auto known =
                std::find_if(custom_num_fmts.begin(), custom_num_fmts.end(),
                             [&](const CustomNumFmt& entry) { return entry.code == format.code; });
            if (known != custom_num_fmts.end()) {
                cell.num_fmt_id = known->id;
            } else {
                cell.num_fmt_id = next_num_fmt_id++;
                custom_num_fmts.push_back(CustomNumFmt{cell.num_fmt_id, format.code});
            }
        }
    }

    cell.alignment = style.alignment;
    return find_or_append(cell_xfs, cell);
}

uint32_t StyleRegistry::add_dxf(const Style& style) {
    dxfs.push_back(style);
    return static_cast<uint32_t>(dxfs.size() - 1);
}

}  // namespace brisk::xml
