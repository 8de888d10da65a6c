#pragma once
// Arrays of the parameter stage are sized on first use and kept; a later
// caller may need more room (another panel count, the phonon or optics
// callers' wider l range).  Growing keeps every entry that fits.

#include "settings/grid.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace potpar {

template <class T, std::size_t N>
void grow_grid(zivazo::Grid<T, N>& g, const std::array<int, N>& want) {
    std::array<int, N> old{}, ext{};
    bool larger = false;
    std::size_t old_total = 1;
    for (std::size_t d = 0; d < N; ++d) {
        old[d] = g.empty() ? 0 : g.extent(d);
        ext[d] = old[d] > want[d] ? old[d] : want[d];
        if (ext[d] != old[d]) larger = true;
        old_total *= static_cast<std::size_t>(old[d]);
    }
    if (!larger) return;
    zivazo::Grid<T, N> bigger(ext);
    std::array<int, N> idx{};
    for (std::size_t n = 0; n < old_total; ++n) {
        std::size_t rest = n;
        for (std::size_t d = 0; d < N; ++d) {
            idx[d] = static_cast<int>(rest % static_cast<std::size_t>(old[d]));
            rest /= static_cast<std::size_t>(old[d]);
        }
        std::apply([&](auto... i) { bigger(i...) = g(i...); }, idx);
    }
    g = std::move(bigger);
}

}  // namespace potpar
