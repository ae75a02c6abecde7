#pragma once
// Formatting requests: number formats, fonts, fills, borders and alignment, as plain values.
#include <cstdint>
#include <optional>
#include <string>

#include "model/color.hpp"

namespace brisk {

struct NumberFormat {
    enum class Kind {
        General,
        Integer,
        Decimal2,
        Decimal4,
        Percentage,
        PercentageDecimal,
        Currency,
        CurrencyRounded,
        Date,
        Datetime,
        Time,
        Scientific,
        Fraction,
        FractionTwoDigits,
        Thousands,
        PercentageInteger,
        TimeOfDay,  // the built-in h:mm:ss that columns of times get; no name selects it
        Custom
    };
    Kind kind = Kind::General;
    std::string code;  // only for Custom: the text as the caller gave it

    bool operator==(const NumberFormat&) const = default;
};

struct Font {
    std::optional<double> size;
    std::optional<Color> color;
    std::optional<std::string> name;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

enum class FillPattern { None, Solid, Gray125 };

struct Fill {
    FillPattern pattern = FillPattern::None;
    std::optional<Color> fg_color;
    std::optional<Color> bg_color;
    bool operator==(const Fill&) const = default;
};

enum class BorderStyle { Thin, Medium, Thick, Double, Dotted, Dashed };

struct BorderSide {
    BorderStyle style = BorderStyle::Thin;
    std::optional<Color> color;
    bool operator==(const BorderSide&) const = default;
};

struct Border {
    std::optional<BorderSide> left, right, top, bottom;
    bool operator==(const Border&) const = default;
};

enum class HorizontalAlign { Left, Center, Right, Justify };
enum class VerticalAlign { Top, Center, Bottom };

struct Alignment {
    std::optional<HorizontalAlign> horizontal;
    std::optional<VerticalAlign> vertical;
    bool wrap_text = false;
    std::optional<int32_t> text_rotation;
    bool operator==(const Alignment&) const = default;
};

struct Style {
    std::optional<Font> font;
    std::optional<Fill> fill;
    std::optional<Border> border;
    std::optional<NumberFormat> number_format;
    std::optional<Alignment> alignment;
    bool operator==(const Style&) const = default;
};

// One `cell_styles` entry: a cell and the style it gets.
struct CellStyle {
    uint64_t row = 0;
    uint64_t col = 0;
    Style style;
};

}  // namespace brisk
