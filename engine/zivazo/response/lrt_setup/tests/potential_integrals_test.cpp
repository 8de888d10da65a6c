// The radial integrals of a potential between a ket and a bra function,
// one to four harmonics in one call: each must be, bit for bit, the Simpson
// total of the pointwise integrand, on every vector width the processor
// has, for the mesh lengths that take each branch of the rule (no point, a
// single panel, whole panels, a closing trapezoid).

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
    std::vector<IntegralVectors> kinds = {IntegralVectors::widest, IntegralVectors::plain};
    if (__builtin_cpu_supports("avx")) kinds.push_back(IntegralVectors::avx);
    for (const int n : {1, 2, 3, 4, 5, 8, 9, 329, 330}) {
        std::vector<std::vector<cplx>> u(4, std::vector<cplx>(n));
        std::vector<cplx> k(n), b(n), g(n);
        std::vector<double> w(n);
        for (int i = 0; i < n; ++i) {
            for (std::size_t e = 0; e < 4; ++e) u[e][i] = {uni(), (e == 1 ? 1e-3 : 1.0) * uni()};
            k[i] = {uni(), uni()};
            b[i] = {uni(), i % 3 == 0 ? 0.0 : uni()};
            w[i] = 0.5 + 0.25 * uni();
        }
        const double h = 0.0213;
        std::vector<cplx> want(4);
        for (std::size_t e = 0; e < 4; ++e) {
            for (int i = 0; i < n; ++i) g[i] = numkernels::times(numkernels::times(u[e][i], k[i]), std::conj(b[i])) * w[i];
            want[e] = radial::csimpson_total(h, g);
        }
        const std::vector<std::span<const cplx>> rows(u.begin(), u.end());
        for (const IntegralVectors kind : kinds)
            for (std::size_t count = 1; count <= 4; ++count) {
                std::vector<cplx> got(4, cplx(7.0, 7.0));
                potential_integrals(std::span(rows).first(count), k, b, w, h, got, kind);
                for (std::size_t e = 0; e < 4; ++e) {
                    // Bit for bit, and nothing written past the harmonics asked for.
                    const cplx expect = e < count ? want[e] : cplx(7.0, 7.0);
                    EXPECT_EQ(got[e].real(), expect.real()) << n << " " << count << " " << e << " " << int(kind);
                    EXPECT_EQ(got[e].imag(), expect.imag()) << n << " " << count << " " << e << " " << int(kind);
                }
            }
    }
}

}  // namespace
}  // namespace lrt_setup
