#pragma once
// How far apart two short texts are, for the "did you mean" of refusals.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <type_traits>
#include <vector>

namespace brisk::xml {

// Insertions, deletions and substitutions of elements (bytes, or code points against ASCII)
// that turn `from` into `to`.
template <class From, class To>
size_t edit_distance(const From& from, const To& to) {
    auto element = [](auto c) { return char32_t(std::make_unsigned_t<decltype(c)>(c)); };
    std::vector<size_t> row(to.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= from.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= to.size(); ++j) {
            const size_t above = row[j];
            const bool same = element(from[i - 1]) == element(to[j - 1]);
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

}  // namespace brisk::xml
