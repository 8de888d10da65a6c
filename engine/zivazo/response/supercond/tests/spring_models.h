#pragma once
// Test model: a simple-cubic crystal of one atom with nearest-neighbour
// springs, its n^3 mesh without symmetry reduction and its phonon spectrum.

#include "runcontrol/file_table.h"
#include "supercond/phonon_dos_file.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace supercond::testing {

using cplx = std::complex<double>;

// Simple cubic, one atom, nearest-neighbour springs: D_aa(q) = 2K (1 - cos 2 pi q_a),
// on an n^3 mesh without symmetry reduction.
struct CubicSprings {
    int n;
    PhononMesh mesh;
    PhononSpectrum spectrum;
    std::vector<Vec3d> q;   // the mesh points
    std::vector<cplx> D;    // their dynamical matrices
    // `onsite` adds a spring to the atom's rest position (a gap below the
    // branches); `side` an isotropic term that makes every branch disperse in
    // every direction.
    explicit CubicSprings(int divisions = 4, double onsite = 0.0, double side = 0.0) : n(divisions) {
        mesh.grid.div = {n, n, n};
        mesh.grid.points = n * n * n;
        mesh.grid.step = {{{1.0 / n, 0, 0}, {0, 1.0 / n, 0}, {0, 0, 1.0 / n}}};
        for (int i3 = 0; i3 <= n; ++i3)
            for (int i2 = 0; i2 <= n; ++i2)
                for (int i1 = 0; i1 <= n; ++i1) mesh.grid.map.push_back(1 + i1 % n + n * (i2 % n) + n * n * (i3 % n));
        mesh.corners = {{{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
                         {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
                         {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
                         {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
                         {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
                         {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}}};
        q.clear();
        D.clear();
        for (int p = 0; p < n * n * n; ++p) {
            const Vec3d k{static_cast<double>(p % n) / n, static_cast<double>((p / n) % n) / n, static_cast<double>(p / (n * n)) / n};
            q.push_back(k);
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a)
                    D.push_back(a == b ? onsite + 2 * 0.05 * (1 - std::cos(2 * std::numbers::pi * k[static_cast<std::size_t>(a)])) +
                                             side * (3 - std::cos(2 * std::numbers::pi * k[0]) - std::cos(2 * std::numbers::pi * k[1]) -
                                                     std::cos(2 * std::numbers::pi * k[2]))
                                       : 0.0);
        }
        FrequencyFileState st;
        zivazo::EngineFileTable t;
        zivazo::INIT_FILE_GROUPS(t);
        spectrum = SUP_WRIOMG(1, q, D, std::vector<double>{50.0}, {}, t.output_units, st, [](const std::string&) {});
    }
};


}  // namespace supercond::testing
