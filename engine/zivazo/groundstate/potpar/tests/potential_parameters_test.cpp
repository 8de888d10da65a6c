// Potential parameters and one-centre matrices against independent
// evaluations: the partial waves and envelopes recomputed here, the matching
// conditions at the sphere radius and direct radial integrals of the
// augmented functions.

#include "stage_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <tuple>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

struct Waves {
    std::vector<double> phi, phid, dphi, dphid;
    std::vector<radial::EnuValues> ends;
};

Waves waves_at(const Stage& st, int sort, int k, int pan, int spin) {
    const SortSphere& sp = st.potential.sorts[static_cast<std::size_t>(sort)];
    const int lmax = st.setup.sorts[static_cast<std::size_t>(sort)].lmaxt;
    std::vector<double> e;
    for (int l = 0; l <= lmax; ++l) e.push_back(st.arrays.ENU(l, sort, k, pan, spin));
    const std::size_t n = static_cast<std::size_t>(sp.mesh.nrad + 1) * e.size();
    Waves w{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
            std::vector<radial::EnuValues>(e.size())};
    const auto& rv = sp.rv[static_cast<std::size_t>(spin)];
    const int mode = st.setup.sorts[static_cast<std::size_t>(sort)].lrtv;
    radial::RADSOL(e, w.phi, w.phid, w.dphi, w.dphid, rv, lmax, sp.mesh.nrad, sp.view(), mode);
    radial::RADSCH_ENU(e, w.ends, rv, lmax, sp.view(), mode);
    return w;
}

TEST(PotentialParameters, AugmentedFunctionsMatchEnvelopesAtTheSphere) {
    // Bare and screened tails, two tail energies, two spins.
    for (double alpha : {0.0, 0.35}) {
        Stage st({ModelSort{}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}, 2);
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l <= 4; ++l) st.setup.alpha(l, 0, k, 0) = cplx(alpha * (l + 1), 0.0);
        BND_POTPAR(st.context(), 0);
        const double S = st.potential.sorts[0].smt();
        const auto nr = static_cast<std::size_t>(st.potential.sorts[0].mesh.nrad);
        for (int spin = 0; spin < 2; ++spin)
            for (int k = 0; k < 2; ++k) {
                const Waves w = waves_at(st, 0, k, 0, spin);
                std::vector<lattice::Triple> jb(4), hk(4);
                lattice::BESSEL(S, st.setup.ek(k, 0), S, jb, 3);
                lattice::LIB_HANKEL(S, st.setup.ek(k, 0), S, hk, 3);
                for (int l = 0; l <= 3; ++l) {
                    SCOPED_TRACE("alpha " + std::to_string(alpha) + " spin " + std::to_string(spin) + " k " +
                                 std::to_string(k) + " l " + std::to_string(l));
                    const std::size_t at = nr + (nr + 1) * static_cast<std::size_t>(l);
                    const double ph = w.phi[at], pd = w.phid[at], dph = w.dphi[at], dpd = w.dphid[at];
                    const radial::EnuValues& v = w.ends[static_cast<std::size_t>(l)];
                    EXPECT_NEAR(S * v.phis * v.phidots * (v.dlogs - v.dlogdots), 1.0, 1e-12);
                    // The slope of φ̇ that the integration gives agrees with the
                    // one the normalisation implies to the mesh accuracy.
                    EXPECT_NEAR(S * S * (ph * dpd - dph * pd), -1.0, 2e-6);
                    const cplx x = st.setup.alpha(l, 0, k, 0) / st.arrays.QALP(l, 0);
                    const cplx K = hk[static_cast<std::size_t>(l)].f, Kp = hk[static_cast<std::size_t>(l)].d1;
                    const cplx J = jb[static_cast<std::size_t>(l)].f - x * K;
                    const cplx Jp = jb[static_cast<std::size_t>(l)].d1 - x * Kp;
                    const cplx ah = st.arrays.AHK(l, 0, k, 0, spin), bh = st.arrays.BHK(l, 0, k, 0, spin);
                    const cplx aj = st.arrays.AJK(l, 0, k, 0, spin), bj = st.arrays.BJK(l, 0, k, 0, spin);
                    EXPECT_LT(std::abs(ah * ph + bh * pd - K), 1e-12 * (std::abs(ah * ph) + std::abs(bh * pd)));
                    EXPECT_LT(std::abs(aj * ph + bj * pd - J), 1e-12 * (std::abs(aj * ph) + std::abs(bj * pd)));
                    // The slope of φ̇ integrated on the mesh carries the mesh error;
                    // a wrong sign or factor is O(1).
                    EXPECT_LT(std::abs(ah * dph + bh * dpd - Kp), 1e-3 * (std::abs(ah * dph) + std::abs(bh * dpd)));
                    EXPECT_LT(std::abs(aj * dph + bj * dpd - Jp), 1e-3 * (std::abs(aj * dph) + std::abs(bj * dpd)));
                    EXPECT_LT(std::abs(st.arrays.JKS(l, 0, k, 0, spin) - J), 1e-14 * std::abs(J) + 1e-300);
                    EXPECT_NEAR(st.arrays.DNU(l, 0, k, 0, spin), v.dlogs, 1e-12);
                    EXPECT_NEAR(st.arrays.QALP(l, 0), 6.8 / S / (2 * l + 1), 1e-14);
                }
            }
    }
}

// A node of φ crossing the sphere radius is no breakdown: a·φ + b·φ̇ still
// spans the envelope, and a, b are smooth in the energy through the node,
// where D = Sφ'/φ passes through infinity. Swept through the node of the s
// wave, the augmented head and tail must keep the envelope's value and slope
// (the partial waves and envelopes recomputed here) and a, b must not jump.
TEST(PotentialParameters, MatchingStaysExactAndSmoothAsANodeCrossesTheSphereRadius) {
    Stage probe({ModelSort{}}, {{cplx(-0.1, 0.0)}});
    const SortSphere& sp = probe.potential.sorts[0];
    const double S = sp.smt();
    auto phi_s = [&](double e) { return radial::enu_values(e, 0, sp.rv[0], sp.view(), 0).phis; };
    // The first energy above −0.5 Ry where φ_s(S) changes sign, by bisection.
    double lo = -0.5, hi = lo;
    while (phi_s(lo) * phi_s(hi + 0.05) > 0.0) hi = lo = hi + 0.05;
    hi += 0.05;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) (phi_s(lo) * phi_s(0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
    const double e_node = 0.5 * (lo + hi);

    struct Coefficients {
        cplx ah, bh, aj, bj;
        double dnu;
    };
    const std::vector<double> offsets{-1e-2, -1e-4, -1e-6, -1e-8, 1e-8, 1e-6, 1e-4, 1e-2};
    std::vector<Coefficients> swept;
    for (double de : offsets) {
        SCOPED_TRACE(::testing::Message() << "E - E_node = " << de);
        Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}});
        st.setup.alpha(0, 0, 0, 0) = cplx(0.35, 0.0);
        st.arrays.ENU(0, 0, 0, 0, 0) = e_node + de;
        BND_POTPAR(st.context(), 0);
        const Waves w = waves_at(st, 0, 0, 0, 0);
        const double ph = w.phi[sp.mesh.nrad], pd = w.phid[sp.mesh.nrad];
        const double dph = w.dphi[sp.mesh.nrad], dpd = w.dphid[sp.mesh.nrad];
        std::vector<lattice::Triple> jb(1), hk(1);
        lattice::BESSEL(S, st.setup.ek(0, 0), S, jb, 0);
        lattice::LIB_HANKEL(S, st.setup.ek(0, 0), S, hk, 0);
        const cplx x = st.setup.alpha(0, 0, 0, 0) / st.arrays.QALP(0, 0);
        const cplx K = hk[0].f, Kp = hk[0].d1, J = jb[0].f - x * K, Jp = jb[0].d1 - x * Kp;
        const Coefficients c{st.arrays.AHK(0, 0, 0, 0, 0), st.arrays.BHK(0, 0, 0, 0, 0), st.arrays.AJK(0, 0, 0, 0, 0),
                             st.arrays.BJK(0, 0, 0, 0, 0), st.arrays.DNU(0, 0, 0, 0, 0)};
        for (const auto& [a, b, f, fp] : {std::tuple{c.ah, c.bh, K, Kp}, std::tuple{c.aj, c.bj, J, Jp}}) {
            const double scale = std::abs(a * ph) + std::abs(b * pd) + std::abs(a * dph) + std::abs(b * dpd);
            // The value exactly; the slope to the mesh accuracy of the integrated
            // slopes (2e-6 here), never that error multiplied by |D|.
            EXPECT_LT(std::abs(a * ph + b * pd - f), 1e-12 * scale);
            EXPECT_LT(std::abs(a * dph + b * dpd - fp), 1e-5 * scale);
        }
        swept.push_back(c);
    }
    // The sweep does reach the node: |D| grows past 10^6 on both sides.
    EXPECT_GT(std::abs(swept[3].dnu), 1e6);
    EXPECT_LT(swept[3].dnu * swept[4].dnu, 0.0);
    // a and b change by O(ΔE) across the node, 2e-8 Ry wide, as they do over
    // 2e-4 Ry scaled down: no term of order 1/φ(S).
    const auto jump = [&](std::size_t i, std::size_t j) {
        const Coefficients &p = swept[i], &q = swept[j];
        return std::abs(p.ah - q.ah) + std::abs(p.bh - q.bh) + std::abs(p.aj - q.aj) + std::abs(p.bj - q.bj);
    };
    EXPECT_GT(jump(1, 6), 0.0);
    EXPECT_LT(jump(3, 4), 1e-3 * jump(1, 6));
    EXPECT_LT(jump(2, 5), 1e-1 * jump(1, 6));
}

TEST(PotentialParameters, RadialOverlapsBetweenTailEnergies) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0), cplx(-2.5, 0.0)}});
    // Tail energies 2 and 3: ENU equal within 1e-5 at l = 0 and 2e-5 apart at l = 1.
    st.arrays.ENU(0, 0, 2, 0, 0) = st.arrays.ENU(0, 0, 1, 0, 0) + 0.9e-5;
    st.arrays.ENU(1, 0, 2, 0, 0) = st.arrays.ENU(1, 0, 1, 0, 0) + 2e-5;
    BND_POTPAR(st.context(), 0);
    const auto& a = st.arrays;
    const SortSphere& sp = st.potential.sorts[0];
    const Waves w0 = waves_at(st, 0, 0, 0, 0), w1 = waves_at(st, 0, 1, 0, 0);
    const auto col = static_cast<std::size_t>(sp.mesh.nrad + 1);
    for (int l = 0; l <= 3; ++l) {
        // Direct trapezoid-free check: the Simpson sum of r² f g dr/dx.
        std::vector<double> f(col), fi(col);
        for (std::size_t i = 1; i < col; ++i)
            f[i] = sp.mesh.r[i] * sp.mesh.r[i] * w1.phid[i + col * l] * w0.phi[i + col * l] * sp.mesh.dr[i];
        radial::LIB_SIMPSON(sp.mesh.h, f, fi);
        EXPECT_NEAR(a.DTPH(1, 0, l, 0, 0), fi.back(), 1e-12) << l;
        for (int k1 = 0; k1 < 3; ++k1) {
            EXPECT_EQ(a.PHPH(k1, k1, l, 0, 0), 1.0);
            EXPECT_EQ(a.PHDT(k1, k1, l, 0, 0), 0.0);
            for (int k2 = 0; k2 < 3; ++k2) {
                EXPECT_EQ(a.PHPH(k1, k2, l, 0, 0), a.PHPH(k2, k1, l, 0, 0));
                EXPECT_EQ(a.DTDT(k1, k2, l, 0, 0), a.DTDT(k2, k1, l, 0, 0));
                EXPECT_EQ(a.PHDT(k1, k2, l, 0, 0), a.DTPH(k2, k1, l, 0, 0));
            }
        }
        // Normalised partial waves at different energies overlap by less than one.
        EXPECT_LT(a.PHPH(1, 0, l, 0, 0), 1.0);
    }
    // Within 1e-5 Ry: the same-energy values without integration.
    EXPECT_EQ(a.PHPH(2, 1, 0, 0, 0), 1.0);
    EXPECT_EQ(a.PHDT(2, 1, 0, 0, 0), 0.0);
    EXPECT_EQ(a.DTDT(2, 1, 0, 0, 0), a.DTDT(2, 2, 0, 0, 0));
    // 2e-5 Ry apart: integrated.
    EXPECT_NE(a.PHDT(2, 1, 1, 0, 0), 0.0);
    EXPECT_NEAR(a.PHPH(2, 1, 1, 0, 0), 1.0, 1e-8);
}

// A tail energy linearised where an earlier one is takes that one's partial
// waves: its parameters and its overlaps with a third tail energy must be
// exactly those it gets when it solves on its own.
TEST(PotentialParameters, PartialWavesSharedAtEqualEnergiesAreTheirOwn) {
    const std::vector<std::vector<cplx>> tails{{cplx(-0.1, 0.0), cplx(-1.0, 0.0), cplx(-2.5, 0.0)}};
    Stage shared({ModelSort{}}, tails), apart({ModelSort{}}, tails);
    for (Stage* st : {&shared, &apart})
        for (int l = 0; l <= 3; ++l) st->arrays.ENU(l, 0, 2, 0, 0) = st->arrays.ENU(l, 0, 0, 0, 0);
    for (int l = 0; l <= 3; ++l) apart.arrays.ENU(l, 0, 0, 0, 0) -= 0.05;  // tail energy 3 solves on its own
    BND_POTPAR(shared.context(), 0);
    BND_POTPAR(apart.context(), 0);
    const auto &x = shared.arrays, &y = apart.arrays;
    for (int l = 0; l <= 3; ++l) {
        SCOPED_TRACE("l " + std::to_string(l));
        EXPECT_EQ(x.DNU(l, 0, 2, 0, 0), y.DNU(l, 0, 2, 0, 0));
        EXPECT_EQ(x.PNU(l, 0, 2, 0, 0), y.PNU(l, 0, 2, 0, 0));
        EXPECT_EQ(x.AHK(l, 0, 2, 0, 0), y.AHK(l, 0, 2, 0, 0));
        EXPECT_EQ(x.BJK(l, 0, 2, 0, 0), y.BJK(l, 0, 2, 0, 0));
        EXPECT_EQ(x.DTDT(2, 2, l, 0, 0), y.DTDT(2, 2, l, 0, 0));
        EXPECT_EQ(x.PHPH(2, 1, l, 0, 0), y.PHPH(2, 1, l, 0, 0));
        EXPECT_EQ(x.PHDT(2, 1, l, 0, 0), y.PHDT(2, 1, l, 0, 0));
        EXPECT_EQ(x.DTPH(2, 1, l, 0, 0), y.DTPH(2, 1, l, 0, 0));
        EXPECT_EQ(x.DTDT(2, 1, l, 0, 0), y.DTDT(2, 1, l, 0, 0));
        // At one energy the shared tail energies are alike.
        EXPECT_EQ(x.PHPH(2, 0, l, 0, 0), 1.0);
        EXPECT_EQ(x.DNU(l, 0, 2, 0, 0), x.DNU(l, 0, 0, 0, 0));
    }
}

TEST(PotentialParameters, BoundStateMismatchIsWarnedAndCounted) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}});
    st.setup.mnu(2, 0, 0, 0) = kBoundEnergy;
    st.arrays.DHLOG(2, 0, 0, 0, 0) = 123.0;
    st.setup.mnu(1, 0, 0, 0) = kBoundEnergy;  // within 1e-5: no warning
    st.arrays.DHLOG(1, 0, 0, 0, 0) = waves_at(st, 0, 0, 0, 0).ends[1].dlogs + 0.5e-5;
    engine::testing::CapturedOutput out;
    BND_POTPAR(st.context(), 0);
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Warning from <POTPAR>:");
    EXPECT_EQ(lines[1].substr(0, 18), "Dnu mismatch :Enu=");
    EXPECT_NE(lines[1].find(" DHlog=  123.0000     in  2  1  1  1  1"), std::string::npos) << lines[1];
    EXPECT_EQ(st.report.dnu_mismatch, 1);
    EXPECT_FALSE(st.report.clean());
}

TEST(PotentialParameters, VanishingEnvelopeStopsNamingSortAndL) {
    // κ² = 0 screened with α = 1/QALP at l = 0 makes J = J − K = 1 − 1 = 0 at S
    // (K_0 = w/r = 1 and J_0 = 1 when the scaling radius is S).
    Stage st({ModelSort{}}, {{cplx(0.0, 0.0)}});
    const double q0 = (st.setup.alat / st.potential.sorts[0].smt());
    st.setup.alpha(0, 0, 0, 0) = cplx(q0, 0.0);
    engine::testing::CapturedOutput out;
    try {
        BND_POTPAR(st.context(), 0);
        FAIL() << "no stop";
    } catch (const engine::RunStop&) {
        EXPECT_EQ(out.lines_containing("Terminated in <BND_POTPAR>:"), 1);
        EXPECT_EQ(out.lines_containing("screened tail envelope vanishes at the sphere radius of sort 1, l = 0"), 1);
    }
}

TEST(OneCentreMatrices, OverlapsAreIntegralsOfTheAugmentedFunctions) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}});
    st.setup.alpha(1, 0, 0, 0) = 0.2;
    st.setup.sbasis(2, 0, 1, 0) = 0;  // tail energy 2 has no d head
    auto ctx = st.context();
    BND_POTPAR(ctx, 0);
    BND_PARALLOC(ctx, 0);
    const auto& a = st.arrays;
    const SortSphere& sp = st.potential.sorts[0];
    const auto col = static_cast<std::size_t>(sp.mesh.nrad + 1);
    const Waves w[2] = {waves_at(st, 0, 0, 0, 0), waves_at(st, 0, 1, 0, 0)};
    auto augmented = [&](int k, int l, bool head) {
        const cplx A = head ? a.AHK(l, 0, k, 0, 0) : a.AJK(l, 0, k, 0, 0);
        const cplx B = head ? a.BHK(l, 0, k, 0, 0) : a.BJK(l, 0, k, 0, 0);
        std::vector<cplx> u(col);
        for (std::size_t i = 0; i < col; ++i)
            u[i] = A * w[k].phi[i + col * l] + B * w[k].phid[i + col * l];
        return u;
    };
    auto integral = [&](const std::vector<cplx>& f, const std::vector<cplx>& g) {
        std::vector<cplx> x(col), xi(col);
        for (std::size_t i = 1; i < col; ++i) x[i] = sp.mesh.r[i] * sp.mesh.r[i] * std::conj(f[i]) * g[i] * sp.mesh.dr[i];
        radial::LIB_CSIMPSON(sp.mesh.h, x, xi);
        return xi.back();
    };
    for (int l = 0; l <= 3; ++l) {
        const double q = a.QALP(l, 0);
        for (int k1 = 0; k1 < 2; ++k1)
            for (int k2 = 0; k2 < 2; ++k2) {
                SCOPED_TRACE("l " + std::to_string(l) + " k1 " + std::to_string(k1) + " k2 " + std::to_string(k2));
                const cplx ojj = q * q * integral(augmented(k1, l, false), augmented(k2, l, false));
                EXPECT_LT(std::abs(a.OJJ(k1, k2, l, 0, 0) - ojj), 1e-9 * std::abs(ojj) + 1e-12);
                EXPECT_LT(std::abs(a.OJJ(k1, k2, l, 0, 0) - std::conj(a.OJJ(k2, k1, l, 0, 0))),
                          1e-9 * std::abs(ojj) + 1e-12);
                if (l > 2) continue;
                const bool h1 = !(l == 2 && k1 == 1), h2 = !(l == 2 && k2 == 1);
                const cplx ohh = h1 && h2 ? integral(augmented(k1, l, true), augmented(k2, l, true)) : cplx{};
                const cplx ohj = h1 ? q * integral(augmented(k1, l, true), augmented(k2, l, false)) : cplx{};
                const cplx ojh = h2 ? q * integral(augmented(k1, l, false), augmented(k2, l, true)) : cplx{};
                EXPECT_LT(std::abs(a.OHH(k1, k2, l, 0, 0) - ohh), 1e-9 * std::abs(ohh) + 1e-12);
                EXPECT_LT(std::abs(a.OHJ(k1, k2, l, 0, 0) - ohj), 1e-9 * std::abs(ohj) + 1e-12);
                EXPECT_LT(std::abs(a.OJH(k1, k2, l, 0, 0) - ojh), 1e-9 * std::abs(ojh) + 1e-12);
                if (!h1 || !h2) {
                    EXPECT_EQ(a.OHH(k1, k2, l, 0, 0), cplx{});
                    EXPECT_EQ(a.HHH(k1, k2, l, 0, 0), cplx{});
                }
                if (k1 == k2 && h1) {
                    // H − E·O of the head with itself is conj(a)·b (H φ̇ = E φ̇ + φ).
                    const cplx ah = a.AHK(l, 0, k1, 0, 0), bh = a.BHK(l, 0, k1, 0, 0);
                    const double e = a.ENU(l, 0, k1, 0, 0);
                    EXPECT_LT(std::abs(a.HHH(k1, k1, l, 0, 0) - e * a.OHH(k1, k1, l, 0, 0) - std::conj(ah) * bh),
                              1e-10 * std::abs(ah * bh));
                }
            }
    }
}

TEST(OneCentreMatrices, SortWithoutBasisGetsOnlyTailTailBlocks) {
    Stage st({ModelSort{}, ModelSort{8.0, 1.6, -1, 2, 2}}, {{cplx(-0.1, 0.0)}});
    auto ctx = st.context();
    BND_POTPAR(ctx, 0);
    // Mark the head arrays of sort 2 to see that they are left alone.
    BND_PARALLOC(ctx, 0);
    st.arrays.OHH(0, 0, 0, 1, 0) = 7.0;
    BND_PARALLOC(ctx, 0);
    EXPECT_EQ(st.arrays.OHH(0, 0, 0, 1, 0), cplx(7.0));
    EXPECT_NE(st.arrays.OJJ(0, 0, 2, 1, 0), cplx{});
    EXPECT_NE(st.arrays.HJJ(0, 0, 2, 1, 0), cplx{});
}

}  // namespace
}  // namespace potpar
