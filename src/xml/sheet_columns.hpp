#pragma once
// The data of one sheet as the worksheet writer reads it: named columns in blocks of rows.
// Arrow record batches (one block per batch) and the typed lists of write_sheet (one block)
// are its two kinds; everything else about a sheet is the same for both.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/result.hpp"
#include "model/sheet_options.hpp"
#include "model/style.hpp"
#include "xml/cell_writer.hpp"

namespace brisk::xml {

class SheetColumns {
public:
    virtual ~SheetColumns() = default;

    virtual size_t column_count() const = 0;
    virtual std::string_view column_name(size_t column) const = 0;
    virtual uint64_t row_count() const = 0;
    virtual size_t block_count() const = 0;
    virtual int64_t block_rows(size_t block) const = 0;
    virtual ColumnCells cells(size_t block, size_t column) const = 0;

    // Whether the blocks are read while the sheet is written: row_count() and block_count()
    // then grow as load_block() reads them, and are final once it returns false.
    virtual bool streamed() const { return false; }
    // Makes `block` readable, the blocks being asked for in order; a streamed sheet may drop
    // the blocks before it. False past the last block; a failure of the stream's producer.
    virtual Result<bool> load_block(size_t block) { return block < block_count(); }
    // Once the sheet is written, or failed: a streamed sheet lets its stream and batches go, so
    // that its producer learns at once (another sheet's batches may wait for it).
    virtual void release_rows() {}

    // What the column holds, which decides the number format it gets when the caller names
    // none for it (times of day are shown with a time format).
    virtual ValueKind value_kind(size_t column) const = 0;

    // Fails when the data does not hold together, before any part is written.
    virtual Status check() const = 0;

    // Columns the widest of `count` values from row `first` of the first block takes as
    // shown (the column name is not counted); `format` is the column's number format when
    // the caller gave one.
    virtual uint64_t sampled_width(size_t column, uint64_t first, uint64_t count,
                                   const NumberFormat* format) const = 0;
};

// Data known to hold no block of rows: a stream is known so only once it has been read.
inline bool holds_no_blocks(const SheetColumns& data) {
    return !data.streamed() && data.block_count() == 0;
}

}  // namespace brisk::xml
