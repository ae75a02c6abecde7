#pragma once
// One structured table of a sheet.
#include <cstdint>
#include <string>
#include <vector>

namespace brisk {

struct TableOptions {
    std::string name;
    std::string display_name;
    uint64_t start_row = 0;  // 1-based sheet row of the table's header
    uint64_t start_col = 0;  // 0-based
    uint64_t end_row = 0;    // 0: to the end of the data
    uint64_t end_col = 0;    // 0: to the last data column
    std::string style = "TableStyleMedium2";
    bool show_first_column = false;
    bool show_last_column = false;
    bool show_row_stripes = true;
    bool show_column_stripes = false;
    bool auto_filter = true;
    bool totals_row_shown = false;
    std::vector<std::string> column_names;
};

}  // namespace brisk
