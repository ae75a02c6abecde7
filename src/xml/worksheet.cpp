#include "xml/worksheet.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/cell_formats.hpp"
#include "model/grid.hpp"
#include "model/relationship_ids.hpp"
#include "xml/arrow_sheet_columns.hpp"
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

// Columns of data placed on the sheet from `first_col`: the main data, or a block. What the
// row loop needs to write their cells is kept here, the cells of one batch at a time.
struct PlacedColumns {
    const SheetColumns* data = nullptr;
    uint64_t first_col = 0;
    std::string opens_text;
    std::vector<std::string_view> opens;  // "<c r=\"" and the letters, per column
    std::vector<uint32_t> formats;        // the column formats' indexes, per column
    std::vector<ColumnCells> cells;       // of the loaded batch
    std::vector<CellRun> runs;
    std::vector<RunTile> tiles;
    // A block's place in its rows: the loaded batch and the next slot to write.
    size_t batch = SIZE_MAX;
    int64_t slot = 0;

    // Not moved once prepared: the opens point into opens_text.
    void prepare(const SheetColumns& columns, uint64_t first_column,
                 const ColumnFormatIndexes& format_indexes) {
        data = &columns;
        first_col = first_column;
        const size_t count = columns.column_count();
        std::vector<size_t> ends;
        ends.reserve(count);
        for (size_t c = 0; c < count; ++c) {
            opens_text += kCellOpen;
            opens_text += grid::column_letters(first_col + c);
            ends.push_back(opens_text.size());
        }
        opens_text.append(16, '\0');  // cells copy their reference parts 16 bytes at a time
        opens.reserve(count);
        size_t start = 0;
        for (size_t end : ends) {
            opens.emplace_back(opens_text.data() + start, end - start);
            start = end;
        }
        formats.assign(count, kNoFormatIndex);
        for (const auto& [column, index] : format_indexes)
            if (column < count) formats[column] = index;
        cells.resize(count);
    }

    void load_batch(size_t block) {
        batch = block;
        slot = 0;
        const size_t count = cells.size();
        for (size_t c = 0; c < count; ++c) cells[c] = data->cells(block, c);
        // Adjacent columns written alike take one call per row.
        runs.clear();
        for (size_t c = 0; c < count; ++c) {
            if (!runs.empty() && cells[c].write_run == runs.back().cells->write_run) {
                ++runs.back().count;
            } else {
                runs.push_back(CellRun{&cells[c], &opens[c], &formats[c], 1, nullptr});
            }
        }
        // Fresh tiles: the batch's columns are new.
        tiles.assign(runs.size(), RunTile());
        for (size_t r = 0; r < runs.size(); ++r) runs[r].tile = &tiles[r];
    }
};

// The longest dimension text: "A1:" and a reference, with room to spare.
constexpr size_t kMaxDimensionLength = 32;

class WorksheetWriter {
public:
    WorksheetWriter(SheetColumns& data, const SheetOptions& options,
                    const ColumnFormatIndexes& column_format_indexes,
                    const std::vector<BlockFormatIndexes>& block_format_indexes,
                    const CellFormatIndexes& cell_format_indexes, ChunkSink& sink,
                    const std::function<Status()>& check_rows)
        : sink_(sink),
          check_rows_(check_rows),
          data_(data),
          options_(options),
          cell_formats_(cell_format_indexes),
          columns_(data.column_count()),
          rows_(data.row_count()),
          block_formats_(block_format_indexes),
          blocks_(options.blocks.size()) {
        rows_have_attributes_ =
            (options.row_heights && !options.row_heights->empty()) || !options.hidden_rows.empty();
        main_.prepare(data, 0, column_format_indexes);
        for (size_t i = 0; i < blocks_.size(); ++i)
            blocks_[i].prepare(*options.blocks[i].data, options.blocks[i].col,
                               block_format_indexes[i].columns);
    }

    Status write() {
        out_.reserve(kChunkRoom);
        prepare_lookups();
        out_.append(kHead);
        write_sheet_properties();
        // A streamed sheet's dimension is known once its rows are: the room for it is left.
        out_.append("<dimension ref=\"");
        if (data_.streamed()) {
            out_ = sink_.hand_over_with_room(std::move(out_), kMaxDimensionLength);
        } else {
            write_dimension(out_);
        }
        out_.append("\"/>");
        if (!options_.list_layout) {
            write_sheet_views();
            write_format_properties();
        }
        if (needs_column_section(options_)) write_columns(out_, data_, options_);
        hand_over_when_full();
        out_.append("<sheetData>");
        if (Status rows = write_rows(); !rows) return rows;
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
        if (data_.streamed()) {
            ByteBuffer dimension;
            write_dimension(dimension);
            sink_.fill_reserved(dimension.view());
        }
        sink_.finish(std::move(out_));
        return ok_status();
    }

private:
    // Called where the text may be cut: between rows and between sections.
    void hand_over_when_full() {
        if (out_.size() >= kChunkSize) [[unlikely]]
            out_ = sink_.hand_over(std::move(out_));
    }

    // Where the rows land for `data_rows` rows of data. While a streamed sheet's rows are
    // read, as many as the grid holds are assumed: a table header row is still inserted only
    // where a data row follows it, and the rows after the data are laid out again once their
    // number is known.
    void lay_out(uint64_t data_rows) {
        completed_tables_.clear();
        for (const auto& table : options_.tables)
            completed_tables_.push_back(complete_sheet_table(table, data_rows, columns_, options_));
        layout_ = layout_sheet(data_rows, columns_, options_);
    }

    void prepare_lookups() {
        lay_out(data_.streamed() ? grid::kRows : rows_);
        prepare_attribute_rows();
        for (const auto& entry : options_.header_content)
            if (entry.row < layout_.first_row) header_content_[entry.row].push_back(&entry);
        // A row's cells go left to right, whatever the order of the entries.
        for (auto& [row, entries] : header_content_)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto* a, const auto* b) { return a->col < b->col; });
        // A header style replaces the bold of styled headers.
        header_index_ = options_.header_style_index.value_or(
            options_.styled_headers ? cell_format::kBoldHeader : kNoFormatIndex);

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
        put_rgb_attribute(out_, *options_.tab_color);
        out_.append("/></sheetPr>");
    }

    void write_dimension(ByteBuffer& out) const {
        out.append("A1");
        if (layout_.last_row > 1 || (layout_.last_row == 1 && layout_.last_col > 0)) {
            out.append(":");
            cell_ref(out, layout_.last_col, layout_.last_row);
        }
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

    void set_row(uint64_t row) { row_digits_length_ = format_unsigned_to(row_digits_, row); }

    CellRef ref_in_row(size_t column) const { return ref_in(main_, column); }

    CellRef ref_in(const PlacedColumns& placed, size_t column) const {
        return CellRef{placed.opens[column], {row_digits_, row_digits_length_}};
    }

    // A cell of the current row in any column; beyond the data's columns the letters are
    // made for the one cell.
    CellRef ref_at(uint64_t column) {
        if (column < columns_) return ref_in_row(column);
        open_beyond_.assign(kCellOpen);
        open_beyond_ += grid::column_letters(column);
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

    // The first row from `from` on that holds something besides the main data: header content
    // above the header, a block's row, cells beyond the data or an empty row with attributes.
    uint64_t next_other_row(uint64_t from) const {
        uint64_t next = UINT64_MAX;
        auto header = header_content_.lower_bound(from);
        if (header != header_content_.end()) next = header->first;
        for (const BlockArea& area : layout_.block_areas)
            if (!area.empty && area.last_row >= from)
                next = std::min(next, std::max(from, area.first_row));
        auto beyond = layout_.cells_beyond_data.lower_bound(from);
        if (beyond != layout_.cells_beyond_data.end()) next = std::min(next, beyond->first);
        auto attributes = std::lower_bound(attribute_rows_.begin(), attribute_rows_.end(), from);
        if (attributes != attribute_rows_.end()) next = std::min(next, *attributes);
        return next;
    }

    // The rows from next_row_ up to `limit` (excluded) that the main data does not write.
    Status write_other_rows(uint64_t limit) {
        for (uint64_t row = next_other_row(next_row_); row < limit; row = next_other_row(row + 1)) {
            open_row(row);
            if (Status cells = write_row_pieces(row); !cells) return cells;
            out_.append("</row>");
            hand_over_when_full();
            next_row_ = row + 1;
        }
        next_row_ = std::max(next_row_, limit);
        return ok_status();
    }

    // The cells of `row` besides the main data's, left to right: header content, blocks and
    // formula and hyperlink cells beyond the data.
    Status write_row_pieces(uint64_t row) {
        pieces_.clear();
        auto header = header_content_.find(row);
        if (header != header_content_.end())
            for (const HeaderContentEntry* entry : header->second)
                pieces_.push_back(RowPiece{entry->col, RowPiece::Kind::HeaderContent, entry, 0});
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const BlockArea& area = layout_.block_areas[i];
            if (!area.empty && row >= area.first_row && row <= area.last_row)
                pieces_.push_back(RowPiece{area.first_col, RowPiece::Kind::Block, nullptr, i});
        }
        auto beyond = layout_.cells_beyond_data.find(row);
        if (beyond != layout_.cells_beyond_data.end())
            for (uint64_t column : beyond->second)
                pieces_.push_back(RowPiece{column, RowPiece::Kind::Entry, nullptr, 0});
        if (pieces_.size() > 1)
            std::stable_sort(pieces_.begin(), pieces_.end(),
                             [](const RowPiece& a, const RowPiece& b) { return a.col < b.col; });
        for (const RowPiece& piece : pieces_) {
            switch (piece.kind) {
                case RowPiece::Kind::HeaderContent: {
                    const HeaderContentEntry* entry = piece.entry;
                    write_text_cell(ref_at(entry->col), styled_cell_index(row, entry->col),
                                    entry->text);
                    break;
                }
                case RowPiece::Kind::Entry:
                    write_entry_cell(row, piece.col, ref_at(piece.col),
                                     styled_cell_index(row, piece.col));
                    break;
                case RowPiece::Kind::Block:
                    if (Status cells = write_block_row(piece.block, row); !cells) return cells;
                    break;
            }
        }
        return ok_status();
    }

    // A block's header row, or its next data row: a block's rows come one after another.
    Status write_block_row(size_t position, uint64_t row) {
        PlacedColumns& block = blocks_[position];
        if (options_.blocks[position].write_header_row &&
            row == layout_.block_areas[position].first_row) {
            const uint32_t index = block_formats_[position].header.value_or(header_index_);
            for (size_t c = 0; c < block.cells.size(); ++c)
                write_text_cell(ref_in(block, c), index, block.data->column_name(c));
            return ok_status();
        }
        if (block.batch == SIZE_MAX) block.load_batch(0);
        while (block.slot >= block.data->block_rows(block.batch)) block.load_batch(block.batch + 1);
        return write_placed_cells(block, row, block.slot++, is_special_row(row));
    }

    // Whether `row` holds a formula, hyperlink or styled cell, which is written cell by cell.
    bool is_special_row(uint64_t row) const {
        return !special_rows_.empty() && special_rows_.count(row);
    }

    // The cells of one data row of `placed`: by runs, or cell by cell in a `special` row.
    Status write_placed_cells(const PlacedColumns& placed, uint64_t row, int64_t slot,
                              bool special) {
        if (special) return write_special_cells(placed, row, slot);
        const std::string_view digits(row_digits_, row_digits_length_);
        for (const CellRun& run : placed.runs) {
            CellError error = run.cells->write_run(out_, run, slot, digits);
            if (error.failed()) [[unlikely]] {
                const size_t first_column = size_t(run.opens - placed.opens.data());
                return cell_failure(error, row, placed, first_column + error.run_position);
            }
        }
        return ok_status();
    }

    void write_header_row() {
        open_row(layout_.first_row);
        for (size_t c = 0; c < columns_; ++c)
            write_text_cell(ref_in_row(c), header_index_, data_.column_name(c));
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

    // The failure of the value cell at `row` in `column` of `placed`, with where it happened.
    WriteError cell_failure(const CellError& error, uint64_t row, const PlacedColumns& placed,
                            size_t column) const {
        std::string cell = grid::column_letters(placed.first_col + column) + std::to_string(row);
        switch (error.kind) {
            case CellError::Kind::DateOutOfRange: {
                std::string limit =
                    "dates from " + date_text(kFirstSheetDay) + " to " + date_text(kLastSheetDay);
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
        return WriteError::invalid_arrow_data(
            "column '" + std::string(placed.data->column_name(column)) +
            "' holds text that is not valid UTF-8 (row " + std::to_string(row) + ")");
    }

    // A row with a formula, hyperlink or styled cell: cell by cell.
    Status write_special_cells(const PlacedColumns& placed, uint64_t row, int64_t slot) {
        for (size_t c = 0; c < placed.cells.size(); ++c) {
            const uint64_t column = placed.first_col + c;
            CellRef ref = ref_in(placed, c);
            uint32_t index = placed.formats[c];
            uint32_t styled = styled_cell_index(row, column);
            if (styled != kNoFormatIndex) index = styled;
            if (write_entry_cell(row, column, ref, index)) continue;
            CellError error = placed.cells[c].write_cell(out_, slot, ref, index);
            if (error.failed()) [[unlikely]]
                return cell_failure(error, row, placed, c);
        }
        return ok_status();
    }

    // Every row in ascending order: what lies above the header, the header row, the data rows
    // with the table header rows among them, and what lies below; the blocks' rows and cells
    // wherever they fall.
    Status write_rows() {
        const bool has_blocks = !blocks_.empty();
        if (Status above = write_other_rows(layout_.first_row); !above) return above;
        if (options_.write_header_row) {
            write_header_row();
            if (has_blocks)
                if (Status cells = write_row_pieces(layout_.first_row); !cells) return cells;
            close_main_row(layout_.first_row);
        }
        bool has_table_starts = !layout_.table_starts.empty();
        uint64_t row = layout_.first_data_row;
        for (size_t batch = 0;; ++batch) {
            Result<bool> loaded = data_.load_block(batch);
            if (!loaded) return loaded.error();
            if (!loaded.value()) break;
            // A stream longer than the grid stops here, with the check's refusal.
            if (data_.streamed() && data_.row_count() > grid::kRows) return check_rows_();
            main_.load_batch(batch);
            const int64_t batch_rows = data_.block_rows(batch);
            for (int64_t slot = 0; slot < batch_rows; ++slot) {
                if (has_table_starts) {
                    auto table = layout_.table_starts.find(row);
                    if (table != layout_.table_starts.end()) {
                        write_table_header_row(row, table->second);
                        if (has_blocks)
                            if (Status cells = write_row_pieces(row); !cells) return cells;
                        close_main_row(row++);
                    }
                }
                open_row(row);
                const bool special = is_special_row(row);
                if (Status written = write_placed_cells(main_, row, slot, special); !written)
                    return written;
                // Formula and hyperlink cells right of the data only come in special rows.
                if (has_blocks || special)
                    if (Status cells = write_row_pieces(row); !cells) return cells;
                close_main_row(row++);
            }
        }
        if (data_.streamed()) {
            rows_ = data_.row_count();
            if (Status checked = check_rows_(); !checked) return checked;
            lay_out(rows_);
        }
        // Totals rows and the like, the blocks below, and the empty rows that have attributes.
        return write_other_rows(UINT64_MAX);
    }

    void close_main_row(uint64_t row) {
        out_.append("</row>");
        hand_over_when_full();
        next_row_ = row + 1;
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
    const std::function<Status()>& check_rows_;
    SheetColumns& data_;
    const SheetOptions& options_;
    const CellFormatIndexes& cell_formats_;
    size_t columns_;
    uint64_t rows_;
    bool rows_have_attributes_ = false;     // heights or hidden rows to look up per row
    std::vector<uint64_t> attribute_rows_;  // those rows, ascending

    PlacedColumns main_;
    const std::vector<BlockFormatIndexes>& block_formats_;
    std::vector<PlacedColumns> blocks_;  // in the options' order; sized once, never moved
    uint32_t header_index_ = kNoFormatIndex;
    std::map<uint64_t, std::vector<const HeaderContentEntry*>> header_content_;  // above the header
    uint64_t next_row_ = 1;  // the first row not yet written
    // One part of a row besides the main data: a header-content cell, a block's cells, or a
    // formula or hyperlink cell beyond the data.
    struct RowPiece {
        enum class Kind { HeaderContent, Block, Entry };
        uint64_t col;
        Kind kind;
        const HeaderContentEntry* entry = nullptr;  // HeaderContent
        size_t block = 0;                           // Block: its position
    };
    std::vector<RowPiece> pieces_;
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

Status write_worksheet(SheetColumns& data, const SheetOptions& options,
                       const ColumnFormatIndexes& column_format_indexes,
                       const std::vector<BlockFormatIndexes>& block_format_indexes,
                       const CellFormatIndexes& cell_format_indexes, ChunkSink& sink,
                       const std::function<Status()>& check_rows) {
    // A stream's first batch is read before anything is written: a stream of none is
    // refused like other empty data, and the columns' widths are sampled from it.
    if (data.streamed()) {
        Result<bool> first = data.load_block(0);
        if (!first) return first.error();
        if (!first.value()) return WriteError::validation(kEmptyData);
    }
    if (data.column_count() == 0) {
        ByteBuffer empty;
        empty.reserve(kHead.size() + kEmptyBody.size());
        empty.append(kHead);
        empty.append(kEmptyBody);
        sink.finish(std::move(empty));
        return ok_status();
    }
    return WorksheetWriter(data, options, column_format_indexes, block_format_indexes,
                           cell_format_indexes, sink, check_rows)
        .write();
}

}  // namespace brisk::xml
