/*
 * Checks, only in a strict call, that the options match the data. column_formats and column_widths
 * must name columns of the main data, and each block's column_formats must name columns of that
 * block's own data. Every header_content entry must sit in a row above the first sheet row. The
 * first violation raises through raise_strict and returns at once, so later ones are never looked
 * at.
 */
#include "python/strict_checks.hpp"

#include <Python.h>

#include <string>
#include <unordered_set>

#include "python/option_reader.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/sheet_layout.hpp"

namespace brisk::python {

namespace {

// The first key of `by_name` that names no column, if any.
template <class Map>
const std::string* unknown_name(const std::optional<Map>& by_name,
                                const std::unordered_set<std::string>& columns) {
    if (!by_name) return nullptr;
    // Returns the first unknown name in the map's own iteration order, so when several names are
    // unknown, the one reported follows that order.
    for (const auto& [name, value] : *by_name)
        if (!columns.count(name)) return &name;
    return nullptr;
}

std::string column_list(const xml::SheetColumns& data) {
    std::string text;
    for (size_t c = 0; c < data.column_count(); ++c) {
        // Quotes each name and separates them with commas: columns a and b give "'a', 'b'", and no
        // columns give an empty text.
        text += c == 0 ? "'" : ", '";
        text += data.column_name(c);
        text += "'";
    }
    return text;
}

}  // namespace

std::unordered_set<std::string> column_names(const xml::SheetColumns& data) {
    std::unordered_set<std::string> columns;
    for (size_t c = 0; c < data.column_count(); ++c) columns.emplace(data.column_name(c));
    return columns;
}

bool check_strict_sheet(const SheetOptions& options, const xml::SheetColumns& data) {
    if (!strict_call()) return true;
    const std::unordered_set<std::string> columns = column_names(data);
    for (const auto& [option, name] :
         {std::pair{"column_formats", unknown_name(options.column_formats, columns)},
          std::pair{"column_widths", unknown_name(options.column_widths, columns)}}) {
        if (name)
            return raise_strict(
                std::string(option) + " names the column '" + *name +
                "', which the data does not have (its columns: " + column_list(data) + ")");
    }
    for (size_t i = 0; i < options.blocks.size(); ++i) {
        const DataBlock& block = options.blocks[i];
        if (const std::string* name = unknown_name(block.column_formats, column_names(*block.data)))
            return raise_strict(
                "blocks entry " + std::to_string(i) + ": column_formats names the column '" +
                *name +
                "', which the block does not have (its columns: " + column_list(*block.data) + ")");
    }
    const uint64_t header_row = xml::first_sheet_row(options);
    for (const HeaderContentEntry& entry : options.header_content) {
        // A row equal to the header row also fails: with header row 3, only rows 0 to 2 pass.
        if (entry.row >= header_row)
            return raise_strict("header_content entry (" + std::to_string(entry.row) + ", " +
                                std::to_string(entry.col) + ") is not above the header row " +
                                std::to_string(header_row));
    }
    return true;
}

}  // namespace brisk::python
