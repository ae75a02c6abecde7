#pragma once
// Lookup in the generated Unicode tables: sorted, disjoint ranges of code points.
#include <algorithm>
#include <cstddef>
#include <iterator>

namespace brisk::xml {

// The range holding `c`, or null. `Range` has `first` and `last`; `ranges` are sorted and
// disjoint.
template <class Range, size_t N>
const Range* find_code_point_range(const Range (&ranges)[N], char32_t c) {
    const Range* range =
        std::lower_bound(std::begin(ranges), std::end(ranges), c,
                         [](const Range& r, char32_t value) { return r.last < value; });
    return range != std::end(ranges) && range->first <= c ? range : nullptr;
}

}  // namespace brisk::xml
