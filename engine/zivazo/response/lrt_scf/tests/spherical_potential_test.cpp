// DELVZERO's choice of the spherical first-order potential and
// LRT_GVECPOT's listed-wave potential and reset.

#include "lrt_scf/coulomb.h"
#include "lrt_scf/listed_waves.h"
#include "lrt_scf/spherical_potential.h"

#include "response_cell.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;
using testing::wave_index;

// V_00 of spin s, atom a at point i.
cplx v00(int i, int a, int s) { return cplx(1.0 + 0.01 * i + a, 0.5 * s - 0.002 * i); }

// DELVZERO runs over every mix of spin count, key and switch. The boundary value must come out the
// same whatever the key and switch say, while the radial potential follows them. The last block
// then checks that a key outside 0 to 2 stops the run.
TEST(Delvzero, RadpotKeyAndDelradChooseTheSphericalPotential) {
    for (int nspin : {1, 2})
        for (int lrwf : {0, 1, 2})
            for (int delrad : {kDelradOff, kDelradOn}) {
                // A length limit of 0.5 leaves G = 0 as the sole plane wave, which keeps the cell
                // small, as the check uses just the l = 0 sphere part.
                Cell c = make_cell(0.5, 2, nspin, 2.0, 60, 0.1);
                for (int s = 0; s < nspin; ++s)
                    for (int a = 0; a < 2; ++a)
                        for (int i = 0; i <= 60; ++i) c.f.v_mt(i, 0, a, s, 0) = v00(i, a, s);
                SphericalResponse st;
                DELVZERO(2, 1, lrwf, delrad, c.geo, c.f, st);
                for (int s = 0; s < nspin; ++s)
                    for (int a = 0; a < 2; ++a) {
                        // Point 60 is the last mesh point. The boundary value is divided by √(4π),
                        // whereas the potential below keeps the scale of V_00.
                        EXPECT_EQ(st.boundary(2, 1, a, s), v00(60, a, s) / SQRT4PI);
                        const auto v = st.potential(2, 1, a, s);
                        for (int i : {0, 17, 60}) {
                            cplx want = 0.0;
                            // With one spin both terms are spin 0, so the mean is the value
                            // itself. With two, point 17 of atom 0 gives 1.17 − 0.034i and 1.17 +
                            // 0.466i, hence 1.17 + 0.216i for both spins.
                            if (lrwf == 1) want = (v00(i, a, 0) + v00(i, a, nspin - 1)) * 0.5;
                            if (lrwf == 2) want = v00(i, a, s);
                            // This comes last because the switch overrides either key.
                            if (delrad == kDelradOff) want = 0.0;
                            EXPECT_EQ(v[static_cast<std::size_t>(i)], want)
                                << "nspin " << nspin << " lrwf " << lrwf << " delrad " << delrad;
                        }
                    }
            }
    Cell c = make_cell(0.5, 2, 1, 2.0, 60, 0.1);
    SphericalResponse st;
    const auto stop = engine::testing::run_until_stop([&] { DELVZERO(2, 1, 3, kDelradOn, c.geo, c.f, st); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "<DELVZERO> Wrong LRWF key");
}

// The screened potential P of a listed wave, put into the spheres, is the
// continuation of the plane wave P e^{iG·r} from the sphere boundaries that
// the direct Coulomb sums give a plane-wave density ρ with 8πρ/G² = P.
TEST(ListedWavePotential, MatchesTheDirectCoulombContinuationOfTheSameWave) {
    // G² = 2 lies below 1.5² = 2.25, so make_cell lists this wave and wave_index finds it.
    const lattice::Vec3 G{1.0, 1.0, 0.0}, zero{};
    Cell c = make_cell(1.5, 3, 1);
    const int g = wave_index(c.geo, G);
    const cplx P(0.3, -0.8);
    ExcludedWaves ex;
    ex.plzshl = true;
    ex.index = {g};
    ex.g = {G};
    const cplx screened[] = {P};
    LRT_GVECPOT(c.geo, ex, screened, {4, false}, c.f);

    // A second cell keeps the two routes apart, so neither potential can leak into the other.
    Cell d = make_cell(1.5, 3, 1);
    const lattice::Vec3 k = d.geo.wave(zero, g);
    // The Coulomb relation solved for ρ: k = (2π/6)(1, 1, 0) gives k² = 2π²/9, so ρ = P·π/36.
    d.f.rho_pw(g, 0, 0) = P * lattice::dot(k, k) / (8.0 * PI);
    CoulombState st;
    st.pair(2, 1, d.geo);
    // st links the steps: it is set up for the pair, passed through LRT_POISSON, then read by
    // LRT_RADPOT, so the order matters.
    LRT_POISSON(2, 1, zero, 0, d.geo, {}, nullptr, d.f, st);
    LRT_RADPOT(2, 1, d.geo, st, d.f);
    for (int a = 0; a < 2; ++a)
        for (int lm = 1; lm <= 16; ++lm)
            for (int i : {1, 250, 500})
                EXPECT_LT(std::abs(c.f.v_mt(i, lm - 1, a, 0, 0) - d.f.v_mt(i, lm - 1, a, 0, 0)), 1e-13)
                    << "atom " << a << " lm " << lm << " i " << i;
    EXPECT_EQ(c.f.v_pw(g, 0, 0), P);
}

// At G = 0 the wave is the constant P, which equals √(4π)·P·Y_00, so harmonics above the first
// must vanish exactly. The single screened value has to reach both spins.
TEST(ListedWavePotential, ZeroVectorIsAConstantInEverySphere) {
    Cell c = make_cell(1.5, 3, 2);
    const cplx P(-0.25, 0.125);
    ExcludedWaves ex;
    ex.plzshl = true;
    ex.index = {0};
    ex.g = {{0.0, 0.0, 0.0}};
    const cplx screened[] = {P};
    LRT_GVECPOT(c.geo, ex, screened, {5, false}, c.f);
    for (int s = 0; s < 2; ++s) {
        for (int a = 0; a < 2; ++a)
            for (int i : {0, 300, 500}) {
                EXPECT_LT(std::abs(c.f.v_mt(i, 0, a, s, 0) - SQRT4PI * P), 1e-15);
                for (int lm = 2; lm <= 16; ++lm) EXPECT_EQ(c.f.v_mt(i, lm - 1, a, s, 0), cplx{});
            }
        EXPECT_EQ(c.f.v_pw(0, s, 0), P);
    }
}

// Which start modes add the listed waves and which clear the potential.
TEST(ListedWavePotential, StartModeAndSchemeDecideAddingAndClearing) {
    struct Case {
        int scheme, mode;
        bool rmtmat, plzshl;
        const char* want;  // "added", "cleared" or "kept"
    };
    // Adding needs mode 4 or 5, plzshl set and rmtmat unset. For phonons, setting rmtmat turns
    // mode 5 from adding into clearing.
    const Case cases[] = {
        {kPhonons, 4, false, true, "added"},    {kPhonons, 5, false, true, "added"},
        {kPhonons, 4, false, false, "kept"},    {kMagnons, 5, false, true, "added"},
        {kPhonons, 1, false, true, "cleared"},  {kPhonons, 3, false, true, "cleared"},
        {kPhonons, 5, true, true, "cleared"},   {kPhonons, 2, false, true, "kept"},
        {kMagnons, 1, false, true, "kept"},     {kBandResponse, 1, false, true, "kept"},
        {kBandResponse, 2, false, true, "kept"},
    };
    for (const Case& cs : cases) {
        Cell c = make_cell(1.5, 2, 1, 2.0, 60, 0.1);
        c.geo.scheme = cs.scheme;
        // A nonzero start value lets an untouched potential be told from a cleared one.
        const cplx before(1.0, 1.0);
        std::fill(c.f.v_mt.data().begin(), c.f.v_mt.data().end(), before);
        std::fill(c.f.v_pw.data().begin(), c.f.v_pw.data().end(), before);
        ExcludedWaves ex;
        ex.plzshl = cs.plzshl;
        // Wave 3 is (−1, 0, 0) in make_cell's loop order.
        ex.index = {3};
        ex.g = {c.geo.gplw[3]};
        const cplx screened[] = {cplx(0.5, 0.0)};
        LRT_GVECPOT(c.geo, ex, screened, {cs.mode, cs.rmtmat}, c.f);
        // Anything neither zero nor the start value counts as added; here that would be 1.5 + i.
        const std::string got = c.f.v_pw(3, 0, 0) == cplx{}     ? "cleared"
                                : c.f.v_pw(3, 0, 0) == before   ? "kept"
                                                                : "added";
        EXPECT_EQ(got, cs.want) << "scheme " << cs.scheme << " mode " << cs.mode;
        // Clearing must reach the whole sphere array, not just the wave looked at above.
        if (got == std::string("cleared")) {
            for (const cplx& x : c.f.v_mt.data()) ASSERT_EQ(x, cplx{});
        }
    }
}

}  // namespace
}  // namespace lrt_scf
