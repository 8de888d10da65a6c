// Overlap parameters: the direct sphere integrals agree with the one-centre
// overlaps built from the radial-overlap table, the projection and "sasa"
// variants, the spin-flip block and the envelope blocks' Hermitian pairing.

#include "stage_fixture.h"
#include "../src/augmented_waves.h"

#include "engine/memory_book.h"
#include <gtest/gtest.h>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

struct OverlapStage : Stage {
    OverlapStage(int norbs, int locpro, int ovrmat)
        : Stage({ModelSort{}, ModelSort{8.0, 1.6, 1, 2, 2}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}, 2) {
        setup.norbs = norbs;
        setup.locpro = locpro;
        setup.ovrmat = ovrmat;
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l <= 4; ++l) {
                    setup.alpha(l, t, k, 0) = cplx(0.1 * (l + 1) / (k + 1), 0.0);
                    setup.alphadot(l, t, k, 0) = cplx(0.01 * (l + 1), 0.0);
                }
        setup.sbasis(1, 0, 1, 0) = 0;  // no p head at tail energy 2 for sort 1
        // A spin-dependent energy so the spin-flip integrals differ from the diagonal.
        arrays.ENU(2, 0, 0, 0, 1) += 0.05;
        auto ctx = context();
        BND_POTPAR(ctx, 0);
        BND_PARALLOC(ctx, 0);
        BND_OVRPAR(ctx, 0);
    }
};

double rel(cplx a, cplx b) { return std::abs(a - b) / std::max(1e-300, std::abs(a) + std::abs(b)); }

TEST(OverlapParameters, SphereIntegralsAgreeWithOneCentreOverlaps) {
    OverlapStage st(1, 0, 0);
    const auto& a = st.arrays;
    for (int spin = 0; spin < 2; ++spin)
        for (int t = 0; t < 2; ++t)
            for (int l = 0; l <= st.setup.sorts[static_cast<std::size_t>(t)].lmaxt; ++l)
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2) {
                        SCOPED_TRACE(::testing::Message() << spin << t << l << k1 << k2);
                        EXPECT_LT(rel(a.SPJJ(k1, k2, l, t, 0, spin, 0), a.OJJ(k1, k2, l, t, spin)), 1e-6);
                        EXPECT_EQ(a.PRJJ(k1, k2, l, t, 0, spin, 0), a.SPJJ(k1, k2, l, t, 0, spin, 0));
                        if (l > st.setup.sorts[static_cast<std::size_t>(t)].lmaxb) continue;
                        EXPECT_LT(rel(a.SPHH(k1, k2, l, t, 0, spin, 0), a.OHH(k1, k2, l, t, spin)), 1e-6);
                        EXPECT_LT(rel(a.SPHJ(k1, k2, l, t, 0, spin, 0), a.OHJ(k1, k2, l, t, spin)), 1e-6);
                        EXPECT_LT(rel(a.SPJH(k1, k2, l, t, 0, spin, 0), a.OJH(k1, k2, l, t, spin)), 1e-6);
                        const bool h1 = st.setup.is_basis(l, t, k1, 0), h2 = st.setup.is_basis(l, t, k2, 0);
                        if (!(h1 && h2)) {
                            EXPECT_EQ(a.SPHH(k1, k2, l, t, 0, spin, 0), cplx{});
                        }
                        if (!h1) {
                            EXPECT_EQ(a.SPHJ(k1, k2, l, t, 0, spin, 0), cplx{});
                        }
                        if (!h2) {
                            EXPECT_EQ(a.SPJH(k1, k2, l, t, 0, spin, 0), cplx{});
                        }
                        // Total overlaps: envelope blocks added with one factor QALP per tail.
                        const double q = a.QALP(l, t);
                        if (h2) {
                            EXPECT_LT(rel(a.OVJH(k1, k2, l, t, spin), a.OJH(k1, k2, l, t, spin) + q * a.ENJH(k1, k2, l, t)),
                                      1e-14);
                        }
                    }
    // The envelope blocks pair as a Hermitian whole: ⟨J k1|H k2⟩ = conj⟨H k2|J k1⟩.
    for (int t = 0; t < 2; ++t)
        for (int l = 0; l <= st.setup.sorts[static_cast<std::size_t>(t)].lmaxt + 1; ++l)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    EXPECT_LT(rel(a.ENJH(k1, k2, l, t), std::conj(a.ENHJ(k2, k1, l, t))), 1e-12);
                    EXPECT_LT(rel(a.ENJJ(k1, k2, l, t), std::conj(a.ENJJ(k2, k1, l, t))), 1e-12);
                }
}

TEST(OverlapParameters, ProjectionOnPhiAndSasaOverlaps) {
    OverlapStage st(1, 1, 1);
    const auto& a = st.arrays;
    for (int spin = 0; spin < 2; ++spin)
        for (int l = 0; l <= 2; ++l)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    const double q = a.QALP(l, 0);
                    EXPECT_EQ(a.PRJJ(k1, k2, l, 0, 0, spin, 0),
                              q * q * std::conj(a.AJK(l, 0, k1, 0, spin)) * a.AJK(l, 0, k2, 0, spin));
                    EXPECT_EQ(a.OVJJ(k1, k2, l, 0, spin), a.OJJ(k1, k2, l, 0, spin));
                    EXPECT_EQ(a.OVHH(k1, k2, l, 0, spin), a.OHH(k1, k2, l, 0, spin));
                    EXPECT_EQ(a.OVHJ(k1, k2, l, 0, spin), a.OHJ(k1, k2, l, 0, spin));
                }
}

TEST(OverlapParameters, SpinFlipBlockPairsOppositeSpins) {
    OverlapStage st(2, 0, 0);
    const auto& a = st.arrays;
    for (int k1 = 0; k1 < 2; ++k1)
        for (int k2 = 0; k2 < 2; ++k2) {
            // ⟨J k1 ↑|J k2 ↓⟩ = conj⟨J k2 ↓|J k1 ↑⟩.
            EXPECT_LT(rel(a.SPJJ(k1, k2, 2, 0, 0, 0, 1), std::conj(a.SPJJ(k2, k1, 2, 0, 0, 1, 1))), 1e-12);
        }
    // The d waves of the two spins sit at different energies: the flip block
    // differs from the diagonal one.
    EXPECT_GT(rel(a.SPJJ(0, 0, 2, 0, 0, 0, 1), a.SPJJ(0, 0, 2, 0, 0, 0, 0)), 1e-6);
}

// The stage's arrays stay on the memory book for the run; the work arrays
// only for the call, on top of them, with the call recorded at its peak.
TEST(OverlapParameters, WorkArraysAreChargedForTheCallOnly) {
    OverlapStage st(1, 0, 0);
    engine::MemoryBook book;
    StageContext ctx = st.context();
    ctx.memory = &book;
    st.arrays.ovrpar_allocated = false;  // a run's first call
    BND_OVRPAR(ctx, 0);
    const double kept = book.current();
    EXPECT_GT(kept, 0.0);
    EXPECT_EQ(book.peak_routine(), "<OVRPAR> Subroutine");
    // PHIH and PHIJ (0:NRADMAX, 0:LMAXTMAX, NKAPMAX, NSPIN), four real radial arrays.
    ASSERT_EQ(st.setup.lmaxtmax, 3);
    const double nrad = 1001.0, lt = 4.0;  // the fixture's meshes of 1000 intervals, l up to 3
    EXPECT_NEAR(book.peak() - kept, (32.0 * nrad * lt * 2 * 2 + 32.0 * nrad * lt) / 1048576.0, 1e-12);
    BND_OVRPAR(ctx, 0);  // later calls add nothing that stays
    EXPECT_DOUBLE_EQ(book.current(), kept);
}

TEST(OverlapParameters, SharedAugmentedWavesFollowTheirInputs) {
    // The memo of a panel stage hands out the same waves while nothing they
    // are made from changes, fresh ones after a linearisation energy or the
    // potential moved, and the parameters made through it are bit for bit
    // those made without it.
    OverlapStage st(2, 0, 0);
    ParameterArrays plain;
    detail::AugmentedWavesMemo memo;
    StageContext ctx = st.context();
    ctx.waves = &memo;
    BND_OVRPAR(ctx, 0);
    const auto same = [](const Grid<cplx, 7>& a, const Grid<cplx, 7>& b) {
        std::size_t total = 1;
        for (std::size_t d = 0; d < 7; ++d) {
            if (a.extent(d) != b.extent(d)) return false;
            total *= static_cast<std::size_t>(a.extent(d));
        }
        for (std::size_t n = 0; n < total; ++n) {
            std::array<int, 7> i{};
            std::size_t rest = n;
            for (std::size_t d = 0; d < 7; ++d) {
                i[d] = static_cast<int>(rest % static_cast<std::size_t>(a.extent(d)));
                rest /= static_cast<std::size_t>(a.extent(d));
            }
            const auto at = [&](const Grid<cplx, 7>& g) { return g(i[0], i[1], i[2], i[3], i[4], i[5], i[6]); };
            if (at(a) != at(b)) return false;
        }
        return total > 0;
    };
    BND_OVRPAR(st.context(), 0);
    plain = st.arrays;
    BND_OVRPAR(ctx, 0);
    EXPECT_TRUE(same(st.arrays.SPHH, plain.SPHH));
    EXPECT_TRUE(same(st.arrays.SPJJ, plain.SPJJ));
    EXPECT_TRUE(same(st.arrays.SPHJ, plain.SPHJ));

    const auto first = memo.get(ctx, 1, 0);
    EXPECT_EQ(memo.get(ctx, 1, 0), first);
    EXPECT_EQ(first->head, detail::augmented_waves(ctx, 1, 0).head);
    const auto changed = [&](const char* what) {
        SCOPED_TRACE(what);
        const auto now = memo.get(ctx, 1, 0);
        EXPECT_NE(now, first);
        const detail::AugmentedWaves fresh = detail::augmented_waves(ctx, 1, 0);
        EXPECT_EQ(now->head, fresh.head);
        EXPECT_EQ(now->tail, fresh.tail);
        EXPECT_NE(now->head, first->head);
    };
    const double enu = st.arrays.ENU(1, 1, 0, 0, 1);
    st.arrays.ENU(1, 1, 0, 0, 1) += 0.01;
    changed("energy");
    st.arrays.ENU(1, 1, 0, 0, 1) = enu;
    EXPECT_EQ(memo.get(ctx, 1, 0), first);
    st.potential.sorts[1].rv[0][500] *= 1.001;
    changed("potential");
}

// Tail energies linearised at one energy share their partial waves; the
// augmented waves must be those of a radial solution per tail energy.
TEST(OverlapParameters, AugmentedWavesAtSharedEnergiesMatchOneSolutionPerTailEnergy) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0), cplx(-2.5, 0.0)}});
    for (int l = 0; l <= 3; ++l) st.arrays.ENU(l, 0, 2, 0, 0) = st.arrays.ENU(l, 0, 0, 0, 0);
    st.arrays.ENU(1, 0, 1, 0, 0) = st.arrays.ENU(1, 0, 0, 0, 0);  // one l alike only
    BND_POTPAR(st.context(), 0);
    const StageContext ctx = st.context();
    const detail::AugmentedWaves w = detail::augmented_waves(ctx, 0, 0);
    const SortSphere& sp = st.potential.sorts[0];
    const int lmax = st.setup.sorts[0].lmaxt, n = sp.mesh.nrad;
    const auto col = static_cast<std::size_t>(n + 1);
    for (int k = 0; k < 3; ++k) {
        std::vector<double> enu, phi(col * static_cast<std::size_t>(lmax + 1)), phid(phi.size()), dphi(phi.size()),
            dphid(phi.size());
        for (int l = 0; l <= lmax; ++l) enu.push_back(st.arrays.ENU(l, 0, k, 0, 0));
        radial::RADSOL(enu, phi, phid, dphi, dphid, sp.rv[0], lmax, n, sp.view(), st.setup.sorts[0].lrtv);
        for (int l = 0; l <= lmax; ++l) {
            const cplx ah = st.arrays.AHK(l, 0, k, 0, 0), bh = st.arrays.BHK(l, 0, k, 0, 0);
            const cplx aj = st.arrays.AJK(l, 0, k, 0, 0), bj = st.arrays.BJK(l, 0, k, 0, 0);
            int wrong = 0;
            for (int i = 0; i <= n; ++i) {
                const std::size_t src = static_cast<std::size_t>(i) + col * static_cast<std::size_t>(l);
                if (w.head[w.at(i, l, k, 0)] != ah * phi[src] + bh * phid[src]) ++wrong;
                if (w.tail[w.at(i, l, k, 0)] != aj * phi[src] + bj * phid[src]) ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "k " << k << " l " << l;
        }
    }
}

}  // namespace
}  // namespace potpar
