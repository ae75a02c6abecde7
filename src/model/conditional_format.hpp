#pragma once
// One conditional-formatting rule over a rectangular range, as parsed from its option dict.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/color.hpp"
#include "model/style.hpp"

namespace brisk {

enum class ConditionalOperator {
    Equal,
    Between,
    LessThan,
    NotEqual,
    LessThanOrEqual,
    GreaterThanOrEqual,
    GreaterThan
};

// Compares the cell's value with a formula.
struct CellValueCondition {
    ConditionalOperator op = ConditionalOperator::GreaterThan;
    std::string formula;
};

// Two or three colours from the range's minimum to its maximum.
struct ColorScaleCondition {
    Color min_color;
    std::optional<Color> mid_color;
    Color max_color;
};

struct DataBarCondition {
    Color color;
    bool show_value = true;
};

// The top (or bottom) `rank` values of the range.
struct Top10Condition {
    uint32_t rank = 0;
    bool bottom = false;
};

using ConditionalKind =
    std::variant<CellValueCondition, ColorScaleCondition, DataBarCondition, Top10Condition>;

struct ConditionalFormatRule {
    uint64_t first_row = 0;  // 1-based sheet rows
    uint64_t last_row = 0;
    uint64_t first_col = 0;  // 0-based columns
    uint64_t last_col = 0;
    uint32_t priority = 1;
    ConditionalKind kind;
    Style style;  // applied by cell-value and top/bottom rules only

    // Whether the rule applies `style`, and so needs a differential format.
    bool carries_style() const {
        return std::holds_alternative<CellValueCondition>(kind) ||
               std::holds_alternative<Top10Condition>(kind);
    }
};

}  // namespace brisk
