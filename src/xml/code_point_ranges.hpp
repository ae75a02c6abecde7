#pragma once
// Lookup in the generated Unicode tables: sorted, disjoint ranges of code points.
#include <algorithm>
#include <cstddef>
#include <iterator>

namespace brisk::xml {

// The first of `ranges` that ends at or after `c`: the one holding `c` when it starts at or
// before `c`, else the one after the gap `c` lies in (the end when there is none). `Range`
// has `first` and `last`; `ranges` are sorted and disjoint.
template <class Range, size_t N>
const Range* range_at_or_after(const Range (&ranges)[N], char32_t c) {
    return std::lower_bound(std::begin(ranges), std::end(ranges), c,
                            [](const Range& r, char32_t value) { return r.last < value; });
}

}  // namespace brisk::xml
