// The first-order Hubbard potential is the derivative of the ground-state
// Hubbard potential minus its double counting (HUB_HUBPOT) with respect to
// the occupation matrices: both are linear in them, so a central difference
// is exact to rounding.

#include "lrt_scf/hubbard_potential.h"

#include "potential/lda_u.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lrt_scf {
namespace {

using zivazo::hub::cplx;
using zivazo::hub::HubRunInputs;
using zivazo::hub::HubState;
using zivazo::hub::LocalSet;
using zivazo::hub::ShellTable;

// Everything one evaluation needs, held by value, so copying a Case gives an independent Hubbard
// state that can be changed without touching the original.
struct Case {
    HubRunInputs run;
    HubState hub;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
};

// One atom with s, p and d shells, the d shell correlated with (sigmai, dcount).
Case make_case(int nspin, int norbs, int sigmai, int dcount) {
    Case c;
    c.run.natom = 1;
    c.run.nspin = nspin;
    c.run.norbs = norbs;
    c.run.sort_of_atom = {0};
    c.run.lmaxb = {2};
    c.hub.ctrl.scheme = zivazo::hub::SCHEME_LDAU;
    auto& corr = c.hub.corr;
    // Atoms count from 1 in these tables, and a shell entry is addressed as (l, 1). Only (2, 1) is
    // switched on, so s and p stay uncorrelated.
    corr.catom = {1};
    corr.cshell = ShellTable<int>(2, 1, 0);
    corr.cshell(2, 1) = 1;
    corr.sigmai = ShellTable<int>(2, 1, 0);
    corr.dcount = ShellTable<int>(2, 1, 0);
    corr.sigmai(2, 1) = sigmai;
    corr.dcount(2, 1) = dcount;
    corr.fixsig = ShellTable<int>(2, 1, 0);
    corr.ispl = ShellTable<int>(2, 1, 0);
    corr.aconst = ShellTable<double>(2, 1, 0.5);
    corr.split = ShellTable<double>(2, 1, 0.0);
    corr.axmag = ShellTable<zivazo::hub::Axis>(2, 1, {0, 0, 1});
    corr.slater = ShellTable<std::vector<double>>(2, 1, {});
    corr.slater(2, 1) = {0.5, 0.6, 0.38};
    const int nlb = harmonics::lblock_length(2);
    // Every kind gets the same shape, which ground_potential relies on when it walks the
    // occupation and potential arrays with one flat index.
    for (int k = 0; k < zivazo::hub::LOCAL_KINDS; ++k) c.hub.mats.local[static_cast<std::size_t>(k)] = LocalSet(nlb, 1, nspin, norbs);
    return c;
}

// A Hermitian d block per spin and block, different in each.
void fill(LocalSet& d, int nspin, int norbs, double scale) {
    // Only m2 >= m1 is generated and the mirror element is its conjugate. With scale 1, spin 1 and
    // block 1, (0, 0) is 0.3 + 0.05 + 0.02 = 0.37, while (-2, -1) is 0.02 + 0.03i and (-1, -2) is
    // 0.02 - 0.03i.
    for (int b = 1; b <= norbs; ++b)
        for (int s = 1; s <= nspin; ++s)
            for (int m1 = -2; m1 <= 2; ++m1)
                for (int m2 = m1; m2 <= 2; ++m2) {
                    const cplx v = m1 == m2 ? cplx(scale * (0.3 + 0.1 * m1 + 0.05 * s + 0.02 * b), 0.0)
                                            : scale * cplx(0.03 * (m1 + 3) - 0.01 * s, 0.02 * (m2 - m1) + 0.01 * b);
                    d(harmonics::lblock_index(2, m1, m2), 1, s, b) = v;
                    // On the diagonal this rewrites the same element, which is harmless because v
                    // is real there.
                    d(harmonics::lblock_index(2, m2, m1), 1, s, b) = std::conj(v);
                }
}

// V − Vdc of HUB_HUBPOT at D0 + t δD.
LocalSet ground_potential(const Case& base, LocalSet d0, LocalSet delta, double t) {
    // Work on a copy, so the evaluations at +t and -t start from the same state.
    Case c = base;
    LocalSet& D = c.hub.mats.local[zivazo::hub::DHUB];
    for (std::size_t i = 0; i < D.data().size(); ++i)
        D.data()[i] = d0.data()[i] + t * delta.data()[i];
    // The occupations must be in place before this call; both potentials are read from the same
    // state afterwards.
    potential::HUB_HUBPOT(c.hub, c.run, c.gaunt);
    LocalSet out = c.hub.mats.local[zivazo::hub::VHUB];
    LocalSet& dc = c.hub.mats.local[zivazo::hub::VDBC];
    for (std::size_t i = 0; i < out.data().size(); ++i) out.data()[i] -= dc.data()[i];
    return out;
}

TEST(FirstOrderHubbard, IsTheDerivativeOfTheGroundStatePotential) {
    struct Row {
        int nspin, norbs, sigmai, dcount;
    };
    const Row rows[] = {{2, 1, 11, 11}, {2, 2, 11, 11}, {2, 2, 12, 12}, {2, 2, 11, 21}, {2, 1, 12, 22},
                        {2, 2, 0, 13},  {2, 2, 11, 0},  {1, 1, 11, 11}, {1, 1, 11, 24}, {2, 2, 11, 30}};
    for (const Row& r : rows) {
        const Case base = make_case(r.nspin, r.norbs, r.sigmai, r.dcount);
        const int nlb = harmonics::lblock_length(2);
        LocalSet d0(nlb, 1, r.nspin, r.norbs), delta(nlb, 1, r.nspin, r.norbs), dv(nlb, 1, r.nspin, r.norbs);
        fill(d0, r.nspin, r.norbs, 1.0);
        fill(delta, r.nspin, r.norbs, -0.7);
        // Without this, delta would be just -0.7 times d0 and only that one direction would be
        // tested. The element goes from -0.7 * 0.47 = -0.329 to 0.071; being real and diagonal, it
        // keeps delta Hermitian.
        delta(harmonics::lblock_index(2, 1, 1), 1, 1, 1) += 0.4;  // unlike d0 in shape
        LRT_HUBPOT(base.hub, base.run, base.gaunt, delta, dv);
        // Full steps of t = 1 serve because the constant part cancels in the difference and no
        // higher-order terms remain, so a small step would only amplify rounding.
        LocalSet plus = ground_potential(base, d0, delta, 1.0), minus = ground_potential(base, d0, delta, -1.0);
        double largest = 0.0;
        for (std::size_t i = 0; i < dv.data().size(); ++i) {
            const cplx want = (plus.data()[i] - minus.data()[i]) / 2.0;
            largest = std::max(largest, std::abs(want));
            EXPECT_LT(std::abs(dv.data()[i] - want), 1e-13)
                << "nspin " << r.nspin << " norbs " << r.norbs << " sigmai " << r.sigmai << " dcount " << r.dcount << " element " << i;
        }
        // Guards against a match of zeros with zeros. A row with sigmai 0 and dcount 0 or 30 would
        // be exempt.
        if (r.sigmai != 0 || (r.dcount != 0 && r.dcount != 30)) {
            EXPECT_GT(largest, 0.01) << r.sigmai << " " << r.dcount;
        }
    }
}

TEST(FirstOrderHubbard, OtherSchemesAddNothingAndFixedLevelsStop) {
    Case c = make_case(2, 1, 11, 11);
    const int nlb = harmonics::lblock_length(2);
    LocalSet dd(nlb, 1, 2, 1), dv(nlb, 1, 2, 1);
    fill(dd, 2, 1, 1.0);
    c.hub.ctrl.scheme = zivazo::hub::SCHEME_IMA;
    LRT_HUBPOT(c.hub, c.run, c.gaunt, dd, dv);
    for (const cplx& x : dv.data()) EXPECT_EQ(x, cplx{});
    // A fresh case restores the LDAU scheme, so the call gets as far as the double-counting
    // choice; dd and dv still fit its two spins and one block.
    Case f = make_case(2, 1, 11, 40);
    const auto stop = engine::testing::run_until_stop([&] { LRT_HUBPOT(f.hub, f.run, f.gaunt, dd, dv); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "Wrong double counting for this MODE");
}

}  // namespace
}  // namespace lrt_scf
