// OPT_DIPBND on matrices whose answer is known without the transform: the
// gradient of an orthonormal basis is i times a Hermitian momentum in each
// Cartesian direction, and unitary band coefficients give band-basis
// elements that are the quadratic forms z_n^H P z_m of the columns.

#include "optics_tb/velocity_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using Matrix = std::vector<cplx>;  // column-major n x n

Matrix random_hermitian(int n, std::mt19937& g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix m(at(n) * at(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const cplx x(u(g), i == j ? 0.0 : u(g));
            m[at(i) + at(n) * at(j)] = x;
            m[at(j) + at(n) * at(i)] = std::conj(x);
        }
    return m;
}

// Gram-Schmidt on random columns: a unitary matrix.
Matrix random_unitary(int n, std::mt19937& g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix z(at(n) * at(n));
    for (auto& x : z) x = cplx(u(g), u(g));
    for (int j = 0; j < n; ++j) {
        for (int q = 0; q < j; ++q) {
            cplx p{};
            for (int r = 0; r < n; ++r) p += std::conj(z[at(r) + at(n) * at(q)]) * z[at(r) + at(n) * at(j)];
            for (int r = 0; r < n; ++r) z[at(r) + at(n) * at(j)] -= p * z[at(r) + at(n) * at(q)];
        }
        double norm = 0;
        for (int r = 0; r < n; ++r) norm += std::norm(z[at(r) + at(n) * at(j)]);
        for (int r = 0; r < n; ++r) z[at(r) + at(n) * at(j)] /= std::sqrt(norm);
    }
    return z;
}

// z_a^H P z_b.
cplx form(const Matrix& P, const Matrix& z, int n, int a, int b) {
    cplx s{};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) s += std::conj(z[at(r) + at(n) * at(a)]) * P[at(r) + at(n) * at(c)] * z[at(c) + at(n) * at(b)];
    return s;
}

struct Case {
    int n, nspin;
};

TEST(OpticsDipoleBands, BandElementsAreTheMomentumFormsOfTheCoefficients) {
    const double r = 1.0 / std::sqrt(2.0);
    const cplx i(0.0, 1.0);
    for (const Case c : {Case{5, 1}, Case{6, 2}}) {
        std::mt19937 g(static_cast<unsigned>(7 * c.n + c.nspin));
        const Matrix Px = random_hermitian(c.n, g), Py = random_hermitian(c.n, g), Pz = random_hermitian(c.n, g);
        const Matrix Z = random_unitary(c.n, g);
        // The gradient i P in spherical components, (r, c, mu) at r + n (c + n (mu + 1)).
        const std::size_t nn = at(c.n) * at(c.n);
        std::vector<cplx> dipk(3 * nn);
        for (std::size_t e = 0; e < nn; ++e) {
            const cplx gx = i * Px[e], gy = i * Py[e], gz = i * Pz[e];
            dipk[e] = r * (gx - i * gy);
            dipk[nn + e] = gz;
            dipk[2 * nn + e] = -r * (gx + i * gy);
        }
        VelocityMatrices v;
        OPT_DIPBND(dipk, Z, c.n, c.nspin, v);
        ASSERT_EQ(v.order, c.n);
        for (int a = 1; a <= c.n; ++a)
            for (int b = 1; b <= c.n; ++b) {
                const cplx px = form(Px, Z, c.n, a - 1, b - 1), py = form(Py, Z, c.n, a - 1, b - 1), pz = form(Pz, Z, c.n, a - 1, b - 1);
                EXPECT_LT(std::abs(v.at(a, b, 0) - i * pz), 1e-12) << a << " " << b;
                EXPECT_LT(std::abs(v.at(a, b, -1) - r * (i * px + py)), 1e-12) << a << " " << b;
                EXPECT_LT(std::abs(v.at(a, b, 1) - r * (-i * px + py)), 1e-12) << a << " " << b;
            }
        // The band-diagonal z component is i times a real expectation value.
        for (int a = 1; a <= c.n; ++a) EXPECT_LT(std::abs(v.at(a, a, 0).real()), 1e-12);
    }
}

// A matrix that breaks the symmetry of a gradient comes out with it made
// exact: the mean of both sides.
TEST(OpticsDipoleBands, SymmetryOfTheGradientIsMadeExact) {
    const int n = 4;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> dipk(3 * at(n) * at(n));
    for (auto& x : dipk) x = cplx(u(g), u(g));
    Matrix one(at(n) * at(n));
    for (int j = 0; j < n; ++j) one[at(j) + at(n) * at(j)] = 1.0;
    VelocityMatrices v;
    OPT_DIPBND(dipk, one, n, 1, v);
    for (int c = -1; c <= 1; ++c)
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
                const double q = c == 0 ? 1.0 : -1.0;
                EXPECT_LT(std::abs(v.at(b, a, -c) + q * std::conj(v.at(a, b, c))), 1e-14);
            }
    // The z component of a symmetric input's identity transform is its mean.
    const cplx d12 = dipk[at(0) + at(n) * at(1) + at(n) * at(n)], d21 = dipk[at(1) + at(n) * at(0) + at(n) * at(n)];
    EXPECT_LT(std::abs(v.at(1, 2, 0) - 0.5 * (d12 - std::conj(d21))), 1e-14);
}

TEST(OpticsDipoleBands, SizesThatDoNotFitStop) {
    VelocityMatrices v;
    const std::vector<cplx> dipk(3 * 9), states(9), short_states(8);
    EXPECT_ANY_THROW(OPT_DIPBND(dipk, short_states, 3, 1, v));
    EXPECT_ANY_THROW(OPT_DIPBND(dipk, states, 3, 2, v));  // three states cannot hold two spins
    EXPECT_NO_THROW(OPT_DIPBND(dipk, states, 3, 1, v));
}

}  // namespace
}  // namespace devuzu6
