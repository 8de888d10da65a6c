// LIB_BESHANOVL: each array holds the Wronskian quotient of its own pair of
// functions, formed here from the envelope values and slopes at the radius.

#include "numerics/envelope_overlaps.h"

#include "lattice/envelopes.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

TEST(OlderEnvelopeOverlaps, EachArrayHoldsItsPair) {
    const double r = 2.0, w = 1.0;
    const int lmax = 2, n = 2;
    const std::vector<cplx> e{{-0.3, 0.0}, {-0.7, 0.0}};
    const std::size_t size = 2 * 2 * 3;
    std::vector<cplx> kk(size), jk(size), kj(size), jj(size);
    LIB_BESHANOVL(kk, jk, kj, jj, r, w, n, e, lmax);

    std::vector<lattice::Triple> J0(3), J1(3), K0(3), K1(3);
    lattice::BESSEL(r, e[0], w, J0, lmax);
    lattice::BESSEL(r, e[1], w, J1, lmax);
    lattice::LIB_HANKEL(r, e[0], w, K0, lmax);
    lattice::LIB_HANKEL(r, e[1], w, K1, lmax);
    auto wr = [&](const lattice::Triple& x, const lattice::Triple& y, cplx ex, cplx ey) {
        return r * r * (std::conj(x.f) * y.d1 - std::conj(x.d1) * y.f) / (ey - std::conj(ex));
    };
    auto at = [&](const std::vector<cplx>& v, int k, int h, int l) {
        return v[static_cast<std::size_t>(k + n * (h + n * l))];
    };
    for (int l = 0; l <= lmax; ++l) {
        const auto L = static_cast<std::size_t>(l);
        // Row energy 0, column energy 1.
        EXPECT_NEAR(std::abs(at(jk, 0, 1, l) - wr(J0[L], K1[L], e[0], e[1])), 0.0, 1e-12) << l;
        EXPECT_NEAR(std::abs(at(kj, 0, 1, l) - wr(K0[L], J1[L], e[0], e[1])), 0.0, 1e-12) << l;
        EXPECT_NEAR(std::abs(at(kk, 0, 1, l) - wr(K0[L], K1[L], e[0], e[1])), 0.0, 1e-12) << l;
        EXPECT_NEAR(std::abs(at(jj, 0, 1, l) - wr(J0[L], J1[L], e[0], e[1])), 0.0, 1e-12) << l;
        // Real energies: symmetric KK and JJ, JK the transpose of KJ.
        EXPECT_NEAR(std::abs(at(kk, 0, 1, l) - at(kk, 1, 0, l)), 0.0, 1e-12) << l;
        EXPECT_NEAR(std::abs(at(jj, 0, 1, l) - at(jj, 1, 0, l)), 0.0, 1e-12) << l;
        EXPECT_NEAR(std::abs(at(jk, 0, 1, l) - at(kj, 1, 0, l)), 0.0, 1e-12) << l;
        EXPECT_EQ(at(kk, 0, 1, l).imag(), 0.0);
    }
    // Nothing asked for, nothing written.
    std::vector<cplx> untouched(size, cplx(7.0, 7.0));
    LIB_BESHANOVL(untouched, untouched, untouched, untouched, r, w, 0, e, lmax);
    EXPECT_EQ(untouched[0], cplx(7.0, 7.0));
}

}  // namespace
}  // namespace devuzu6
