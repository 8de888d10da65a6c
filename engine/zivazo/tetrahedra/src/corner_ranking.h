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
    std::array<int, 4> rank{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (e[i] > e[j])
                ++rank[j];
            else
                ++rank[i];
        }
    Ranked r;
    for (int i = 0; i < 4; ++i) {
        r.es[rank[i]] = e[i];
        r.corner[rank[i]] = i;
    }
    return r;
}

}  // namespace tetrahedra::detail
