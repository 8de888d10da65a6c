// The innermost valence-density sum against the complex expression it
// writes out, bit for bit, for point counts that end on every lane position
// of the eight-, four-, two- and one-point passes, with any of the four
// coefficients an exact zero.

#include "../src/valence_term.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace density::detail {
namespace {

TEST(ValenceTerm, EveryPointEqualsTheComplexExpressionBitForBit) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    auto z = [&] { return cplx(u(gen), u(gen)); };
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 37}) {
        const std::size_t m = static_cast<std::size_t>(n + 1);
        SideParts a, b;
        for (SideParts* p : {&a, &b})
            for (std::vector<double>* v : {&p->hr, &p->hi, &p->tr, &p->ti}) {
                v->resize(m);
                for (double& x : *v) x = u(gen);
            }
        // Every set of coefficients that are exact zeros (a head outside
        // the basis on either side, none, all): the products they scale
        // are left out, which changes no value.
        for (int zeros = 0; zeros < 16; ++zeros) {
            const cplx F = z();
            const cplx hh = zeros & 1 ? cplx{} : z(), ht = zeros & 2 ? cplx{} : z(), th = zeros & 4 ? cplx{} : z(),
                       tt = zeros & 8 ? cplx{} : z();
            std::vector<cplx> rho(m + 1), want(m + 1);
            for (std::size_t i = 0; i <= m; ++i) rho[i] = want[i] = z();
            for (std::size_t i = 0; i < m; ++i) {
                const cplx h1(a.hr[i], a.hi[i]), t1(a.tr[i], a.ti[i]), h2(b.hr[i], b.hi[i]), t2(b.tr[i], b.ti[i]);
                want[i] += F * (h1 * hh * h2 + h1 * ht * t2 + t1 * th * h2 + t1 * tt * t2);
            }
            add_term(a, b, F, hh, ht, th, tt, rho.data(), n);
            for (std::size_t i = 0; i <= m; ++i) {
                EXPECT_EQ(rho[i].real(), want[i].real()) << "n " << n << " zeros " << zeros << " point " << i;
                EXPECT_EQ(rho[i].imag(), want[i].imag()) << "n " << n << " zeros " << zeros << " point " << i;
            }
        }
    }
}

}  // namespace
}  // namespace density::detail
