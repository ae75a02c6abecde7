#pragma once
// The sheet names of one workbook, compared the way spreadsheet applications compare them:
// ignoring letter case. Two names equal but for case make a workbook they refuse.
#include <string>
#include <string_view>
#include <unordered_set>

namespace brisk::package {

class SheetNameSet {
public:
    // False when an equal name (ignoring case) is already in the set.
    bool insert(std::string_view name);

private:
    std::unordered_set<std::string> folded_;
};

}  // namespace brisk::package
