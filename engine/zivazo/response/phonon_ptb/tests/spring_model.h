#pragma once
// A nearest-neighbour central-force fcc crystal (spring constant KAPPA in
// Ry/bohr^2) as a test dynamical matrix: one atom per cell, or the simple-
// cubic cell of four atoms (corner atom of sort 1, face centres of sort 2).
// data/fcc_spring_modes.py builds the same matrices with numpy and prints
// the reference frequencies the tests hold.

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace phonon_ptb::testing {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr double KAPPA = 0.05, MASS_A = 63.546, MASS_B = 26.9815;

inline std::vector<Vec3> fcc_neighbours() {
    std::vector<Vec3> nn;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (std::abs(x) + std::abs(y) + std::abs(z) == 2) nn.push_back({x / 2.0, y / 2.0, z / 2.0});
    return nn;
}

inline std::size_t at(int a, int i, int b, int j, int natom) {
    return static_cast<std::size_t>(a + 3 * (i - 1) + 3 * natom * (b + 3 * (j - 1)));
}

// (3, natom, 3, natom) with natom = 1 or 4; q in 2 pi / a.
inline std::vector<cplx> spring_matrix(int natom, const Vec3& q, double kappa = KAPPA) {
    const std::vector<Vec3> basis = natom == 1 ? std::vector<Vec3>{{0, 0, 0}}
                                               : std::vector<Vec3>{{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}};
    std::vector<cplx> D(static_cast<std::size_t>(9 * natom * natom));
    for (int s = 1; s <= natom; ++s)
        for (int t = 1; t <= natom; ++t)
            for (const Vec3& R : fcc_neighbours()) {
                // The neighbour at tau_s + R lies on sublattice t (always with
                // one atom: R is a lattice vector).
                bool same = true;
                for (std::size_t k = 0; k < 3 && natom > 1; ++k) {
                    const double d = basis[static_cast<std::size_t>(s - 1)][k] + R[k] - basis[static_cast<std::size_t>(t - 1)][k];
                    same = same && std::abs(d - std::round(d)) < 1e-12;
                }
                const double qr = 2 * std::numbers::pi * (q[0] * R[0] + q[1] * R[1] + q[2] * R[2]);
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) {
                        const double uu = R[static_cast<std::size_t>(a)] * R[static_cast<std::size_t>(b)] / 0.5;
                        cplx v = 0;
                        if (same) v -= kappa * std::exp(cplx(0, qr)) * uu;
                        if (s == t) v += kappa * uu;
                        D[at(a, s, b, t, natom)] += v;
                    }
            }
    return D;
}

inline std::vector<int> sorts_of(int natom) { return natom == 1 ? std::vector<int>{1} : std::vector<int>{1, 2, 2, 2}; }
inline const std::vector<double>& masses() {
    static const std::vector<double> m{MASS_A, MASS_B};
    return m;
}

}  // namespace phonon_ptb::testing
