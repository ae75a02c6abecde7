#pragma once
// Names of the sheet-level parts, numbered over the workbook.
#include <cstdint>
#include <string>

namespace brisk::package {

std::string worksheet_part_name(uint64_t sheet);
std::string sheet_relationships_part_name(uint64_t sheet);
std::string table_part_name(uint64_t table);
std::string drawing_part_name(uint64_t drawing);
std::string drawing_relationships_part_name(uint64_t drawing);
std::string chart_part_name(uint64_t chart);
std::string media_part_name(uint64_t image, const std::string& extension);

}  // namespace brisk::package
