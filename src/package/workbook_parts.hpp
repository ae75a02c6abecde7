#pragma once
// The seven workbook-level parts and the sheet-name rule.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/write_error.hpp"
#include "package/package_writer.hpp"
#include "xml/style_registry.hpp"

namespace brisk::package {

struct SheetMedia {
    std::vector<std::string> picture_extensions;
    bool has_drawing = false;
};

std::optional<WriteError> validate_sheet_name(const std::string& name);

void add_workbook_parts(PackageWriter& writer, const std::vector<std::string>& sheet_names,
                        const xml::StyleRegistry* style_registry,
                        const std::vector<uint64_t>& table_counts,
                        const std::vector<uint64_t>& chart_counts,
                        const std::vector<SheetMedia>& sheet_media);

}  // namespace brisk::package
