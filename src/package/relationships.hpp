/*
 * Declares the builders used when a sheet's attachments are queued. The caller supplies the first
 * workbook-wide number of each kind, so that the targets line up with the names of the queued
 * parts.
 */
#pragma once
// The text of the sheet and drawing relationship parts.
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_buffer.hpp"

namespace brisk::package {

ByteBuffer sheet_relationships(const std::vector<std::string>& hyperlink_targets,
                               uint64_t table_count, uint64_t first_table_number, bool has_drawing,
                               uint64_t drawing_number);
ByteBuffer drawing_relationships(uint64_t chart_count, uint64_t first_chart_number,
                                 const std::vector<std::string>& picture_extensions,
                                 uint64_t first_image_number);

}  // namespace brisk::package
