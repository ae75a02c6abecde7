/*
 * Builds one chart document into a single buffer, appending in a fixed order: the head, an
 * optional style, then the chart element. The chart element holds the optional title, the plot
 * area (filled by write_plot), the optional legend and the blank-cell setting. The buffer ends
 * with the chart space's frame and print setup. Every step appends to the same buffer, so the call
 * order in write_chart_document is the element order of the document. kHead opens chartSpace and
 * only append_chart_space_end closes it.
 */
#include "xml/chart_writer.hpp"

#include <optional>
#include <string_view>

#include "xml/chart_fragments.hpp"
#include "xml/chart_plots.hpp"
#include "xml/text.hpp"

namespace brisk::xml {

using namespace chart;

namespace {

// The XML declaration, the opening chartSpace tag declaring the c, a, r and c16r2 prefixes that
// later fragments use, and three fixed chart-space settings; the element is left open.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:c16r2=\"http://schemas.microsoft.com/office/drawing/2015/06/chart\">"
    "<c:date1904 val=\"0\"/>\n<c:lang val=\"en-US\"/>\n<c:roundedCorners val=\"0\"/>\n";

// The chart space's own frame (white fill, thin border), its text defaults and print setup.
void append_chart_space_end(ByteBuffer& out) {
    out << "<c:spPr>\n"
        << FillLine{SchemeColor::bg1, {}} << kThinLineStart << kThinLineFill << kLineEnd
        << "<a:effectLst/>\n</c:spPr>\n"
        << "<c:txPr><a:bodyPr/><a:lstStyle/>\n"
           "<a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n"
           "</c:txPr>\n"
           "<c:printSettings>\n<c:headerFooter/>\n"
           "<c:pageMargins b=\"0.75\" l=\"0.7\" r=\"0.7\" t=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/>\n"
           "<c:pageSetup/>\n</c:printSettings>\n"
           "</c:chartSpace>";
}

// The built-in styles are numbered 1 to 48; applications that know the Office 2010 extension
// read them as 101 to 148. A number in either range is written both ways; any other names no
// style, and writing it would make the chart invalid.
void append_style(ByteBuffer& out, uint32_t style) {
    // A number above 100 is mapped down first, so 102 and 2 both give 2. Then 0, 49 to 100 and 149
    // upward fail the range check and nothing is written.
    const uint32_t classic = style > 100 ? style - 100 : style;
    if (classic < 1 || classic > 48) return;
    out << "<mc:AlternateContent "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice Requires=\"c14\" "
           "xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\">"
           "<c14:style val=\"";
    // The Choice branch carries the 101-to-148 form and the Fallback branch carries the 1-to-48
    // form, so classic 2 is written as 102 and as 2.
    format_integer(out, classic + 100);
    out << "\"/></mc:Choice><mc:Fallback><c:style val=\"";
    format_integer(out, classic);
    out << "\"/></mc:Fallback></mc:AlternateContent>\n";
}

// Opens the run defaults with the title size (1400 when unset) and the title colour, then closes
// pPr, so the caller must already have opened a:p and a:pPr.
void append_title_run_defaults(ByteBuffer& out, const ChartOptions& chart) {
    out << "<a:defRPr sz=\"";
    format_integer(out, chart.title_font_size.value_or(1400));
    out << "\" b=\"0\" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" spc=\"0\" "
           "baseline=\"0\">\n";
    append_text_fill(out, chart.title_color);
    out << kMinorFonts << kRunDefaultsEnd << "</a:pPr>\n";
}

// The title appears twice, once as rich text holding the run and once as txPr. Both call the same
// defaults, so the size and colour match.
void append_title(ByteBuffer& out, const ChartOptions& chart, std::string_view text) {
    out << "<c:title>\n<c:tx><c:rich>\n" << kBodyHorizontal << "<a:lstStyle/>\n<a:p><a:pPr>\n";
    append_title_run_defaults(out, chart);
    // Boldness sits on the run only; the run defaults stay regular.
    out << "<a:r>\n<a:rPr lang=\"en-US\"" << (chart.title_bold ? " b=\"1\"" : "") << "/>\n<a:t>";
    put_text(out, text);
    out << "</a:t>\n</a:r>\n</a:p>\n</c:rich></c:tx>\n<c:overlay val=\"0\"/>\n" << kNoShape;
    out << "<c:txPr>\n" << kBodyHorizontal << "<a:lstStyle/>\n<a:p><a:pPr>\n";
    append_title_run_defaults(out, chart);
    out << "<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:txPr>\n</c:title>\n";
}

// The legend sits on the right without overlapping the plot. Its size defaults to 900 and its
// boldness sets the run defaults directly, unlike the title.
void append_legend(ByteBuffer& out, const ChartOptions& chart) {
    out << "<c:legend>\n<c:legendPos val=\"r\"/>\n<c:overlay val=\"0\"/>\n"
        << kNoShape << "<c:txPr>\n"
        << kBodyHorizontal << "<a:lstStyle/>\n<a:p><a:pPr>\n<a:defRPr sz=\"";
    format_integer(out, chart.legend_font_size.value_or(900));
    out << (chart.legend_bold ? "\" b=\"1\"" : "\" b=\"0\"")
        << " i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" baseline=\"0\">\n"
        << kTextFill << kMinorFonts << kRunDefaultsEnd << kParagraphEnd
        << "</c:txPr>\n</c:legend>\n";
}

}  // namespace

// The reserve only sizes the buffer up front. The style, title and legend are each skipped when
// their option is unset.
ByteBuffer write_chart_document(const ChartOptions& chart, const std::string& sheet_name,
                                uint64_t header_row) {
    ByteBuffer out;
    out.reserve(8000);
    out << kHead;
    if (chart.chart_style) append_style(out, *chart.chart_style);
    out << "<c:chart>\n";
    if (chart.title) append_title(out, chart, *chart.title);
    out << "<c:autoTitleDeleted val=\"0\"/>\n<c:plotArea>\n<c:layout/>\n";
    // The plot follows the empty layout inside plotArea, before plotArea is closed.
    write_plot(chart, sheet_name, header_row, out);
    out << "</c:plotArea>\n";
    if (chart.show_legend) append_legend(out, chart);
    out << "<c:plotVisOnly val=\"1\"/>\n";
    // Gaps in an area chart would cut the filled shape, so blanks count as zero there.
    out << (chart.chart_type == ChartType::Area ? "<c:dispBlanksAs val=\"zero\"/>\n"
                                                : "<c:dispBlanksAs val=\"gap\"/>\n");
    out << "<c:showDLblsOverMax val=\"0\"/>\n</c:chart>\n";
    // Writes the chart space's frame and print setup and closes the chartSpace element that kHead
    // opened.
    append_chart_space_end(out);
    return out;
}

}  // namespace brisk::xml
