#pragma once
// The workbook's style tables: fonts, fills, borders, number formats, cell formats, dxfs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/style.hpp"
#include "xml/number_format.hpp"

namespace brisk::xml {

struct CellXf {
    std::optional<Alignment> alignment;
    uint32_t num_fmt_id = 0;
    uint32_t font_id = 0;
    uint32_t fill_id = 0;
    uint32_t border_id = 0;
    bool operator==(const CellXf&) const = default;
};

// The hashes the registry finds its entries by.
size_t style_hash(const Font& font);
size_t style_hash(const Fill& fill);
size_t style_hash(const Border& border);
size_t style_hash(const CellXf& xf);

// Entries in order of registration, each once; an entry is found by its hash, so that
// registering costs the same however many there are.
template <class T>
class UniqueList {
public:
    // The position of the entry equal to `value`, appending it when there is none.
    uint32_t find_or_append(const T& value) {
        const size_t hash = style_hash(value);
        auto [first, last] = positions_.equal_range(hash);
        for (auto at = first; at != last; ++at)
            if (entries_[at->second] == value) return at->second;
        const auto position = static_cast<uint32_t>(entries_.size());
        entries_.push_back(value);
        positions_.emplace(hash, position);
        return position;
    }
    size_t size() const { return entries_.size(); }
    const T& operator[](size_t position) const { return entries_[position]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<T> entries_;
    std::unordered_multimap<size_t, uint32_t> positions_;
};

// A workbook holds at most this many cell formats, as Excel counts them.
inline constexpr size_t kMaxCellFormats = 64000;

struct CustomNumFmt {
    uint32_t id = 0;
    std::string code;
};

class StyleRegistry {
public:
    static StyleRegistry with_builtins();

    // The index of a cell format equal to the request. Custom codes are checked before.
    uint32_t register_style(const Style& style);
    uint32_t add_dxf(const Style& style);

    UniqueList<Font> fonts;
    UniqueList<Fill> fills;
    UniqueList<Border> borders;
    UniqueList<CellXf> cell_xfs;
    std::vector<Style> dxfs;
    std::vector<CustomNumFmt> custom_num_fmts;
    uint32_t next_num_fmt_id = kFirstCustomNumberFormatId;

private:
    std::unordered_map<std::string, uint32_t> custom_num_fmt_ids_;  // by code
};

}  // namespace brisk::xml
