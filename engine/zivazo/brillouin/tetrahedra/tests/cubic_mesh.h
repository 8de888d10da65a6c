#pragma once
// Test fixture: a simple-cubic zone cut into n x n x n cells of six
// tetrahedra around the main diagonal, without symmetry reduction (grid
// points related by a whole period share one point number), and bands given
// as functions of the fractional k-coordinates.

#include "tetrahedra/band_pass.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

namespace tetrahedra::testing {

inline CellCorners diagonal_corners() {
    return {{{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
             {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
             {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}}};
}

// A zone cut into d[0] x d[1] x d[2] cells, point numbers as cubic_grid.
inline TetraGrid box_grid(const std::array<int, 3>& d) {
    TetraGrid g;
    g.div = d;
    g.points = d[0] * d[1] * d[2];
    for (int i3 = 0; i3 <= d[2]; ++i3)
        for (int i2 = 0; i2 <= d[1]; ++i2)
            for (int i1 = 0; i1 <= d[0]; ++i1) g.map.push_back(1 + i1 % d[0] + d[0] * (i2 % d[1] + d[1] * (i3 % d[2])));
    g.step = {{{1.0 / d[0], 0, 0}, {0, 1.0 / d[1], 0}, {0, 0, 1.0 / d[2]}}};
    return g;
}

inline TetraGrid cubic_grid(int n) { return box_grid({n, n, n}); }

inline BandPassMeshes cubic_meshes(int ndiv, int ndiw) {
    BandPassMeshes m;
    m.coarse = cubic_grid(ndiv);
    m.fine = cubic_grid(ndiw);
    m.corners = diagonal_corners();
    return m;
}

// Fractional coordinates of point p (from 1) of a box_grid.
inline std::array<double, 3> fractional(int p, const std::array<int, 3>& d) {
    const int q = p - 1;
    return {static_cast<double>(q % d[0]) / d[0], static_cast<double>((q / d[0]) % d[1]) / d[1],
            static_cast<double>(q / (d[0] * d[1])) / d[2]};
}
inline std::array<double, 3> fractional(int p, int n) { return fractional(p, {n, n, n}); }

using Band = std::function<double(const std::array<double, 3>&, int band, int spin)>;

// Energies of nband bands and nspin spins on every point of the grid,
// state-fastest, leading dimension nband * nspin.
inline std::vector<double> tabulate(const TetraGrid& g, int nband, int nspin, const Band& band) {
    std::vector<double> v;
    for (int p = 1; p <= g.points; ++p)
        for (int b = 1; b <= nband; ++b)
            for (int s = 1; s <= nspin; ++s) v.push_back(band(fractional(p, g.div), b, s));
    return v;
}

// An n-mesh whose grid points related by an exchange of the axes (or a
// whole period) share one point number, as a symmetry-reduced mesh has
// them: the tetrahedra the exchanges map onto each other then carry the
// same corner numbers in the same order.  `points` holds the fractional
// coordinates of each point number's representative.
struct FoldedGrid {
    TetraGrid grid;
    std::vector<std::array<double, 3>> points;
};

inline FoldedGrid folded_grid(int n) {
    FoldedGrid f;
    f.grid = cubic_grid(n);
    f.grid.map.clear();
    std::map<std::array<int, 3>, int> number;
    for (int i3 = 0; i3 <= n; ++i3)
        for (int i2 = 0; i2 <= n; ++i2)
            for (int i1 = 0; i1 <= n; ++i1) {
                std::array<int, 3> a{i1 % n, i2 % n, i3 % n};
                std::sort(a.begin(), a.end());
                const auto [at, added] = number.try_emplace(a, static_cast<int>(number.size()) + 1);
                if (added) f.points.push_back({static_cast<double>(a[0]) / n, static_cast<double>(a[1]) / n, static_cast<double>(a[2]) / n});
                f.grid.map.push_back(at->second);
            }
    f.grid.points = static_cast<int>(number.size());
    return f;
}

// The s band of the simple-cubic lattice with hopping 1/2: E = -sum cos(2 pi k).
inline double sc_s_band(const std::array<double, 3>& k) {
    return -(std::cos(2 * std::numbers::pi * k[0]) + std::cos(2 * std::numbers::pi * k[1]) +
             std::cos(2 * std::numbers::pi * k[2]));
}

// One band-pass problem with its own energy tables.
struct BandPassCase {
    BandPassMeshes meshes;
    BandPassSettings settings;
    std::vector<double> ew, ev;
    BandPassBands bands;
    BandWeights weights;

    BandPassCase(int ndiv, int ndiw, int nband, int nspin, const Band& band)
        : BandPassCase(std::array<int, 3>{ndiv, ndiv, ndiv}, std::array<int, 3>{ndiw, ndiw, ndiw}, nband, nspin, band) {}
    BandPassCase(const std::array<int, 3>& ndiv, const std::array<int, 3>& ndiw, int nband, int nspin, const Band& band) {
        meshes.coarse = box_grid(ndiv);
        meshes.fine = box_grid(ndiw);
        meshes.corners = diagonal_corners();
        settings.nspin = nspin;
        ew = tabulate(meshes.fine, nband, nspin, band);
        ev = tabulate(meshes.coarse, nband, nspin, band);
        bands.nband = nband;
        bands.on_weights_mesh = {ew, nband * nspin};
        bands.on_tetrahedron_mesh = {ev, nband * nspin};
        weights.resize(nband * nspin, meshes.coarse.points);
    }
    // The same on folded meshes, with bands symmetric under the exchange
    // of the axes.
    BandPassCase(const FoldedGrid& coarse, const FoldedGrid& fine, int nband, int nspin, const Band& band) {
        meshes.coarse = coarse.grid;
        meshes.fine = fine.grid;
        meshes.corners = diagonal_corners();
        settings.nspin = nspin;
        for (const auto& [table, grid] : {std::pair{&ew, &fine}, std::pair{&ev, &coarse}})
            for (const auto& k : grid->points)
                for (int b = 1; b <= nband; ++b)
                    for (int s = 1; s <= nspin; ++s) table->push_back(band(k, b, s));
        bands.nband = nband;
        bands.on_weights_mesh = {ew, nband * nspin};
        bands.on_tetrahedron_mesh = {ev, nband * nspin};
        weights.resize(nband * nspin, meshes.coarse.points);
    }
    LevelCount at(double ef, int quiet = 1, engine::MemoryBook* book = nullptr) {
        return BND_TTRINT(ef, quiet, meshes, settings, bands, weights, book);
    }
    double state_sum(int state) const {
        double s = 0;
        for (int j = 1; j <= weights.points; ++j) s += weights.tos(state, j);
        return s;
    }
};

}  // namespace tetrahedra::testing
