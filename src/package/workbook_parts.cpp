/*
 * Builds the XML parts that surround a workbook's worksheets and queues them on a PackageWriter,
 * and separately checks sheet names before anything is built. Each builder fills one ByteBuffer
 * from literal markup plus entries derived from the SheetSummary list. The numbering written here
 * must match the part names the sheets are stored under: worksheets 1 to n, tables and charts 1 to
 * their workbook totals, and drawings 1 to the number of sheets that have one. add_workbook_parts
 * calls every builder, and validate_sheet_name is meant to run before it.
 */
#include "package/workbook_parts.hpp"

#include <algorithm>
#include <string_view>

#include "model/relationship_ids.hpp"
#include "xml/styles_part.hpp"
#include "xml/text.hpp"
#include "xml/utf8.hpp"

namespace brisk::package {

namespace {

// Every part built here starts with this declaration, so each one is read as UTF-8.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The match is exact, so only the lower-case spellings listed get a picture type; any other
// extension, including "PNG", is declared as generic binary.
std::string_view picture_content_type(std::string_view extension) {
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "tif" || extension == "tiff") return "image/tiff";
    return "application/octet-stream";
}

// Sums whichever member the pointer names, so one helper serves tables and charts; for example,
// sheets with 2 and 3 tables give 5.
uint64_t total(const std::vector<SheetSummary>& sheets, uint64_t SheetSummary::* count) {
    uint64_t sum = 0;
    for (const SheetSummary& sheet : sheets) sum += sheet.*count;
    return sum;
}

// "<Override .../>" for parts numbered 1 to `count`; every content type used here shares the
// office-document prefix.
void append_numbered_overrides(ByteBuffer& out, std::string_view part_prefix, uint64_t count,
                               std::string_view type_suffix) {
    // Numbering starts at 1 and a count of 0 writes nothing; for example, the prefix
    // "/xl/tables/table" with count 2 gives table1.xml and table2.xml.
    for (uint64_t number = 1; number <= count; ++number) {
        out << "<Override PartName=\"";
        xml::put_trusted(out, part_prefix);
        xml::format_integer(out, number);
        out << ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.";
        xml::put_trusted(out, type_suffix);
        out << "\"/>";
    }
}

ByteBuffer content_types(const std::vector<SheetSummary>& sheets) {
    const size_t sheet_count = sheets.size();
    // Each extension once, compared byte for byte, in order of first appearance.
    std::vector<std::string_view> extensions;
    for (const SheetSummary& sheet : sheets) {
        for (const std::string& extension : sheet.picture_extensions) {
            // A linear search is enough because a workbook holds few distinct extensions; it keeps
            // the first-seen order, so the output does not depend on hashing.
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
                extensions.push_back(extension);
            }
        }
    }
    const uint64_t tables = total(sheets, &SheetSummary::table_count);
    const uint64_t charts = total(sheets, &SheetSummary::chart_count);

    ByteBuffer out;
    // An estimate of fixed text plus an allowance per entry; for example, 2 sheets, 3 tables, 1
    // chart and 1 extension reserve 1000 + 300 + 500 = 1800 bytes.
    out.reserve(1000 + 150 * sheet_count + 100 * (tables + charts + extensions.size()));
    // The two Defaults give every .rels and .xml part a type, and the Overrides below narrow
    // specific parts.
    out << kXmlDeclaration
        << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // Unlike the part prefixes, which are literals, the extension comes from the input and goes
    // through put_attribute.
    for (std::string_view extension : extensions) {
        out << "<Default";
        xml::put_attribute(out, "Extension", extension);
        xml::put_attribute(out, "ContentType", picture_content_type(extension));
        out << "/>";
    }
    out << "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/"
           "vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
    // Worksheet i is declared as sheet{i}.xml, the same target workbook_relationships gives it.
    append_numbered_overrides(out, "/xl/worksheets/sheet", sheet_count,
                              "spreadsheetml.worksheet+xml");
    // Tables and charts are declared 1 to their workbook total, so their parts must be numbered on
    // across sheets, not restarting for each sheet.
    append_numbered_overrides(out, "/xl/tables/table", tables, "spreadsheetml.table+xml");
    append_numbered_overrides(out, "/xl/charts/chart", charts, "drawingml.chart+xml");
    // Drawings are numbered over the sheets that have one.
    uint64_t drawings = 0;
    // Each bool adds 0 or 1, so 3 sheets of which 2 have a drawing declare drawing1 and drawing2.
    for (const SheetSummary& sheet : sheets) drawings += sheet.has_drawing;
    append_numbered_overrides(out, "/xl/drawings/drawing", drawings, "drawing+xml");
    out << "</Types>";
    return out;
}

// The three root relationships have fixed ids because the package always holds exactly these three
// targets.
ByteBuffer package_relationships() {
    ByteBuffer out;
    out << kXmlDeclaration
        << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
           "</Relationships>";
    return out;
}

// Constant stamps keep two workbooks from the same input byte-identical.
ByteBuffer core_properties() {
    ByteBuffer out;
    out << kXmlDeclaration
        << "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator>brisk</dc:creator><cp:lastModifiedBy>brisk</cp:lastModifiedBy>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-01T00:00:00Z</dcterms:created>"
           "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2020-01-01T00:00:00Z</dcterms:modified>"
           "</cp:coreProperties>";
    return out;
}

// The sheet count is written twice, once as the Worksheets heading count and once as the
// TitlesOfParts vector size, and both must equal the number of lpstr entries in the loop below.
ByteBuffer extended_properties(const std::vector<SheetSummary>& sheets) {
    ByteBuffer out;
    out << kXmlDeclaration
        << "<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
           "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
           "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>";
    xml::format_integer(out, uint64_t(sheets.size()));
    out << "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"";
    xml::format_integer(out, uint64_t(sheets.size()));
    out << "\" baseType=\"lpstr\">";
    for (const SheetSummary& sheet : sheets) {
        out << "<vt:lpstr>";
        // Each name is written in vector order, the same order the workbook part lists its sheets.
        xml::put_text(out, sheet.name);
        out << "</vt:lpstr>";
    }
    out << "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate>"
           "<SharedDoc>false</SharedDoc><AppVersion>16.0300</AppVersion></Properties>";
    return out;
}

// Lists the sheets in vector order, which becomes the tab order; sheet i gets sheetId i and the
// relationship id of the prefix plus i.
ByteBuffer workbook(const std::vector<SheetSummary>& sheets) {
    ByteBuffer out;
    // An estimate of the fixed markup plus about 80 bytes per sheet entry.
    out.reserve(500 + 80 * sheets.size());
    out << kXmlDeclaration
        << "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"22621\"/>"
           "<workbookPr defaultThemeVersion=\"166925\"/><bookViews><workbookView xWindow=\"0\" "
           "yWindow=\"0\" windowWidth=\"28800\" windowHeight=\"12600\"/></bookViews><sheets>";
    for (uint64_t i = 1; i <= sheets.size(); ++i) {
        out << "<sheet";
        xml::put_attribute(out, "name", sheets[i - 1].name);
        out << " sheetId=\"";
        xml::format_integer(out, i);
        // The id must equal the one workbook_relationships writes for worksheet i, or the sheet
        // would point at no part.
        out << "\" r:id=\"" << relationship_id::kWorksheetPrefix;
        xml::format_integer(out, i);
        out << "\"/>";
    }
    out << "</sheets><calcPr calcId=\"191029\"/></workbook>";
    return out;
}

ByteBuffer workbook_relationships(size_t sheet_count) {
    ByteBuffer out;
    out.reserve(300 + 150 * sheet_count);
    // The styles relationship takes its id from relationship_id::styles with the sheet count,
    // while worksheets take the prefix plus 1 to n; the ids within one relationships part must
    // stay distinct.
    out << kXmlDeclaration
        << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\""
        << relationship_id::styles(sheet_count)
        << "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "styles\" Target=\"styles.xml\"/>";
    for (uint64_t i = 1; i <= sheet_count; ++i) {
        out << "<Relationship Id=\"" << relationship_id::kWorksheetPrefix;
        xml::format_integer(out, i);
        out << "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "worksheet\" Target=\"worksheets/sheet";
        xml::format_integer(out, i);
        out << ".xml\"/>";
    }
    out << "</Relationships>";
    return out;
}

}  // namespace

// Returns nothing when the name passes. The length check comes first, so a name that is both too
// long and full of invalid characters reports its length, and an empty name passes the length
// check and is caught by the next one.
std::optional<WriteError> validate_sheet_name(const std::string& name) {
    // Counted in UTF-16 code units, as the applications count: a character beyond the Basic
    // Multilingual Plane takes two.
    if (xml::utf16_length(name) > 31) {
        return WriteError::validation("Sheet name '" + name + "' exceeds 31 chars");
    }
    // Spreadsheet applications refuse a workbook with an unnamed sheet.
    if (name.empty()) return WriteError::validation("Sheet name must not be empty");
    // A name containing any of these characters (brackets, apostrophe, colon, asterisk, question
    // mark or either slash) is refused.
    if (name.find_first_of("[]':*?/\\") != std::string::npos) {
        return WriteError::validation("Sheet name '" + name + "' contains invalid chars");
    }
    // Spreadsheet applications keep this name for a sheet of their own.
    if (name.size() == 7 && std::equal(name.begin(), name.end(), "history",
                                       [](char a, char b) { return (a | 0x20) == b; })) {
        // Reached for any ASCII casing of the reserved word, since OR-ing with 0x20 lower-cases
        // each letter: "HISTORY" and "History" both fail here.
        return WriteError::validation("Sheet name '" + name + "' is reserved");
    }
    return std::nullopt;
}

// The registry must already hold every style the worksheets use, because styles.xml is written
// from it here and not rebuilt later.
void add_workbook_parts(PackageWriter& writer, const std::vector<SheetSummary>& sheets,
                        const xml::StyleRegistry& style_registry) {
    // These parts depend on little but the sheets' names and styles, so the next workbook
    // often has the very same ones.
    constexpr bool recurring = true;
    // Entry names are archive paths without a leading slash, while the content-type overrides name
    // the same parts with one.
    writer.queue_entry("[Content_Types].xml", content_types(sheets), recurring);
    writer.queue_entry("_rels/.rels", package_relationships(), recurring);
    writer.queue_entry("docProps/core.xml", core_properties(), recurring);
    writer.queue_entry("docProps/app.xml", extended_properties(sheets), recurring);
    writer.queue_entry("xl/workbook.xml", workbook(sheets), recurring);
    writer.queue_entry("xl/_rels/workbook.xml.rels", workbook_relationships(sheets.size()),
                       recurring);
    writer.queue_entry("xl/styles.xml", xml::write_styles_part(style_registry), recurring);
}

}  // namespace brisk::package
