/*
 * Builds the archive path of each numbered sheet-level part by joining a fixed folder and stem,
 * the plain decimal number and an extension. Callers pass the same workbook-wide numbers that the
 * relationship parts put into their targets.
 */
#include "package/part_names.hpp"

#include <string_view>

namespace brisk::package {

namespace {

std::string numbered(std::string_view prefix, uint64_t number, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

}  // namespace

std::string worksheet_part_name(uint64_t sheet) {
    return numbered("xl/worksheets/sheet", sheet, ".xml");
}

std::string sheet_relationships_part_name(uint64_t sheet) {
    return numbered("xl/worksheets/_rels/sheet", sheet, ".xml.rels");
}

std::string table_part_name(uint64_t table) { return numbered("xl/tables/table", table, ".xml"); }

std::string drawing_part_name(uint64_t drawing) {
    return numbered("xl/drawings/drawing", drawing, ".xml");
}

std::string drawing_relationships_part_name(uint64_t drawing) {
    return numbered("xl/drawings/_rels/drawing", drawing, ".xml.rels");
}

std::string chart_part_name(uint64_t chart) { return numbered("xl/charts/chart", chart, ".xml"); }

std::string media_part_name(uint64_t image, const std::string& extension) {
    // The extension follows the dot as given: image 3 with "png" gives xl/media/image3.png.
    return numbered("xl/media/image", image, ".") + extension;
}

}  // namespace brisk::package
