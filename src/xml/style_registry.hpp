#pragma once
// The workbook's style tables: fonts, fills, borders, number formats, cell formats, dxfs.
#include <cstdint>
#include <string>
#include <vector>

#include "model/style.hpp"
#include "xml/number_format.hpp"

namespace brisk::xml {

struct CellXf {
    std::optional<Alignment> alignment;
    uint32_t num_fmt_id = 0;
    uint32_t font_id = 0;
    uint32_t fill_id = 0;
    uint32_t border_id = 0;
    bool operator==(const CellXf&) const = default;
};

struct CustomNumFmt {
    uint32_t id = 0;
    std::string code;
};

class StyleRegistry {
public:
    static StyleRegistry with_builtins();

    // The index of a cell format equal to the request. Custom codes are checked before.
    uint32_t register_style(const Style& style);
    uint32_t add_dxf(const Style& style);

    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    std::vector<CellXf> cell_xfs;
    std::vector<Style> dxfs;
    std::vector<CustomNumFmt> custom_num_fmts;
    uint32_t next_num_fmt_id = kFirstCustomNumberFormatId;
};

}  // namespace brisk::xml
