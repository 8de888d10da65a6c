#pragma once
// Checks of a completed p model with both spins on a simple cubic lattice:
// its Bloch Hamiltonian from the hoppings of the cluster sites, and the
// traces of its powers, which fix the bands, at k and at the images of k
// under the 48 operations of the cube.

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace spin_orbit_bond {

using Matrix6 = std::array<std::array<std::complex<double>, 6>, 6>;

// H(k) = sum over the sites e of t_e exp(2 pi i k.R_e) (k in units 2 pi / a),
// with `element(e, row, col)` the hopping of site e, index orbital x, y, z
// plus 3 (spin - 1), and `site(e)` its vector.
inline Matrix6 bloch_sum(const std::array<double, 3>& k, int sites, const std::function<std::array<double, 3>(int)>& site,
                     const std::function<std::complex<double>(int, int, int)>& element) {
    Matrix6 h{};
    for (int e = 0; e < sites; ++e) {
        const auto r = site(e);
        const std::complex<double> phase = std::polar(1.0, 2.0 * M_PI * (k[0] * r[0] + k[1] * r[1] + k[2] * r[2]));
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) h[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += element(e, a, b) * phase;
    }
    return h;
}

// tr H^n for n = 1..6.
inline std::array<std::complex<double>, 6> power_traces(const Matrix6& h) {
    std::array<std::complex<double>, 6> t{};
    Matrix6 p = h;
    for (std::size_t n = 0; n < 6; ++n) {
        for (std::size_t i = 0; i < 6; ++i) t[n] += p[i][i];
        Matrix6 q{};
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j)
                for (std::size_t l = 0; l < 6; ++l) q[i][j] += p[i][l] * h[l][j];
        p = q;
    }
    return t;
}

// The 48 Cartesian operations of the cube: signed permutation matrices.
inline std::vector<std::array<std::array<double, 3>, 3>> cube_operations() {
    std::vector<std::array<std::array<double, 3>, 3>> ops;
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& p : perms)
        for (int signs = 0; signs < 8; ++signs) {
            std::array<std::array<double, 3>, 3> r{};
            for (std::size_t i = 0; i < 3; ++i) r[i][static_cast<std::size_t>(p[i])] = (signs >> i) & 1 ? -1.0 : 1.0;
            ops.push_back(r);
        }
    return ops;
}

// The largest difference of the power traces between k and its images,
// relative to those at k.
inline double band_asymmetry(const std::array<double, 3>& k, const std::function<Matrix6(const std::array<double, 3>&)>& model) {
    const auto t0 = power_traces(model(k));
    double worst = 0.0;
    for (const auto& r : cube_operations()) {
        std::array<double, 3> rk{};
        for (std::size_t i = 0; i < 3; ++i) rk[i] = r[i][0] * k[0] + r[i][1] * k[1] + r[i][2] * k[2];
        const auto t = power_traces(model(rk));
        for (std::size_t n = 0; n < 6; ++n) worst = std::max(worst, std::abs(t[n] - t0[n]) / (1.0 + std::abs(t0[n])));
    }
    return worst;
}

}  // namespace spin_orbit_bond
