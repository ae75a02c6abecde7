/*
 * Turns 0-based column numbers into letters and decides whether a name reads as a cell reference.
 * Letters are written backwards from the end of a buffer in base 26, where 'A' stands for both 0
 * and 1. A name counts as a reference when it is A1 notation (one to three letters within
 * kColumns, then a row from 1 to kRows) or R1C1 notation.
 */
#include "model/grid.hpp"

namespace brisk::grid {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool reads_as_a1_reference(std::string_view name) {
    size_t letters = 0;
    uint64_t column = 0;
    while (letters < name.size() && is_ascii_letter(name[letters])) {
        column = column * 26 + uint64_t(upper(name[letters]) - 'A' + 1);
        // A fourth letter fails at once, so `column` stays small.
        if (++letters > 3) return false;
    }
    // "ZZZ" sums to 18278, above kColumns, so "ZZZ1" fails here.
    if (letters == 0 || letters == name.size() || column > kColumns) return false;
    uint64_t row = 0;
    for (size_t i = letters; i < name.size(); ++i) {
        if (!is_digit(name[i])) return false;
        row = row * 10 + uint64_t(name[i] - '0');
        if (row > kRows) return false;
    }
    return row >= 1;
}

bool reads_as_r1c1_reference(std::string_view name) {
    size_t i = 0;
    auto digits = [&] {
        while (i < name.size() && is_digit(name[i])) ++i;
    };
    bool any = false;
    if (i < name.size() && upper(name[i]) == 'R') {
        ++i;
        digits();
        any = true;
    }
    if (i < name.size() && upper(name[i]) == 'C') {
        ++i;
        digits();
        any = true;
    }
    // A bare "R", "C" or "RC" counts, with or without digits; any text left over fails.
    return any && i == name.size();
}

}  // namespace

char* put_column_letters(char* end, uint64_t column) {
    for (;;) {
        *--end = char('A' + column % 26);
        if (column < 26) return end;
        // For 27: 'B' is written first, then 27 / 26 - 1 = 0 gives 'A', so the result is "AB".
        column = column / 26 - 1;
    }
}

std::string column_letters(uint64_t column) {
    char text[16];
    const char* start = put_column_letters(text + sizeof text, column);
    return std::string(start, size_t(text + sizeof text - start));
}

bool reads_as_cell_reference(std::string_view name) {
    return reads_as_a1_reference(name) || reads_as_r1c1_reference(name);
}

}  // namespace brisk::grid
