#include "xml/worksheet.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/cell_formats.hpp"
#include "model/relationship_ids.hpp"
#include "xml/cell_writer.hpp"
#include "xml/columns.hpp"
#include "xml/conditional_formats.hpp"
#include "xml/data_validations.hpp"
#include "xml/formula_cell.hpp"
#include "xml/serial_date.hpp"
#include "xml/sheet_layout.hpp"
#include "xml/table_range.hpp"
#include "xml/text.hpp"

namespace brisk::xml {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
constexpr std::string_view kEmptyBody = "<dimension ref=\"A1\"/><sheetData/></worksheet>";
constexpr std::string_view kCellOpen = "<c r=\"";

// A date as YYYY-MM-DD for messages (years beyond four digits keep all of theirs).
std::string date_text(int64_t days) {
    const CivilDate date = civil_from_days(days);
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02u",
                                     static_cast<long long>(date.year), date.month, date.day);
    return std::string(text, size_t(length));
}


class WorksheetWriter {
public:
    WorksheetWriter(const SheetColumns& data, const SheetOptions& options,
                    const ColumnFormatIndexes& column_format_indexes,
                    const CellFormatIndexes& cell_format_indexes, ChunkSink& sink)
        : sink_(sink),
          data_(data),
          options_(options),
          cell_formats_(cell_format_indexes),
          columns_(data.column_count()),
          rows_(data.row_count()) {
        rows_have_attributes_ = (options.row_heights && !options.row_heights->empty()) ||
                                !options.hidden_rows.empty();
        column_formats_.assign(columns_, kNoFormatIndex);
        for (const auto& [column, index] : column_format_indexes)
            if (column < columns_) column_formats_[column] = index;
    }

    Status write() {
        out_.reserve(kChunkRoom);
        prepare_lookups();
        out_.append(kHead);
        write_sheet_properties();
        write_dimension();
        if (!options_.list_layout) {
            write_sheet_views();
            write_format_properties();
        }
        if (needs_column_section(options_)) write_columns(out_, data_, options_);
        hand_over_when_full();
        out_.append("<sheetData>");
        write_header_content_rows();
        if (options_.write_header_row) write_header_row();
        if (Status rows = write_data_rows(); !rows) return rows;
        out_.append("</sheetData>");
        write_auto_filter();
        write_merge_cells();
        hand_over_when_full();
        write_conditional_formats(out_, options_);
        hand_over_when_full();
        write_data_validations(out_, options_);
        hand_over_when_full();
        write_hyperlinks();
        if (!options_.charts.empty() || !options_.images.empty())
            out_ << "<drawing r:id=\"" << relationship_id::kDrawing << "\"/>";
        write_table_parts();
        out_.append("</worksheet>");
        sink_.finish(std::move(out_));
        return ok_status();
    }

private:
    // Called where the text may be cut: between rows and between sections.
    void hand_over_when_full() {
        if (out_.size() >= kChunkSize) [[unlikely]] out_ = sink_.hand_over(std::move(out_));
    }

    void prepare_lookups() {
        // "<c r=\"" and the letters of every column, so a cell reference is two copies.
        std::string opens;
        std::vector<size_t> ends;
        ends.reserve(columns_);
        for (size_t c = 0; c < columns_; ++c) {
            opens += kCellOpen;
            opens += column_letters(c);
            ends.push_back(opens.size());
        }
        opens.append(16, '\0');  // cells copy their reference parts 16 bytes at a time
        column_opens_text_ = std::move(opens);
        column_opens_.reserve(columns_);
        size_t start = 0;
        for (size_t end : ends) {
            column_opens_.emplace_back(column_opens_text_.data() + start, end - start);
            start = end;
        }

        for (const auto& table : options_.tables)
            completed_tables_.push_back(complete_table_range(table, rows_, columns_));

        layout_ = layout_sheet(rows_, columns_, options_);
        prepare_attribute_rows();

        for (const auto& formula : options_.formulas)
            formulas_[CellKey{formula.row, formula.col}] = &formula;
        for (const auto& link : options_.hyperlinks)
            hyperlinks_[CellKey{link.row, link.col}] = &link;
        // Rows holding no formula, hyperlink or styled cell take the plain path per cell.
        for (const auto& [key, entry] : formulas_) special_rows_.insert(key.row);
        for (const auto& [key, entry] : hyperlinks_) special_rows_.insert(key.row);
        for (const auto& [key, index] : cell_formats_) special_rows_.insert(key.row);
    }

    void write_sheet_properties() {
        if (!options_.tab_color) return;
        out_.append("<sheetPr><tabColor");
        put_attribute(out_, "rgb", *options_.tab_color);
        out_.append("/></sheetPr>");
    }

    void write_dimension() {
        out_.append("<dimension ref=\"A1");
        if (layout_.last_row > 1 || (layout_.last_row == 1 && layout_.last_col > 0)) {
            out_.append(":");
            cell_ref(out_, layout_.last_col, layout_.last_row);
        }
        out_.append("\"/>");
    }

    void write_sheet_views() {
        out_.append("<sheetViews><sheetView workbookViewId=\"0\"");
        if (!options_.gridlines_visible) out_.append(" showGridLines=\"0\"");
        if (options_.zoom_scale) {
            out_.append(" zoomScale=\"");
            format_integer(out_, uint64_t(*options_.zoom_scale));
            out_.append("\"");
        }
        if (options_.right_to_left) out_.append(" rightToLeft=\"1\"");
        if (options_.freeze_rows == 0 && options_.freeze_cols == 0) {
            out_.append("/></sheetViews>");
            return;
        }
        out_.append("><pane ");
        if (options_.freeze_cols > 0) {
            out_.append("xSplit=\"");
            format_integer(out_, options_.freeze_cols);
            out_.append("\" ");
        }
        if (options_.freeze_rows > 0) {
            out_.append("ySplit=\"");
            format_integer(out_, options_.freeze_rows);
            out_.append("\" ");
        }
        out_.append("topLeftCell=\"");
        cell_ref(out_, options_.freeze_cols, options_.freeze_rows + 1);
        out_.append("\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews>");
    }

    void write_format_properties() {
        out_.append("<sheetFormatPr defaultRowHeight=\"");
        format_float(out_, options_.default_row_height.value_or(15.0));
        out_.append(options_.default_row_height ? "\" customHeight=\"1\"/>" : "\"/>");
    }

    void set_row(uint64_t row) {
        row_digits_length_ = format_unsigned_to(row_digits_, row);
    }

    CellRef ref_in_row(size_t column) const {
        return CellRef{column_opens_[column], {row_digits_, row_digits_length_}};
    }

    // A cell of the current row in any column; beyond the data's columns the letters are
    // made for the one cell.
    CellRef ref_at(uint64_t column) {
        if (column < columns_) return ref_in_row(column);
        open_beyond_.assign(kCellOpen);
        open_beyond_ += column_letters(column);
        size_t length = open_beyond_.size();
        open_beyond_.append(16, '\0');
        return CellRef{std::string_view(open_beyond_).substr(0, length),
                       {row_digits_, row_digits_length_}};
    }

    void open_row(uint64_t row) {
        set_row(row);
        // "<row r=\"", the digits in one fixed-size move, and the closing for a plain row.
        char* p = out_.prepare(32);
        std::memcpy(p, "<row r=\"", 8);
        std::memcpy(p + 8, row_digits_, 16);
        size_t length = 8 + row_digits_length_;
        if (!rows_have_attributes_) {
            std::memcpy(p + length, "\">", 2);
            out_.commit(length + 2);
            return;
        }
        p[length] = '"';
        out_.commit(length + 1);
        if (options_.row_heights && !options_.row_heights->empty()) {
            auto height = options_.row_heights->find(row);
            if (height != options_.row_heights->end()) {
                out_.append(" ht=\"");
                format_float(out_, height->second);
                out_.append("\" customHeight=\"1\"");
            }
        }
        if (!options_.hidden_rows.empty() && options_.hidden_rows.count(row))
            out_.append(" hidden=\"1\"");
        out_.push_back('>');
    }

    uint32_t styled_cell_index(uint64_t row, uint64_t column) const {
        if (cell_formats_.empty()) return kNoFormatIndex;
        auto found = cell_formats_.find(CellKey{row, column});
        return found == cell_formats_.end() ? kNoFormatIndex : found->second;
    }

    void write_text_cell(const CellRef& ref, uint32_t format_index, std::string_view text) {
        xml::write_text_cell(out_, ref, format_index, text);
    }

    // Rows with a height or hidden that no cell or header content brings get a row element
    // of their own, so that the option is kept above the header and below the data too.
    void prepare_attribute_rows() {
        if (!rows_have_attributes_) return;
        if (options_.row_heights)
            for (const auto& [row, height] : *options_.row_heights) attribute_rows_.push_back(row);
        attribute_rows_.insert(attribute_rows_.end(), options_.hidden_rows.begin(),
                               options_.hidden_rows.end());
        std::sort(attribute_rows_.begin(), attribute_rows_.end());
        attribute_rows_.erase(std::unique(attribute_rows_.begin(), attribute_rows_.end()),
                              attribute_rows_.end());
    }

    // The empty rows with attributes in [first, last], skipping the rows `written` by then.
    void write_attribute_rows(uint64_t first, uint64_t last) {
        auto row = std::lower_bound(attribute_rows_.begin(), attribute_rows_.end(), first);
        for (; row != attribute_rows_.end() && *row <= last; ++row) {
            open_row(*row);
            out_.append("</row>");
            hand_over_when_full();
        }
    }

    void write_header_content_rows() {
        std::map<uint64_t, std::vector<const HeaderContentEntry*>> by_row;
        for (const auto& entry : options_.header_content) by_row[entry.row].push_back(&entry);
        uint64_t next_row = 1;
        for (auto& [row, entries] : by_row) {
            if (row >= layout_.first_row) break;
            write_attribute_rows(next_row, row - 1);
            next_row = row + 1;
            // A row's cells go left to right, whatever the order of the entries.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto* a, const auto* b) { return a->col < b->col; });
            open_row(row);
            for (const HeaderContentEntry* entry : entries)
                write_text_cell(ref_at(entry->col), styled_cell_index(row, entry->col),
                                entry->text);
            out_.append("</row>");
            hand_over_when_full();
        }
        if (layout_.first_row > next_row) write_attribute_rows(next_row, layout_.first_row - 1);
    }

    void write_header_row() {
        open_row(layout_.first_row);
        uint32_t index = options_.header_style_index.value_or(
            options_.styled_headers ? cell_format::kBoldHeader : kNoFormatIndex);
        for (size_t c = 0; c < columns_; ++c) write_text_cell(ref_in_row(c), index, data_.column_name(c));
        out_.append("</row>");
        hand_over_when_full();
    }

    void write_table_header_row(uint64_t row, const TableColumns& table) {
        open_row(row);
        if (table.first_col < columns_) {
            uint64_t last = std::min<uint64_t>(table.last_col, columns_ - 1);
            // A cell style on the cell wins over the header style.
            for (uint64_t c = table.first_col; c <= last; ++c) {
                uint32_t index = styled_cell_index(row, c);
                if (index == kNoFormatIndex) index = options_.header_style_index.value_or(index);
                write_text_cell(ref_in_row(c), index, data_.column_name(c));
            }
        }
        out_.append("</row>");
        hand_over_when_full();
    }

    // Formula and hyperlink cells; false when the cell holds a value of the data.
    bool write_entry_cell(uint64_t row, size_t column, const CellRef& ref, uint32_t format_index) {
        if (!formulas_.empty()) {
            auto found = formulas_.find(CellKey{row, column});
            if (found != formulas_.end()) {
                write_formula_cell(out_, ref, format_index, *found->second);
                return true;
            }
        }
        if (!hyperlinks_.empty()) {
            auto found = hyperlinks_.find(CellKey{row, column});
            if (found != hyperlinks_.end()) {
                const HyperlinkEntry& link = *found->second;
                write_text_cell(ref, cell_format::kHyperlink,
                                link.display ? std::string_view(*link.display) : link.target);
                return true;
            }
        }
        return false;
    }

    // The failure of the value cell at `row` and `column`, with where it happened.
    WriteError cell_failure(const CellError& error, uint64_t row, size_t column) const {
        std::string cell = column_letters(column) + std::to_string(row);
        switch (error.kind) {
            case CellError::Kind::DateOutOfRange: {
                std::string limit = "dates from " + date_text(kFirstSheetDay) + " to " +
                                    date_text(kLastSheetDay);
                return WriteError::validation("Cell " + cell + " holds the date " +
                                              date_text(error.day) + "; a sheet holds " + limit)
                    .at_cell(std::move(cell))
                    .with_limit(std::move(limit));
            }
            case CellError::Kind::TextTooLong:
                return WriteError::validation("Cell " + cell + " holds " +
                                              std::to_string(error.characters) +
                                              " characters; a cell holds at most " +
                                              std::to_string(kMaxCellCharacters))
                    .at_cell(std::move(cell))
                    .with_limit(std::to_string(kMaxCellCharacters) + " characters");
            case CellError::Kind::InvalidUtf8:
            case CellError::Kind::None: break;
        }
        return WriteError::invalid_arrow_data("column '" + std::string(data_.column_name(column)) +
                                              "' holds text that is not valid UTF-8 (row " +
                                              std::to_string(row) + ")");
    }

    // A row with a formula, hyperlink or styled cell: cell by cell.
    Status write_special_row(const std::vector<ColumnCells>& cells, uint64_t row, int64_t slot) {
        for (size_t c = 0; c < columns_; ++c) {
            CellRef ref = ref_in_row(c);
            uint32_t index = column_formats_[c];
            uint32_t styled = styled_cell_index(row, c);
            if (styled != kNoFormatIndex) index = styled;
            if (write_entry_cell(row, c, ref, index)) continue;
            CellError error = cells[c].write_cell(out_, slot, ref, index);
            if (error.failed()) [[unlikely]] return cell_failure(error, row, c);
        }
        return ok_status();
    }

    Status write_data_rows() {
        std::vector<ColumnCells> cells(columns_);
        std::vector<CellRun> runs;
        std::vector<RunTile> tiles;
        bool has_table_starts = !layout_.table_starts.empty();
        bool has_special_rows = !special_rows_.empty();
        uint64_t row = layout_.first_data_row;
        for (size_t block = 0; block < data_.block_count(); ++block) {
            for (size_t c = 0; c < columns_; ++c) cells[c] = data_.cells(block, c);
            // Adjacent columns written alike take one call per row.
            runs.clear();
            for (size_t c = 0; c < columns_; ++c) {
                if (!runs.empty() && cells[c].write_run == runs.back().cells->write_run) {
                    ++runs.back().count;
                } else {
                    runs.push_back(
                        CellRun{&cells[c], &column_opens_[c], &column_formats_[c], 1, nullptr});
                }
            }
            // Fresh tiles: the block's columns are new.
            tiles.assign(runs.size(), RunTile());
            for (size_t r = 0; r < runs.size(); ++r) runs[r].tile = &tiles[r];
            const int64_t block_rows = data_.block_rows(block);
            for (int64_t slot = 0; slot < block_rows; ++slot) {
                if (has_table_starts) {
                    auto table = layout_.table_starts.find(row);
                    if (table != layout_.table_starts.end())
                        write_table_header_row(row++, table->second);
                }
                open_row(row);
                bool special = has_special_rows && special_rows_.count(row);
                if (special) {
                    if (Status written = write_special_row(cells, row, slot); !written)
                        return written;
                    write_cells_beyond_data(row);
                } else {
                    const std::string_view digits(row_digits_, row_digits_length_);
                    for (const CellRun& run : runs) {
                        CellError error = run.cells->write_run(out_, run, slot, digits);
                        if (error.failed()) [[unlikely]] {
                            const size_t first_column = size_t(run.opens - column_opens_.data());
                            return cell_failure(error, row, first_column + error.run_position);
                        }
                    }
                }
                out_.append("</row>");
                hand_over_when_full();
                ++row;
            }
        }
        // Totals rows and the like: formulas and hyperlinks below the data, in rows of their own,
        // and between and after them the empty rows that have attributes.
        const uint64_t last_written = options_.write_header_row
                                          ? std::max(layout_.last_data_row, layout_.first_row)
                                          : layout_.last_data_row;
        uint64_t next_row = last_written + 1;
        for (auto found = layout_.cells_beyond_data.upper_bound(layout_.last_data_row);
             found != layout_.cells_beyond_data.end(); ++found) {
            write_attribute_rows(next_row, found->first - 1);
            next_row = found->first + 1;
            open_row(found->first);
            write_cells_beyond_data(found->first);
            out_.append("</row>");
            hand_over_when_full();
        }
        write_attribute_rows(next_row, UINT64_MAX);
        return ok_status();
    }

    // The formula and hyperlink cells of `row` that no data cell holds, in column order.
    void write_cells_beyond_data(uint64_t row) {
        auto found = layout_.cells_beyond_data.find(row);
        if (found == layout_.cells_beyond_data.end()) return;
        for (uint64_t column : found->second)
            write_entry_cell(row, column, ref_at(column), styled_cell_index(row, column));
    }

    void write_auto_filter() {
        if (rows_ == 0 || !options_.auto_filter) return;
        // From the header row (or the first data row) to the last data row.
        for (const auto& table : completed_tables_) {
            // A table over the whole data brings its own filter.
            if (table.start_row == 1 && table.start_col == 0 && table.end_row >= rows_ &&
                table.end_col >= columns_ - 1)
                return;
        }
        out_.append("<autoFilter ref=\"");
        range_ref(out_, layout_.first_row, 0, layout_.last_data_row, columns_ - 1);
        out_.append("\"/>");
    }

    void write_merge_cells() {
        if (options_.merge_cells.empty()) return;
        out_.append("<mergeCells count=\"");
        format_integer(out_, uint64_t(options_.merge_cells.size()));
        out_.append("\">");
        for (const auto& range : options_.merge_cells) {
            out_.append("<mergeCell ref=\"");
            range_ref(out_, range.first_row, range.first_col, range.last_row, range.last_col);
            out_.append("\"/>");
            hand_over_when_full();
        }
        out_.append("</mergeCells>");
    }

    void write_hyperlinks() {
        if (options_.hyperlinks.empty()) return;
        out_.append("<hyperlinks>");
        uint64_t id = 1;
        for (const auto& link : options_.hyperlinks) {
            out_.append("<hyperlink ref=\"");
            cell_ref(out_, link.col, link.row);
            out_ << "\" r:id=\"" << relationship_id::kHyperlinkPrefix;
            format_integer(out_, id++);
            out_.append("\"/>");
            hand_over_when_full();
        }
        out_.append("</hyperlinks>");
    }

    void write_table_parts() {
        if (options_.tables.empty()) return;
        out_.append("<tableParts count=\"");
        format_integer(out_, uint64_t(options_.tables.size()));
        out_.append("\">");
        for (uint64_t i = 1; i <= options_.tables.size(); ++i) {
            out_ << "<tablePart r:id=\"" << relationship_id::kTablePrefix;
            format_integer(out_, i);
            out_.append("\"/>");
        }
        out_.append("</tableParts>");
    }

    ChunkSink& sink_;
    const SheetColumns& data_;
    const SheetOptions& options_;
    const CellFormatIndexes& cell_formats_;
    size_t columns_;
    uint64_t rows_;
    bool rows_have_attributes_ = false;  // heights or hidden rows to look up per row
    std::vector<uint64_t> attribute_rows_;  // those rows, ascending
    std::vector<uint32_t> column_formats_;

    std::string column_opens_text_;
    std::vector<std::string_view> column_opens_;
    std::vector<TableOptions> completed_tables_;
    SheetLayout layout_;
    std::string open_beyond_;  // the reference part of a cell right of the data's columns
    CellMap<const FormulaEntry*> formulas_;
    CellMap<const HyperlinkEntry*> hyperlinks_;
    std::unordered_set<uint64_t> special_rows_;

    char row_digits_[32] = {};  // 16 readable bytes beyond the longest row number
    size_t row_digits_length_ = 0;
    ByteBuffer out_;
};

}  // namespace

Status write_worksheet(const SheetColumns& data, const SheetOptions& options,
                       const ColumnFormatIndexes& column_format_indexes,
                       const CellFormatIndexes& cell_format_indexes, ChunkSink& sink) {
    if (data.column_count() == 0) {
        ByteBuffer empty;
        empty.reserve(kHead.size() + kEmptyBody.size());
        empty.append(kHead);
        empty.append(kEmptyBody);
        sink.finish(std::move(empty));
        return ok_status();
    }
    return WorksheetWriter(data, options, column_format_indexes, cell_format_indexes, sink)
        .write();
}

}  // namespace brisk::xml
