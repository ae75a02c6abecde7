#pragma once
// One data-validation rule over a rectangular range, as parsed from its option dict.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brisk {

// A drop-down of fixed choices.
struct ListValidation {
    std::vector<std::string> items;
    bool show_dropdown = true;
};

// Whole numbers between two bounds, inclusive.
struct WholeNumberValidation {
    int64_t min = 0;
    int64_t max = 0;
};

// Decimal numbers between two bounds, inclusive.
struct DecimalValidation {
    double min = 0.0;
    double max = 0.0;
};

// Texts whose length lies between two bounds, inclusive.
struct TextLengthValidation {
    uint64_t min = 0;
    uint64_t max = 0;
};

using ValidationKind =
    std::variant<ListValidation, WholeNumberValidation, DecimalValidation, TextLengthValidation>;

struct DataValidationRule {
    uint64_t first_row = 0;  // 1-based sheet rows
    uint64_t last_row = 0;
    uint64_t first_col = 0;  // 0-based columns
    uint64_t last_col = 0;
    ValidationKind kind;
    std::optional<std::string> error_title;
    std::optional<std::string> error_message;
};

}  // namespace brisk
