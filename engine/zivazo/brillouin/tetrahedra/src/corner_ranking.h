#pragma once
// Ranking of the four corners by descending energy, shared by the
// occupation kernels: for every pair i < j the lower corner's rank goes up,
// so equal energies place the higher-numbered corner first.

#include <array>

namespace tetrahedra::detail {

struct Ranked {
    std::array<double, 4> es{};  // es[0] >= es[1] >= es[2] >= es[3]
    std::array<int, 4> corner{};  // input corner (0-based) of each rank
};

inline Ranked rank_descending(const std::array<double, 4>& e) {
    // Written out without branches on the energies: the rank of corner i
    // counts the corners j > i it does not exceed and the corners j < i
    // that exceed it.
    const int g01 = e[0] > e[1], g02 = e[0] > e[2], g03 = e[0] > e[3];
    const int g12 = e[1] > e[2], g13 = e[1] > e[3], g23 = e[2] > e[3];
    const std::array<int, 4> rank{(1 - g01) + (1 - g02) + (1 - g03), g01 + (1 - g12) + (1 - g13),
                                  g02 + g12 + (1 - g23), g03 + g13 + g23};
    Ranked r;
    for (int i = 0; i < 4; ++i) {
        r.es[rank[i]] = e[i];
        r.corner[rank[i]] = i;
    }
    return r;
}

}  // namespace tetrahedra::detail
