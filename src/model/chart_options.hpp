#pragma once
// One chart of a sheet, parsed from its option dict. The chart part and the drawing are
// written from this record alone. Rows and columns are zero-based sheet coordinates.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/color.hpp"

namespace brisk {

enum class ChartType { Column, Bar, Line, Pie, Scatter, Area };

struct ChartOptions {
    ChartType chart_type = ChartType::Column;
    // The source block, inclusive at both ends.
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;
    uint64_t end_col = 0;
    // The cells the chart frame is anchored to.
    uint64_t from_col = 0;
    uint64_t from_row = 0;
    uint64_t to_col = 0;
    uint64_t to_row = 0;
    std::optional<std::string> title;
    std::optional<uint64_t> category_col;
    bool show_legend = true;
    std::optional<std::string> x_axis_title;
    std::optional<std::string> y_axis_title;
    bool stacked = false;
    std::optional<bool> show_data_labels;
    bool percent_stacked = false;
    std::optional<uint32_t> chart_style;
    std::optional<double> axis_min;
    std::optional<double> axis_max;
    bool title_bold = false;
    std::optional<uint32_t> title_font_size;  // hundredths of a point, written unscaled
    std::optional<Color> title_color;         // charts write its RRGGBB
    bool axis_title_bold = false;
    std::optional<uint32_t> axis_title_font_size;
    std::optional<Color> axis_title_color;
    bool legend_bold = false;
    std::optional<uint32_t> legend_font_size;
    std::vector<std::string> series_names;

    // Without category_col the first column of the block labels the categories.
    uint64_t category_column() const { return category_col.value_or(start_col); }
};

}  // namespace brisk
