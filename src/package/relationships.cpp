/*
 * Writes the XML of a sheet's relationship part and a drawing's relationship part into a byte
 * buffer. Each part is the fixed head, one Relationship element per hyperlink, table, drawing,
 * chart or picture, then the closing tag. Ids count positions within each kind from 1. Targets use
 * the workbook-wide part numbers, so that a target names the same file that part_names builds for
 * that number.
 */
#include "package/relationships.hpp"

#include <string_view>

#include "model/relationship_ids.hpp"
#include "xml/text.hpp"

namespace brisk::package {

namespace {

constexpr std::string_view relationships_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
constexpr std::string_view relationships_tail = "</Relationships>";
// Starts by closing the quote of the Id attribute, so it must come straight after the id text.
constexpr std::string_view type_prefix =
    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// `<Relationship Id="{id_prefix}{position}" Type=".../{kind}" Target="{target}{number}`: the
// numbered relationships of tables, charts and pictures, up to where their targets differ.
void open_numbered_relationship(ByteBuffer& out, std::string_view id_prefix, uint64_t position,
                                std::string_view kind, std::string_view target, uint64_t number) {
    // The Target attribute and the element are left open because the text after the number differs
    // by kind.
    out << "<Relationship Id=\"" << id_prefix;
    xml::format_integer(out, position);
    out << type_prefix << kind << "\" Target=\"" << target;
    xml::format_integer(out, number);
}

}  // namespace

ByteBuffer sheet_relationships(const std::vector<std::string>& hyperlink_targets,
                               uint64_t table_count, uint64_t first_table_number, bool has_drawing,
                               uint64_t drawing_number) {
    ByteBuffer out;
    out << relationships_head;
    uint64_t position = 1;
    // Hyperlink targets are arbitrary text and go through put_attribute; the numbered targets are
    // spliced in directly.
    for (const std::string& target : hyperlink_targets) {
        out << "<Relationship Id=\"" << relationship_id::kHyperlinkPrefix;
        xml::format_integer(out, position++);
        out << type_prefix << "hyperlink\"";
        xml::put_attribute(out, "Target", target);
        out << " TargetMode=\"External\"/>\n";
    }
    // Two tables with first_table_number 5 get ids numbered 1 and 2, targeting
    // ../tables/table5.xml and ../tables/table6.xml.
    for (uint64_t j = 1; j <= table_count; ++j) {
        open_numbered_relationship(out, relationship_id::kTablePrefix, j, "table",
                                   "../tables/table", first_table_number + j - 1);
        out << ".xml\"/>\n";
    }
    // A sheet has at most one drawing, so it takes a fixed id rather than a numbered one.
    if (has_drawing) {
        out << "<Relationship Id=\"" << relationship_id::kDrawing << type_prefix
            << "drawing\" Target=\"../drawings/drawing";
        xml::format_integer(out, drawing_number);
        out << ".xml\"/>\n";
    }
    out << relationships_tail;
    return out;
}

ByteBuffer drawing_relationships(uint64_t chart_count, uint64_t first_chart_number,
                                 const std::vector<std::string>& picture_extensions,
                                 uint64_t first_image_number) {
    ByteBuffer out;
    out << relationships_head;
    for (uint64_t i = 1; i <= chart_count; ++i) {
        open_numbered_relationship(out, relationship_id::kChartPrefix, i, "chart",
                                   "../charts/chart", first_chart_number + i - 1);
        out << ".xml\"/>\n";
    }
    uint64_t position = 1;
    // The third extension with first_image_number 4 targets ../media/image6, then the dot and the
    // extension written as text.
    for (const std::string& extension : picture_extensions) {
        open_numbered_relationship(out, relationship_id::kImagePrefix, position, "image",
                                   "../media/image", first_image_number + position - 1);
        out << ".";
        xml::put_text(out, extension);
        out << "\"/>\n";
        ++position;
    }
    out << relationships_tail;
    return out;
}

}  // namespace brisk::package
