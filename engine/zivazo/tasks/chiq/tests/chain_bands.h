#pragma once
// Test fixture: the chain e(k) = -2 t cos(2 pi kx) with hopping along x
// only, on a simple-cubic zone (k in units of 2 pi / a) cut into nd cells
// along x for the bands and nw for the weights, one cell across y and z
// (the bands do not depend on them).  The fine tetrahedra lie inside the
// coarse ones only for the same refinement in every direction, so the two
// meshes are one here.  No symmetry: each mesh point is its own k-point,
// and q = s / 30 along x is a step of the mesh.

#include "chiq/hiq_sums.h"
#include "lrt_chi/chitet.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace chiq::testing {

struct ChainBands {
    int nd = 3000, nw = 3000, s = 0, nspin = 1;
    double t = 0.25;
    double kf = 0.35 * std::numbers::pi;
    double ef() const { return -2.0 * t * std::cos(kf); }
    lrt_chi::ChiMeshes meshes;
    std::vector<double> energies;
    lrt_chi::ChiBands bands;
    lrt_chi::ChiSettings settings;
    Vec3 q{};
    StarPairs star;

    void build() {
        meshes = {};
        meshes.ndiv = {nd, 1, 1};
        meshes.ndiw = {nw, 1, 1};
        meshes.ndiv_step = {{{1.0 / nd, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        meshes.ndiw_step = {{{1.0 / nw, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        meshes.npts = nd;
        for (int p = 0; p < 4; ++p)
            for (int i1 = 0; i1 <= nd; ++i1) {
                meshes.kpoint.push_back(1 + i1 % nd);
                meshes.star.push_back(1);
            }
        for (int p = 0; p < 4; ++p)
            for (int i1 = 0; i1 <= nw; ++i1) {
                meshes.energy_index.push_back(1 + i1 % nw);
                meshes.operation.push_back(1);
            }
        const int shift = s * (nw / 30);
        meshes.kq_ld = nw;
        meshes.kq_index.clear();
        energies.clear();
        for (int i = 0; i < nw; ++i) {
            meshes.kq_index.push_back(1 + (i + shift) % nw);
            for (int sp = 0; sp < nspin; ++sp) energies.push_back(-2.0 * t * std::cos(2.0 * std::numbers::pi * i / nw));
        }
        meshes.corners = {{{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
                           {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}}};
        meshes.lattice_constant = 1.0;
        bands.energies = {energies, nspin};
        bands.points = nw;
        bands.total = 1;
        bands.h_bands = 1;
        settings.nspin = nspin;
        settings.first_band = 1;
        settings.last_band = 1;
        settings.ef = ef();
        settings.broad = 0.01;
        q = {double(s) / 30, 0.0, 0.0};
        star = {};
        star.nstar = 1;
        for (int k = 0; k < nd; ++k) star.kpt.push_back({double(k) / nd, 0.0, 0.0});
        star.flag.assign(static_cast<std::size_t>(nd), 1);
        star.carry = [](int, const Vec3& v) { return v; };
        star.frac = {double(nd), 0, 0, 0, 1, 0, 0, 0, 1};
    }
};

}  // namespace chiq::testing
