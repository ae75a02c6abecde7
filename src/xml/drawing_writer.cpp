/*
 * Builds the XML of a sheet's drawing part in one ByteBuffer. write_drawing reserves room by
 * object count, writes the wsDr header, then one twoCellAnchor per chart followed by one per
 * picture, and closes the root. Each anchor starts with from and to cell markers taken from the
 * object's from_col, from_row, to_col and to_row. A chart then gets a graphic frame that refers to
 * a chart relationship, and a picture gets a stretched picture that refers to an image
 * relationship. The object id runs on across both kinds, while the name and relationship numbers
 * restart at 1 for each kind.
 */
#include "xml/drawing_writer.hpp"

#include <cstdint>
#include <string_view>

#include "model/relationship_ids.hpp"
#include "xml/text.hpp"

namespace brisk::xml {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n";
constexpr std::string_view kTail = "</xdr:wsDr>";

ByteBuffer start_drawing(size_t object_count) {
    ByteBuffer out;
    // An estimate of 2000 bytes for header and tail plus 1000 per anchor; two charts and one
    // picture reserve 5000 bytes.
    out.reserve(2000 + 1000 * object_count);
    out << kHead;
    return out;
}

// Offsets are zero: objects start and end exactly on cell corners.
void append_marker(ByteBuffer& out, uint64_t col, uint64_t row) {
    out << "<xdr:col>";
    format_integer(out, col);
    out << "</xdr:col>\n<xdr:colOff>0</xdr:colOff>\n<xdr:row>";
    format_integer(out, row);
    out << "</xdr:row>\n<xdr:rowOff>0</xdr:rowOff>\n";
}

// Serves both ChartOptions and ImageOptions, so it needs only the four corner fields on the given
// type.
template <class Anchored>
void append_anchor_head(ByteBuffer& out, const Anchored& object) {
    out << "<xdr:twoCellAnchor>\n<xdr:from>\n";
    append_marker(out, object.from_col, object.from_row);
    out << "</xdr:from>\n<xdr:to>\n";
    append_marker(out, object.to_col, object.to_row);
    out << "</xdr:to>\n";
}

// The frame's offset and extent are placeholders; the anchor alone fixes position and size.
void append_chart_anchor(ByteBuffer& out, const ChartOptions& chart, uint32_t id, uint64_t number) {
    append_anchor_head(out, chart);
    // The id is the running object id from write_drawing; the name uses the chart's 1-based
    // number.
    out << "<xdr:graphicFrame macro=\"\">\n<xdr:nvGraphicFramePr>\n<xdr:cNvPr id=\"";
    format_integer(out, id);
    out << "\" name=\"Chart ";
    format_integer(out, number);
    out << "\"/>\n<xdr:cNvGraphicFramePr/>\n</xdr:nvGraphicFramePr>\n"
           "<xdr:xfrm>\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"0\" cy=\"0\"/>\n</xdr:xfrm>\n"
           "<a:graphic>\n"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">\n"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "r:id=\""
        << relationship_id::kChartPrefix;
    // The frame points at its chart through kChartPrefix followed by the same number, so the n-th
    // chart uses the n-th chart relationship id.
    format_integer(out, number);
    out << "\"/>\n</a:graphicData>\n</a:graphic>\n</xdr:graphicFrame>\n<xdr:clientData/>\n"
           "</xdr:twoCellAnchor>\n";
}

// The picture is stretched over the anchored cells.
void append_picture_anchor(ByteBuffer& out, const ImageOptions& image, uint32_t id,
                           uint64_t number) {
    append_anchor_head(out, image);
    out << "<xdr:pic>\n<xdr:nvPicPr>\n<xdr:cNvPr id=\"";
    format_integer(out, id);
    out << "\" name=\"Image ";
    format_integer(out, number);
    out << "\"/>\n<xdr:cNvPicPr>\n<a:picLocks noChangeAspect=\"1\"/>\n</xdr:cNvPicPr>\n"
           "</xdr:nvPicPr>\n<xdr:blipFill>\n"
           "<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships\" r:embed=\""
        << relationship_id::kImagePrefix;
    // As with charts, the picture's relationship id is kImagePrefix followed by its own 1-based
    // number, independent of the chart count.
    format_integer(out, number);
    out << "\"/>\n<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</xdr:blipFill>\n"
           "<xdr:spPr>\n<a:xfrm>\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"0\" cy=\"0\"/>\n"
           "</a:xfrm>\n<a:prstGeom prst=\"rect\">\n<a:avLst/>\n</a:prstGeom>\n</xdr:spPr>\n"
           "</xdr:pic>\n<xdr:clientData/>\n</xdr:twoCellAnchor>\n";
}

}  // namespace

ByteBuffer write_drawing(const std::vector<ChartOptions>& charts,
                         const std::vector<ImageOptions>& images, uint32_t first_object_id) {
    ByteBuffer out = start_drawing(charts.size() + images.size());
    uint32_t id = first_object_id;
    // With first_object_id 2, two charts and one picture, the charts get ids 2 and 3 with numbers
    // 1 and 2, and the picture gets id 4 with number 1.
    for (uint64_t n = 1; n <= charts.size(); ++n) append_chart_anchor(out, charts[n - 1], id++, n);
    for (uint64_t m = 1; m <= images.size(); ++m)
        append_picture_anchor(out, images[m - 1], id++, m);
    out << kTail;
    return out;
}

}  // namespace brisk::xml
