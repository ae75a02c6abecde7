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

// What the workbook-level parts need to know of one sheet.
struct SheetSummary {
    std::string name;
    uint64_t table_count = 0;
    uint64_t chart_count = 0;
    std::vector<std::string> picture_extensions;
    bool has_drawing = false;
};

std::optional<WriteError> validate_sheet_name(const std::string& name);

void add_workbook_parts(PackageWriter& writer, const std::vector<SheetSummary>& sheets,
                        const xml::StyleRegistry& style_registry);

}  // namespace brisk::package
