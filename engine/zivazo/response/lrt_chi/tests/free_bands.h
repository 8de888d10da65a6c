#pragma once
// Test fixture: one or more free-electron bands eps = c |k|^2 + offset on
// the fcc lattice, on a band mesh and a weight mesh without symmetry, with
// q a step of the weight mesh along b1.

#include "lrt_chi/chitet.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace lrt_chi::testing {

inline tetrahedra::CellCorners diagonal_corners() {
    return {{{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
             {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}}};
}

// fcc with A = 2 pi bohr: reciprocal vectors in units of 2 pi / A are in
// 1/bohr.  Bands eps = c(band) |k|^2 + offset(band), k taken into the
// Wigner-Seitz cell of the reciprocal lattice; no symmetry, so each grid
// point modulo the lattice is its own k-point, and q = (shift / ndiw) b1
// moves k on the mesh.
struct FreeBands {
    int ndiv = 6, ndiw = 24, shift = 0;  // q = shift / ndiw * b1
    int nband = 1, nspin = 1;
    std::vector<double> offsets{0.0};
    std::vector<double> curvatures{};  // the factor c of each band (none: 1)
    double ef = 1.0 / 12.0;  // k_F = 1 / (2 sqrt 3)
    ChiMeshes meshes;
    std::vector<double> energies;
    ChiBands bands;
    ChiSettings settings;
    Vec3 q{};

    static constexpr std::array<Vec3, 3> b{{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};

    void build() {
        meshes = {};
        meshes.ndiv = {ndiv, ndiv, ndiv};
        meshes.ndiw = {ndiw, ndiw, ndiw};
        for (int d = 0; d < 3; ++d)
            for (int x = 0; x < 3; ++x) {
                meshes.ndiv_step[d][x] = b[d][x] / ndiv;
                meshes.ndiw_step[d][x] = b[d][x] / ndiw;
            }
        meshes.npts = ndiv * ndiv * ndiv;
        for (int i3 = 0; i3 <= ndiv; ++i3)
            for (int i2 = 0; i2 <= ndiv; ++i2)
                for (int i1 = 0; i1 <= ndiv; ++i1) {
                    meshes.kpoint.push_back(1 + i1 % ndiv + ndiv * (i2 % ndiv) + ndiv * ndiv * (i3 % ndiv));
                    meshes.star.push_back(1);
                }
        const int n = ndiw, nk = n * n * n;
        auto index = [n](int i1, int i2, int i3) { return 1 + i1 % n + n * (i2 % n) + n * n * (i3 % n); };
        for (int i3 = 0; i3 <= n; ++i3)
            for (int i2 = 0; i2 <= n; ++i2)
                for (int i1 = 0; i1 <= n; ++i1) {
                    meshes.energy_index.push_back(index(i1, i2, i3));
                    meshes.operation.push_back(1);
                }
        meshes.kq_ld = nk;
        meshes.kq_index.resize(static_cast<std::size_t>(nk));
        energies.assign(static_cast<std::size_t>(nk * nband * nspin), 0.0);
        for (int i3 = 0; i3 < n; ++i3)
            for (int i2 = 0; i2 < n; ++i2)
                for (int i1 = 0; i1 < n; ++i1) {
                    const int ik = index(i1, i2, i3);
                    meshes.kq_index[static_cast<std::size_t>(ik - 1)] = index(i1 + shift, i2, i3);
                    double e = 1e300;
                    for (int g1 = -2; g1 <= 1; ++g1)
                        for (int g2 = -2; g2 <= 1; ++g2)
                            for (int g3 = -2; g3 <= 1; ++g3) {
                                double k2 = 0.0;
                                for (int x = 0; x < 3; ++x) {
                                    const double k = (i1 / double(n) + g1) * b[0][x] + (i2 / double(n) + g2) * b[1][x] +
                                                     (i3 / double(n) + g3) * b[2][x];
                                    k2 += k * k;
                                }
                                e = std::min(e, k2);
                            }
                    for (int bd = 0; bd < nband; ++bd)
                        for (int s = 0; s < nspin; ++s)
                            energies[static_cast<std::size_t>((ik - 1) * nband * nspin + bd * nspin + s)] =
                                (curvatures.empty() ? 1.0 : curvatures[static_cast<std::size_t>(bd)]) * e +
                                offsets[static_cast<std::size_t>(bd)];
                }
        meshes.corners = diagonal_corners();
        meshes.lattice_constant = 2.0 * std::numbers::pi;
        bands.energies = {energies, nband * nspin};
        bands.points = nk;
        bands.total = nband;
        bands.h_bands = nband;
        settings.nspin = nspin;
        settings.first_band = 1;
        settings.last_band = nband;
        settings.ef = ef;
        settings.broad = 0.01;
        for (int x = 0; x < 3; ++x) q[x] = b[0][x] * shift / ndiw;
    }
};

}  // namespace lrt_chi::testing
