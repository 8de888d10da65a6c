#pragma once
// The full N x N x N mesh of a simple cubic zone without symmetry: every
// grid point its own irreducible point (the closed box wraps round), the
// six tetrahedra of a cell around its (0,0,0)-(1,1,1) diagonal, the same
// mesh for the weights.

#include "tetrahedra/band_pass.h"
#include "tbbands/tb_band_pass.h"

namespace devuzu6::testing {

inline tetrahedra::BandPassMeshes cubic_meshes(int N) {
    tetrahedra::TetraGrid g;
    g.div = {N, N, N};
    g.points = N * N * N;
    for (int i3 = 0; i3 <= N; ++i3)
        for (int i2 = 0; i2 <= N; ++i2)
            for (int i1 = 0; i1 <= N; ++i1) g.map.push_back(1 + i1 % N + N * (i2 % N + N * (i3 % N)));
    for (int i = 0; i < 3; ++i) g.step[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1.0 / N;
    tetrahedra::BandPassMeshes m;
    m.coarse = m.fine = g;
    const std::array<std::array<int, 4>, 6> tets{{{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}}};
    for (std::size_t t = 0; t < 6; ++t)
        for (std::size_t c = 0; c < 4; ++c) {
            const int b = tets[t][c];
            m.corners[t][c] = {b & 1, (b >> 1) & 1, (b >> 2) & 1};
        }
    m.lattice_constant = 1.0;
    return m;
}

// The k-points of that mesh in point order (units 2 pi / a).
inline std::vector<Vec3> cubic_points(int N) {
    std::vector<Vec3> k;
    for (int i3 = 0; i3 < N; ++i3)
        for (int i2 = 0; i2 < N; ++i2)
            for (int i1 = 0; i1 < N; ++i1) k.push_back({double(i1) / N, double(i2) / N, double(i3) / N});
    return k;
}

}  // namespace devuzu6::testing
