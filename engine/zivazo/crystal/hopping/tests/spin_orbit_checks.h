#pragma once
// Checks of a completed p model on a simple cubic lattice, with both spins
// (6 orbitals, the default) or without (3): its Bloch Hamiltonian from the
// hoppings of the cluster sites, and the traces of its powers, which fix
// the bands, at k and at the images of k under the 48 operations of the
// cube.

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace spin_orbit_bond {

template <std::size_t N>
using Matrix = std::array<std::array<std::complex<double>, N>, N>;
using Matrix6 = Matrix<6>;

// H(k) = sum over the sites e of t_e exp(2 pi i k.R_e) (k in units 2 pi / a),
// with `element(e, row, col)` the hopping of site e, index orbital x, y, z
// plus 3 (spin - 1), and `site(e)` its vector.
template <std::size_t N = 6>
Matrix<N> bloch_sum(const std::array<double, 3>& k, int sites, const std::function<std::array<double, 3>(int)>& site,
                    const std::function<std::complex<double>(int, int, int)>& element) {
    Matrix<N> h{};
    for (int e = 0; e < sites; ++e) {
        const auto r = site(e);
        const std::complex<double> phase = std::polar(1.0, 2.0 * M_PI * (k[0] * r[0] + k[1] * r[1] + k[2] * r[2]));
        for (std::size_t a = 0; a < N; ++a)
            for (std::size_t b = 0; b < N; ++b) h[a][b] += element(e, static_cast<int>(a), static_cast<int>(b)) * phase;
    }
    return h;
}

// tr H^n for n = 1..N.
template <std::size_t N>
std::array<std::complex<double>, N> power_traces(const Matrix<N>& h) {
    std::array<std::complex<double>, N> t{};
    Matrix<N> p = h;
    for (std::size_t n = 0; n < N; ++n) {
        for (std::size_t i = 0; i < N; ++i) t[n] += p[i][i];
        Matrix<N> q{};
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j)
                for (std::size_t l = 0; l < N; ++l) q[i][j] += p[i][l] * h[l][j];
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
template <class Model>
double band_asymmetry(const std::array<double, 3>& k, const Model& model) {
    const auto t0 = power_traces(model(k));
    double worst = 0.0;
    for (const auto& r : cube_operations()) {
        std::array<double, 3> rk{};
        for (std::size_t i = 0; i < 3; ++i) rk[i] = r[i][0] * k[0] + r[i][1] * k[1] + r[i][2] * k[2];
        const auto t = power_traces(model(rk));
        for (std::size_t n = 0; n < t0.size(); ++n) worst = std::max(worst, std::abs(t[n] - t0[n]) / (1.0 + std::abs(t0[n])));
    }
    return worst;
}

}  // namespace spin_orbit_bond
