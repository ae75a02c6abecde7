/*
 * Picks the number format for a column's cells in a fixed order: a per-name entry, then a per-kind
 * entry, then a float precision, then a time-of-day default. requested_column_format covers only
 * what the options ask for, and column_number_format adds the time default on top of it.
 */
#include "xml/column_number_format.hpp"

#include <string>

#include "xml/number_format.hpp"

namespace brisk::xml {

namespace {

// "0" for no decimals, else "0." and that many zeros; the named formats it matches
// ("integer", "decimal2", "decimal4") are chosen by parsing it.
NumberFormat precision_format(int64_t decimals) {
    // Zero or a negative count gives "0", and 2 gives "0.00".
    std::string code = decimals > 0 ? "0." : "0";
    if (decimals > 0) code.append(size_t(decimals), '0');
    // The parse result is dereferenced unchecked, so parse_number_format must accept every code
    // built here.
    return *parse_number_format(code);
}

}  // namespace

std::optional<NumberFormat> requested_column_format(const SheetColumns& data, size_t column,
                                                    const ColumnFormats& column_formats,
                                                    const SheetOptions& options) {
    if (column_formats) {
        const auto given = column_formats->find(std::string(data.column_name(column)));
        if (given != column_formats->end()) return given->second;
    }
    // With neither sheet-wide option set, the column's kind is never looked up.
    if (options.dtype_formats.empty() && !options.float_precision) return std::nullopt;
    const ValueKind kind = data.value_kind(column);
    // A per-kind entry wins over float_precision, even for float and decimal columns.
    if (const auto by_kind = options.dtype_formats.find(kind);
        by_kind != options.dtype_formats.end())
        return by_kind->second;
    if (options.float_precision && (kind == ValueKind::Float || kind == ValueKind::Decimal))
        return precision_format(*options.float_precision);
    return std::nullopt;
}

std::optional<NumberFormat> column_number_format(const SheetColumns& data, size_t column,
                                                 const ColumnFormats& column_formats,
                                                 const SheetOptions& options) {
    if (auto requested = requested_column_format(data, column, column_formats, options))
        return requested;
    // Only reached when no option named a format, so a requested format overrides this default.
    if (data.value_kind(column) == ValueKind::Time)
        return NumberFormat{NumberFormat::Kind::TimeOfDay, {}};
    return std::nullopt;
}

}  // namespace brisk::xml
