#include "xml/chart_plots.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/grid.hpp"
#include "xml/chart_fragments.hpp"
#include "xml/text.hpp"

namespace brisk::xml {

using namespace chart;

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A formula reads a sheet name bare only when it is made of letters, digits, "_" and ".",
// does not start with a digit and cannot be taken for a cell reference.
bool sheet_name_needs_quotes(std::string_view name) {
    if (name.empty() || is_digit(name.front())) return true;
    for (char c : name)
        if (!is_ascii_letter(c) && !is_digit(c) && c != '_' && c != '.') return true;
    return grid::reads_as_cell_reference(name);
}

void append_row_number(ByteBuffer& out, uint64_t zero_based_row) {
    // The one-based number of the last representable row does not fit 64 bits.
    if (zero_based_row == std::numeric_limits<uint64_t>::max()) out << "18446744073709551616";
    else format_integer(out, zero_based_row + 1);
}

// Cell references to the chart's source block.
class SourceReferences {
public:
    SourceReferences(const ChartOptions& chart, std::string_view sheet, uint64_t header_row,
                     bool quoted)
        : chart_(chart), sheet_(sheet), header_row_(header_row), quoted_(quoted) {}

    // The header cell of a column: the series name.
    void name(ByteBuffer& out, uint64_t column) const {
        sheet_prefix(out);
        append_column_letters(out, column);
        out.push_back('$');
        format_integer(out, header_row_);
    }

    // The column's cells over the block's rows.
    void range(ByteBuffer& out, uint64_t column) const {
        sheet_prefix(out);
        append_column_letters(out, column);
        out.push_back('$');
        append_row_number(out, chart_.start_row);
        out << ":$";
        append_column_letters(out, column);
        out.push_back('$');
        append_row_number(out, chart_.end_row);
    }

private:
    void sheet_prefix(ByteBuffer& out) const {
        if (quoted_) out.push_back('\'');
        put_text(out, sheet_);
        out << (quoted_ ? "'!$" : "!$");
    }

    const ChartOptions& chart_;
    std::string_view sheet_;
    uint64_t header_row_;
    bool quoted_;
};

// Series colours cycle through the six Office theme accents, lightened, plain or darkened.
void append_series_fill(ByteBuffer& out, uint64_t position) {
    constexpr std::string_view kModifiers[3] = {"<a:tint val=\"65000\"/>", "",
                                                "<a:shade val=\"65000\"/>"};
    auto accent =
        static_cast<SchemeColor>(static_cast<uint64_t>(SchemeColor::accent1) + position % 6);
    out << FillLine{accent, kModifiers[position % 3]};
}

void append_series_id(ByteBuffer& out, uint64_t position) {
    out << "<c:extLst><c:ext uri=\"{C3380CC4-5D6E-409C-BE32-E72D297353CC}\" "
           "xmlns:c16=\"http://schemas.microsoft.com/office/drawing/2014/chart\">"
           "<c16:uniqueId val=\"{";
    char digits[20];
    size_t length = format_unsigned_to(digits, position);
    for (size_t pad = length; pad < 8; ++pad) out.push_back('0');
    out.append(digits, length);
    out << "-6E8F-43DD-B1F6-30AC1D0140EF}\"/></c:ext></c:extLst>\n";
}

void append_index_and_order(ByteBuffer& out, uint64_t position) {
    out << "<c:ser>\n<c:idx val=\"";
    format_integer(out, position);
    out << "\"/>\n<c:order val=\"";
    format_integer(out, position);
    out << "\"/>\n";
}

// How an unnamed series refers to its header cell. Category series have always carried the
// placeholder "Series" as the cell's cached text; scatter series carry no cache, since
// LibreOffice titles a chart of one series with that cached text.
enum class NameCache { Placeholder, None };

// A name the caller gave is written as it stands; otherwise the series takes the text of its
// column's header cell.
void append_series_name(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs,
                        uint64_t position, uint64_t column, NameCache cache) {
    if (position < chart.series_names.size()) {
        out << "<c:tx>\n<c:v>";
        put_text(out, chart.series_names[position]);
        out << "</c:v>\n</c:tx>\n";
        return;
    }
    out << "<c:tx>\n<c:strRef>\n<c:f>";
    refs.name(out, column);
    out << "</c:f>\n";
    if (cache == NameCache::Placeholder)
        out << "<c:strCache>\n<c:ptCount val=\"1\"/>\n<c:pt idx=\"0\">\n"
               "<c:v>Series</c:v>\n</c:pt>\n</c:strCache>\n";
    out << "</c:strRef>\n</c:tx>\n";
}

// Text body of data labels: small insets, the box grows with its text.
constexpr std::string_view kLabelBody =
    "<a:bodyPr rot=\"0\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\" "
    "wrap=\"square\" lIns=\"38100\" tIns=\"19050\" rIns=\"38100\" bIns=\"19050\" "
    "anchor=\"ctr\" anchorCtr=\"1\"><a:spAutoFit/></a:bodyPr>\n";

void append_data_labels(ByteBuffer& out, bool show_values) {
    out << "<c:dLbls>\n"
        << kNoShape << "<c:txPr>\n"
        << kLabelBody << "<a:lstStyle/>\n<a:p>\n<a:pPr>\n"
        << kRunDefaults9pt << kLabelFill << kMinorFonts << kRunDefaultsEnd
        << "</a:pPr>\n<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:txPr>\n"
        << "<c:dLblPos val=\"ctr\"/>\n<c:showLegendKey val=\"0\"/>\n"
        << (show_values ? "<c:showVal val=\"1\"/>\n" : "<c:showVal val=\"0\"/>\n")
        << "<c:showCatName val=\"0\"/>\n<c:showSerName val=\"0\"/>\n"
           "<c:showPercent val=\"0\"/>\n<c:showBubbleSize val=\"0\"/>\n"
           "<c:showLeaderLines val=\"0\"/>\n"
           "<c:extLst><c:ext uri=\"{CE6537A1-D6FC-4f65-9D91-7224C49458BB}\" "
           "xmlns:c15=\"http://schemas.microsoft.com/office/drawing/2012/chart\">"
           "<c15:showLeaderLines val=\"1\"/>"
           "<c15:leaderLines><c:spPr>"
           "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">";
    append_solid_fill(out, SchemeColor::tx1, "<a:lumMod val=\"35000\"/><a:lumOff val=\"65000\"/>");
    out << "<a:round/></a:ln>"
           "<a:effectLst/></c:spPr></c15:leaderLines>"
           "</c:ext></c:extLst>\n"
           "</c:dLbls>\n";
}

// The number labels of the pie: with labels on, styled values and percentages; otherwise
// the percentages alone.
void append_pie_labels(ByteBuffer& out, bool show_values) {
    if (!show_values) {
        out << "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/>"
               "<c:showCatName val=\"0\"/><c:showSerName val=\"0\"/><c:showPercent val=\"1\"/>"
               "<c:showBubbleSize val=\"0\"/></c:dLbls>\n";
        return;
    }
    out << "<c:dLbls>\n"
        << kNoShape << "<c:txPr>\n"
        << kLabelBody << "<a:lstStyle/>\n<a:p><a:pPr>\n"
        << kRunDefaults9pt << kLabelFill << kMinorFonts << kRunDefaultsEnd << kParagraphEnd
        << "</c:txPr>\n"
        << "<c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/>"
           "<c:showSerName val=\"0\"/><c:showPercent val=\"1\"/><c:showBubbleSize val=\"0\"/>\n"
           "<c:showLeaderLines val=\"1\"/>\n</c:dLbls>\n";
}

// The run defaults of an axis title (its size, weight and colour), closing its paragraph
// properties.
void append_axis_title_defaults(ByteBuffer& out, const ChartOptions& chart) {
    out << "<a:defRPr sz=\"";
    format_integer(out, chart.axis_title_font_size.value_or(1000));
    out << (chart.axis_title_bold ? "\" b=\"1\"" : "\" b=\"0\"")
        << " i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" baseline=\"0\">\n";
    append_text_fill(out, chart.axis_title_color);
    out << kMinorFonts << kRunDefaultsEnd << "</a:pPr>\n";
}

// The text stands in the title's own rich text: readers that find none there show a
// placeholder ("Axis Title") instead. The text properties repeat the defaults without a run.
void append_axis_title(ByteBuffer& out, const ChartOptions& chart, std::string_view text,
                       bool vertical) {
    const std::string_view body = vertical ? kBodyVertical : kBodyHorizontal;
    out << "<c:title>\n<c:tx><c:rich>\n" << body << "<a:lstStyle/>\n<a:p><a:pPr>\n";
    append_axis_title_defaults(out, chart);
    out << "<a:r>\n<a:rPr lang=\"en-US\"/>\n<a:t>";
    put_text(out, text);
    out << "</a:t>\n</a:r>\n</a:p>\n</c:rich></c:tx>\n<c:overlay val=\"0\"/>\n"
        << kNoShape << "<c:txPr>\n"
        << body << "<a:lstStyle/>\n<a:p><a:pPr>\n";
    append_axis_title_defaults(out, chart);
    out << "<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:txPr>\n</c:title>\n";
}

// Shortest text that reads back as the same double, in plain positional form.
void append_bound(ByteBuffer& out, double value) {
    if (std::isnan(value)) {
        out << "NaN";
        return;
    }
    if (std::isinf(value)) {
        out << (value > 0 ? "INF" : "-INF");
        return;
    }
    // The longest fixed form of a double is below 330 characters (5e-324).
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    out.append(text, size_t(result.ptr - text));
}

void append_bound_element(ByteBuffer& out, std::string_view element,
                          const std::optional<double>& bound) {
    if (!bound) return;
    out << "<c:";
    put_trusted(out, element);
    out << " val=\"";
    append_bound(out, *bound);
    out << "\"/>\n";
}

// Scaling, deletion flag and position: the start of every value axis.
void append_value_scaling(ByteBuffer& out, const ChartOptions& chart, std::string_view position) {
    out << "<c:scaling>\n<c:orientation val=\"minMax\"/>\n";
    append_bound_element(out, "max", chart.axis_max);
    append_bound_element(out, "min", chart.axis_min);
    out << "</c:scaling>\n<c:delete val=\"0\"/>\n<c:axPos";
    put_attribute(out, "val", position);
    out << "/>\n";
}

struct AxisLayout {
    std::string_view category_position;
    std::string_view category_tick_mark;
    std::string_view value_position;
    std::string_view cross_between;
};

void append_category_axis(ByteBuffer& out, const ChartOptions& chart, const AxisLayout& layout) {
    out << "<c:catAx>\n<c:axId val=\"100000001\"/>\n"
           "<c:scaling><c:orientation val=\"minMax\"/></c:scaling>\n<c:delete val=\"0\"/>\n"
           "<c:axPos";
    put_attribute(out, "val", layout.category_position);
    out << "/>\n";
    if (chart.x_axis_title) append_axis_title(out, chart, *chart.x_axis_title, false);
    out << "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n<c:majorTickMark";
    put_attribute(out, "val", layout.category_tick_mark);
    out << "/>\n<c:minorTickMark val=\"none\"/>\n<c:tickLblPos val=\"nextTo\"/>\n"
        << "<c:spPr><a:noFill/>\n"
        << kThinLineStart << kThinLineFill << kLineEnd << "<a:effectLst/></c:spPr>\n";
    append_tick_labels(out);
    out << "<c:crossAx val=\"100000002\"/>\n<c:crosses val=\"autoZero\"/>\n<c:auto val=\"1\"/>\n"
           "<c:lblAlgn val=\"ctr\"/>\n<c:lblOffset val=\"100\"/>\n<c:noMultiLvlLbl val=\"0\"/>\n"
           "</c:catAx>\n";
}

// The value axis, followed by the plot area's own (invisible) shape.
void append_value_axis(ByteBuffer& out, const ChartOptions& chart, const AxisLayout& layout) {
    out << "<c:valAx>\n<c:axId val=\"100000002\"/>\n";
    append_value_scaling(out, chart, layout.value_position);
    append_gridlines(out);
    // A value axis that stands upright gets an upright title; the bar chart's lies flat.
    if (chart.y_axis_title)
        append_axis_title(out, chart, *chart.y_axis_title, chart.chart_type != ChartType::Bar);
    out << "<c:numFmt formatCode=\"" << (chart.percent_stacked ? "0%" : "General")
        << "\" sourceLinked=\"1\"/>\n<c:majorTickMark val=\"none\"/>\n"
           "<c:minorTickMark val=\"none\"/>\n<c:tickLblPos val=\"nextTo\"/>\n"
        << kNoShape;
    append_tick_labels(out);
    out << "<c:crossAx val=\"100000001\"/>\n<c:crosses val=\"autoZero\"/>\n<c:crossBetween";
    put_attribute(out, "val", layout.cross_between);
    out << "/>\n</c:valAx>\n" << kNoShape;
}

constexpr std::string_view kAxisIds = "<c:axId val=\"100000001\"/>\n<c:axId val=\"100000002\"/>\n";

bool any_stacking(const ChartOptions& chart) { return chart.stacked || chart.percent_stacked; }

void append_grouping(ByteBuffer& out, const ChartOptions& chart, std::string_view plain) {
    std::string_view grouping = chart.percent_stacked ? "percentStacked"
                                : chart.stacked       ? "stacked"
                                                      : plain;
    out << "<c:grouping";
    put_attribute(out, "val", grouping);
    out << "/>\n";
}

// Series of the column, bar, line and area charts: one per column of the block, the
// category column excepted.
void append_category_series(ByteBuffer& out, const ChartOptions& chart,
                            const SourceReferences& refs) {
    const bool line = chart.chart_type == ChartType::Line;
    const bool area = chart.chart_type == ChartType::Area;
    const uint64_t category = chart.category_column();
    // Columns past the grid's last cannot be referenced; stopping there also keeps a huge
    // source block from producing an endless run of series.
    const uint64_t last = std::min(chart.end_col, grid::kLastColumn);
    uint64_t position = 0;
    for (uint64_t column = chart.start_col; column <= last; ++column) {
        if (chart.category_col && column == *chart.category_col) continue;
        append_index_and_order(out, position);
        append_series_name(out, chart, refs, position, column, NameCache::Placeholder);
        out << "<c:spPr>\n";
        if (line) {
            out << "<a:ln w=\"28575\" cap=\"rnd\">\n";
            append_series_fill(out, position);
            out << kLineEnd << "<a:effectLst/>\n</c:spPr>\n"
                << "<c:marker><c:symbol val=\"none\"/></c:marker>\n";
        } else {
            append_series_fill(out, position);
            out << "<a:ln><a:noFill/></a:ln>\n<a:effectLst/>\n</c:spPr>\n";
            if (!area) out << "<c:invertIfNegative val=\"0\"/>\n";
        }
        // Stacked bars and lines label each series, and so does every bar and line chart
        // with labels on: some readers (Gnumeric) draw only the labels of a series. Area
        // charts never label a series.
        if (!area && (any_stacking(chart) || chart.show_data_labels.value_or(false)))
            append_data_labels(out, chart.show_data_labels.value_or(false));
        out << "<c:cat>\n<c:strRef>\n<c:f>";
        refs.range(out, category);
        out << "</c:f>\n</c:strRef>\n</c:cat>\n<c:val>\n<c:numRef>\n<c:f>";
        refs.range(out, column);
        out << "</c:f>\n</c:numRef>\n</c:val>\n";
        if (line) out << "<c:smooth val=\"0\"/>\n";
        append_series_id(out, position);
        out << "</c:ser>\n";
        ++position;
    }
}

void write_bar_plot(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs,
                    bool horizontal) {
    out << (horizontal ? "<c:barChart>\n<c:barDir val=\"bar\"/>\n"
                       : "<c:barChart>\n<c:barDir val=\"col\"/>\n");
    append_grouping(out, chart, "clustered");
    out << "<c:varyColors val=\"0\"/>\n";
    append_category_series(out, chart, refs);
    if (any_stacking(chart)) {
        out << "<c:gapWidth val=\"150\"/>\n<c:overlap val=\"100\"/>\n";
    } else {
        append_data_labels(out, chart.show_data_labels.value_or(false));
        out << "<c:gapWidth val=\"150\"/>\n";
    }
    out << kAxisIds << "</c:barChart>\n";
    AxisLayout layout = horizontal ? AxisLayout{"l", "none", "b", "between"}
                                   : AxisLayout{"b", "none", "l", "between"};
    append_category_axis(out, chart, layout);
    append_value_axis(out, chart, layout);
}

void write_line_plot(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs) {
    out << "<c:lineChart>\n";
    append_grouping(out, chart, "standard");
    out << "<c:varyColors val=\"0\"/>\n";
    append_category_series(out, chart, refs);
    if (!any_stacking(chart)) append_data_labels(out, chart.show_data_labels.value_or(false));
    out << "<c:smooth val=\"0\"/>\n" << kAxisIds << "</c:lineChart>\n";
    AxisLayout layout{"b", "none", "l", "between"};
    append_category_axis(out, chart, layout);
    append_value_axis(out, chart, layout);
}

void write_area_plot(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs) {
    out << "<c:areaChart>\n";
    append_grouping(out, chart, "standard");
    out << "<c:varyColors val=\"0\"/>\n";
    append_category_series(out, chart, refs);
    append_data_labels(out, chart.show_data_labels.value_or(false));
    out << kAxisIds << "</c:areaChart>\n";
    AxisLayout layout{"b", "out", "l", "midCat"};
    append_category_axis(out, chart, layout);
    append_value_axis(out, chart, layout);
}

// Slices of the pie: one per row of its value range (read either way round), counting only
// rows of the grid.
uint64_t pie_slice_count(const ChartOptions& chart) {
    const uint64_t first = std::min(chart.start_row, chart.end_row);
    const uint64_t last = std::min(std::max(chart.start_row, chart.end_row), grid::kRows - 1);
    return first > last ? 0 : last - first + 1;
}

// Varied slices take their colours from the theme, and the workbook has none (LibreOffice
// then draws no slices), so each slice carries its own fill, with a white border.
void append_slice_fills(ByteBuffer& out, uint64_t count) {
    for (uint64_t slice = 0; slice < count; ++slice) {
        out << "<c:dPt>\n<c:idx val=\"";
        format_integer(out, slice);
        out << "\"/>\n<c:bubble3D val=\"0\"/>\n<c:spPr>\n";
        append_series_fill(out, slice);
        out << "<a:ln w=\"19050\">\n"
            << FillLine{SchemeColor::bg1, {}} << "</a:ln>\n</c:spPr>\n</c:dPt>\n";
    }
}

// A pie has one series, whatever the width of the block, and no axes.
void write_pie_plot(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs) {
    const uint64_t category = chart.category_column();
    // The column after the categories; past the grid it stays past it rather than wrap to A.
    const uint64_t values = chart.start_col == category
                                ? std::min(chart.start_col, grid::kColumns) + 1
                                : chart.start_col;
    out << "<c:pieChart>\n<c:varyColors val=\"1\"/>\n";
    append_index_and_order(out, 0);
    append_slice_fills(out, pie_slice_count(chart));
    // Labels on the series too, for readers that draw only those.
    if (chart.show_data_labels.value_or(false)) append_pie_labels(out, true);
    out << "<c:cat>\n<c:strRef>\n<c:f>";
    refs.range(out, category);
    out << "</c:f>\n</c:strRef>\n</c:cat>\n<c:val>\n<c:numRef>\n<c:f>";
    refs.range(out, values);
    out << "</c:f>\n</c:numRef>\n</c:val>\n";
    append_series_id(out, 0);
    out << "</c:ser>\n";
    append_pie_labels(out, chart.show_data_labels.value_or(false));
    out << "</c:pieChart>\n";
}

void append_scatter_axis_tail(ByteBuffer& out, std::string_view crossed_axis) {
    out << "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n"
           "<c:majorTickMark val=\"none\"/>\n<c:minorTickMark val=\"none\"/>\n"
           "<c:tickLblPos val=\"nextTo\"/>\n<c:crossAx";
    put_attribute(out, "val", crossed_axis);
    out << "/>\n<c:crosses val=\"autoZero\"/>\n</c:valAx>\n";
}

// X values from the block's first column; every later column is one Y series.
void write_scatter_plot(ByteBuffer& out, const ChartOptions& chart, const SourceReferences& refs) {
    out << "<c:scatterChart>\n<c:scatterStyle val=\"lineMarker\"/>\n";
    const uint64_t last = std::min(chart.end_col, grid::kLastColumn);
    for (uint64_t column = chart.start_col; column < last;) {
        ++column;
        const uint64_t position = column - chart.start_col - 1;
        append_index_and_order(out, position);
        append_series_name(out, chart, refs, position, column, NameCache::None);
        out << "<c:spPr>\n<a:ln w=\"28575\" cap=\"rnd\">\n";
        append_series_fill(out, position);
        out << kLineEnd << "<a:effectLst/>\n</c:spPr>\n";
        // Labels on the series too, for readers that draw only those.
        if (chart.show_data_labels.value_or(false)) append_data_labels(out, true);
        out << "<c:xVal>\n<c:numRef>\n<c:f>";
        refs.range(out, chart.start_col);
        out << "</c:f>\n</c:numRef>\n</c:xVal>\n<c:yVal>\n<c:numRef>\n<c:f>";
        refs.range(out, column);
        // LibreOffice smooths a scatter line that carries no flag.
        out << "</c:f>\n</c:numRef>\n</c:yVal>\n<c:smooth val=\"0\"/>\n";
        append_series_id(out, position);
        out << "</c:ser>\n";
    }
    append_data_labels(out, chart.show_data_labels.value_or(false));
    out << kAxisIds << "</c:scatterChart>\n";

    out << "<c:valAx>\n<c:axId val=\"100000001\"/>\n";
    append_value_scaling(out, chart, "b");
    if (chart.x_axis_title) append_axis_title(out, chart, *chart.x_axis_title, false);
    append_scatter_axis_tail(out, "100000002");

    out << "<c:valAx>\n<c:axId val=\"100000002\"/>\n";
    append_value_scaling(out, chart, "l");
    out << "<c:majorGridlines/>\n";
    if (chart.y_axis_title) append_axis_title(out, chart, *chart.y_axis_title, false);
    append_scatter_axis_tail(out, "100000001");
}

}  // namespace

void write_plot(const ChartOptions& chart, std::string_view sheet_name, uint64_t header_row,
                ByteBuffer& out) {
    // Pie and scatter references always quote the sheet; the others only when a formula
    // could not read the name bare.
    const bool always_quoted =
        chart.chart_type == ChartType::Pie || chart.chart_type == ChartType::Scatter;
    SourceReferences refs(chart, sheet_name, header_row,
                          always_quoted || sheet_name_needs_quotes(sheet_name));
    switch (chart.chart_type) {
        case ChartType::Column: write_bar_plot(out, chart, refs, false); break;
        case ChartType::Bar: write_bar_plot(out, chart, refs, true); break;
        case ChartType::Line: write_line_plot(out, chart, refs); break;
        case ChartType::Area: write_area_plot(out, chart, refs); break;
        case ChartType::Pie: write_pie_plot(out, chart, refs); break;
        case ChartType::Scatter: write_scatter_plot(out, chart, refs); break;
    }
}

}  // namespace brisk::xml
