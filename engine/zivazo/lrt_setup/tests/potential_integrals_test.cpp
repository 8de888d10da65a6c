// The paired radial integrals of a potential between a ket and a bra
// function: each of the two must be, bit for bit, the Simpson total of the
// pointwise integrand, for the mesh lengths that take each branch of the
// rule (no point, a single panel, whole panels, a closing trapezoid).

#include "lrt_setup/potential_integrals.h"

#include "numkernels/complex_product.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lrt_setup {
namespace {

using cplx = std::complex<double>;

TEST(PotentialIntegrals, EachIsTheSimpsonTotalOfItsIntegrand) {
    std::mt19937 rng(3);
    auto uni = [&] { return std::uniform_real_distribution<double>(-2.0, 2.0)(rng); };
    for (const int n : {1, 2, 3, 4, 5, 8, 9, 329, 330}) {
        std::vector<cplx> u0(n), u1(n), k(n), b(n), g(n);
        std::vector<double> w(n);
        for (int i = 0; i < n; ++i) {
            u0[i] = {uni(), uni()};
            u1[i] = {uni(), 1e-3 * uni()};
            k[i] = {uni(), uni()};
            b[i] = {uni(), i % 3 == 0 ? 0.0 : uni()};
            w[i] = 0.5 + 0.25 * uni();
        }
        const double h = 0.0213;
        cplx i0, i1;
        potential_integrals(u0, u1, k, b, w, h, i0, i1);
        const auto want = [&](const std::vector<cplx>& u) {
            for (int i = 0; i < n; ++i) g[i] = numkernels::times(numkernels::times(u[i], k[i]), std::conj(b[i])) * w[i];
            return radial::csimpson_total(h, g);
        };
        const cplx w0 = want(u0), w1 = want(u1);
        EXPECT_EQ(i0.real(), w0.real()) << n;
        EXPECT_EQ(i0.imag(), w0.imag()) << n;
        EXPECT_EQ(i1.real(), w1.real()) << n;
        EXPECT_EQ(i1.imag(), w1.imag()) << n;
        if (n > 2) {
            EXPECT_NE(i0, i1) << n;  // the lanes hold different harmonics
        }
    }
}

}  // namespace
}  // namespace lrt_setup
