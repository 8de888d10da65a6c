/*
 * Accumulates the interband and intraband tensors over k-points, then averages them over the point
 * group and scales the interband one. OPT_KSUM only adds to the sums, so they must be reset before
 * the first point, and OPT_FREQINT must follow the last.
 */
#include "optics_tb/optics_sums.h"

#include <cmath>

namespace devuzu6 {

namespace {

// (1/n) sum_g R_g X R_g^T with R_g = U^H M_g U.
Tensor3 group_average(const std::vector<Rotation3>& rotations, const Tensor3& X) {
    if (rotations.empty()) return X;
    const auto U = spherical_to_cartesian();
    Tensor3 out{};
    for (const Rotation3& M : rotations) {
        Tensor3 R{};
        // U is unitary, so its conjugate transpose serves as the inverse.
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (std::size_t x = 0; x < 3; ++x)
                    for (std::size_t y = 0; y < 3; ++y)
                        R[t9(a, b)] += std::conj(U[x][static_cast<std::size_t>(a + 1)]) * M[x][y] * U[y][static_cast<std::size_t>(b + 1)];
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                cplx sum{};
                for (int c = -1; c <= 1; ++c)
                    for (int d = -1; d <= 1; ++d) sum += R[t9(a, c)] * X[t9(c, d)] * R[t9(b, d)];
                // R enters twice without a conjugate, so this is R X R^T and not R X R^H.
                out[t9(a, b)] += sum;
            }
    }
    for (cplx& x : out) x /= static_cast<double>(rotations.size());
    return out;
}

}  // namespace

std::array<std::array<cplx, 3>, 3> spherical_to_cartesian() {
    const double r = 0.7071067811865476;
    const cplx i(0.0, 1.0);
    // Rows are x, y, z and columns u_-1, u_0, u_+1. The unit vector along y has u_-1 = u_+1 = -i
    // r, and row y gives back 2 r^2 = 1.
    return {{{r, 0.0, -r}, {i * r, 0.0, i * r}, {0.0, 1.0, 0.0}}};
}

void OPT_KSUM(const VelocityMatrices& v, const optics::PairWeights& W, const tetrahedra::BandWeights& WD, int ik,
              OpticsSums& sums) {
    const int N = v.order;
    for (std::size_t f = 0; f < sums.inter.size(); ++f) {
        Tensor3& S = sums.inter[f];
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j) {
                const double w = W(i, j, static_cast<int>(f));
                if (w == 0.0) continue;
                // For anti-Hermitian matrices V_0(i, j) V_0(j, i) = -|V_0(i, j)|^2, so subtracting
                // makes the zz term positive for a positive weight.
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b) S[t9(a, b)] -= w * v.at(i, j, a) * v.at(j, i, b);
            }
    }
    for (int i = 1; i <= N; ++i) {
        const double w = WD.dos(i, ik);
        if (w == 0.0) continue;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) sums.drude[t9(a, b)] -= 4.0 * w * v.at(i, i, a) * v.at(i, i, b);
    }
}

void OPT_FREQINT(const std::vector<Rotation3>& rotations, double volume, OpticsSums& sums) {
    constexpr double kEightPiSquared = 78.95683520871486;
    for (std::size_t f = 0; f < sums.inter.size(); ++f) {
        const double w = sums.omega[f];
        Tensor3 S = group_average(rotations, sums.inter[f]);
        // Near zero frequency the factor is set to 0, which avoids the division and blanks that
        // tensor. For omega = 0.5 and volume 100 it is 78.957 / 25 * 4, about 12.63.
        const double scale = std::abs(w) > 1e-10 ? kEightPiSquared / (volume * w * w) / 0.5 / 0.5 : 0.0;
        for (cplx& x : S) x *= scale;
        sums.inter[f] = S;
    }
    // The intraband tensor is averaged but not scaled; WRIOPT applies the volume factor when it
    // prints.
    sums.drude = group_average(rotations, sums.drude);
}

}  // namespace devuzu6
