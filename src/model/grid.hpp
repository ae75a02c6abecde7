#pragma once
// The worksheet grid, one definition for every layer: its size, the letters of its columns,
// and which names a formula would read as the reference of one of its cells.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisk::grid {

// Rows are numbered 1 to kRows, columns 0 to kLastColumn ("A" to "XFD").
inline constexpr uint64_t kRows = 1048576;
inline constexpr uint64_t kColumns = 16384;
inline constexpr uint64_t kLastColumn = kColumns - 1;

// Writes the letters of a 0-based column ("A", "AB") so that they end at `end`, and returns
// where they start; at most 14 letters come before `end` for any 64-bit column.
char* put_column_letters(char* end, uint64_t column);

std::string column_letters(uint64_t column);

// Whether a formula reads `name` as a cell: "A1" to "XFD1048576" (so "A0" and "ZZZ1" are not)
// or R1C1 notation ("R", "C", "RC", "R2C3" and the like), in any letter case.
bool reads_as_cell_reference(std::string_view name);

}  // namespace brisk::grid
