#pragma once
// Text blocks that the chart frame and every plot kind repeat, kept as whole constants so
// they are copied in one piece.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/byte_buffer.hpp"
#include "xml/text.hpp"

namespace brisk::xml::chart {

// Invisible shape: titles, legend, plot area, value axis, data labels.
inline constexpr std::string_view kNoShape =
    "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln><a:effectLst/></c:spPr>\n";
inline constexpr std::string_view kBodyHorizontal =
    "<a:bodyPr rot=\"0\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\" "
    "wrap=\"square\" anchor=\"ctr\" anchorCtr=\"1\"/>\n";
inline constexpr std::string_view kBodyTickLabels =
    "<a:bodyPr rot=\"-60000000\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\" "
    "wrap=\"square\" anchor=\"ctr\" anchorCtr=\"1\"/>\n";
inline constexpr std::string_view kBodyVertical =
    "<a:bodyPr rot=\"-5400000\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\" "
    "wrap=\"square\" anchor=\"ctr\" anchorCtr=\"1\"/>\n";

// The workbook has no theme part, and readers without one cannot resolve scheme colours
// (LibreOffice draws no series and no borders), so each scheme colour is written as the RGB
// value the standard Office theme gives it; Excel shows the same colours either way.
enum class SchemeColor : uint8_t { tx1, bg1, accent1, accent2, accent3, accent4, accent5, accent6 };
inline constexpr std::array<std::string_view, 8> kOfficeThemeRgb = {
    "000000", "FFFFFF", "4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47"};

// A solid fill in a scheme colour with its transforms (lumMod, lumOff, tint, shade).
// `transforms` is markup the writers spell out themselves.
inline void append_solid_fill(ByteBuffer& out, SchemeColor color, std::string_view transforms) {
    out << "<a:solidFill><a:srgbClr";
    put_attribute(out, "val", kOfficeThemeRgb[static_cast<size_t>(color)]);
    if (transforms.empty()) {
        out << "/></a:solidFill>";
        return;
    }
    out << ">" << transforms << "</a:srgbClr></a:solidFill>";
}

// A solid fill on a line of its own, streamed like the text fragments.
struct FillLine {
    SchemeColor color;
    std::string_view transforms;
};

inline ByteBuffer& operator<<(ByteBuffer& out, const FillLine& fill) {
    append_solid_fill(out, fill.color, fill.transforms);
    return out << "\n";
}

inline constexpr FillLine kTextFill{SchemeColor::tx1,
                                    "<a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/>"};
inline constexpr FillLine kLabelFill{SchemeColor::tx1,
                                     "<a:lumMod val=\"75000\"/><a:lumOff val=\"25000\"/>"};
inline constexpr FillLine kThinLineFill{SchemeColor::tx1,
                                        "<a:lumMod val=\"15000\"/><a:lumOff val=\"85000\"/>"};
inline constexpr std::string_view kMinorFonts =
    "<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/>\n";
inline constexpr std::string_view kRunDefaults9pt =
    "<a:defRPr sz=\"900\" b=\"0\" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" "
    "baseline=\"0\">\n";
inline constexpr std::string_view kThinLineStart =
    "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">\n";
inline constexpr std::string_view kLineEnd = "<a:round/></a:ln>\n";
inline constexpr std::string_view kRunDefaultsEnd = "</a:defRPr>\n";
inline constexpr std::string_view kParagraphEnd = "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n";

// Text properties of axis tick labels.
inline void append_tick_labels(ByteBuffer& out) {
    out << "<c:txPr>\n"
        << kBodyTickLabels << "<a:lstStyle/>\n<a:p><a:pPr>\n"
        << kRunDefaults9pt << kTextFill << kMinorFonts << kRunDefaultsEnd << kParagraphEnd
        << "</c:txPr>\n";
}

inline void append_gridlines(ByteBuffer& out) {
    out << "<c:majorGridlines>\n<c:spPr>\n"
        << kThinLineStart << kThinLineFill << kLineEnd
        << "<a:effectLst/>\n</c:spPr>\n</c:majorGridlines>\n";
}

// A caller's RRGGBB colour when given, else the default text colour.
inline void append_text_fill(ByteBuffer& out, const std::optional<Color>& color) {
    if (!color) {
        out << kTextFill;
        return;
    }
    // srgbClr holds RRGGBB: the alpha is left out.
    out << "<a:solidFill><a:srgbClr val=\"";
    put_rgb_digits(out, *color);
    out << "\"/></a:solidFill>\n";
}

}  // namespace brisk::xml::chart
