#pragma once
// One sheet of a workbook as the module functions hand it over: its name, its data (Arrow
// batches or typed lists) and its options.
#include <memory>
#include <string>

#include "model/sheet_options.hpp"
#include "xml/sheet_columns.hpp"

namespace brisk::package {

struct Sheet {
    std::string name;
    std::unique_ptr<xml::SheetColumns> data;
    SheetOptions options;
};

}  // namespace brisk::package
