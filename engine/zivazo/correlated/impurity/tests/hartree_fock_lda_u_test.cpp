// The Hartree-Fock impurity solver against the LDA+U potential: on the same
// correlated-electron settings (the d shell of examples/nio, its Slater
// integrals, the full Hartree-Fock static self-energy and the fully
// localised double counting) and the same occupation matrix, one impurity
// step of the DMFT scheme gives the Hubbard and double-counting potentials
// of the LDA+U scheme element by element, and its interaction and
// double-counting energies are those of the LDA+U energy term.  The
// occupation matrix is not diagonal, so the exchange terms of the full
// interaction take part.

#include "step_fixture.h"

#include "impurity/dmft_energy.h"
#include "potential/lda_u.h"

#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <complex>

namespace {

using impurity::testing::OneShell;
using zivazo::hub::cplx;
using zivazo::hub::LocalSet;

constexpr int kD = 2;

// The HUBFILE choices of both runs: sigmai = matnscf, dcount = u(ns-a),
// aconst = 0.5, and the nickel d shell's F0, F2, F4 (Ry).
void settle(OneShell& s) {
    auto& c = s.hub.corr;
    c.sigmai(kD, 1) = 11;
    c.dcount(kD, 1) = 11;
    c.aconst(kD, 1) = 0.5;
    c.slater(kD, 1) = {0.58799, 0.60155, 0.37597};
    c.ispl = zivazo::hub::ShellTable<int>(kD, 1, 0);
    c.split = zivazo::hub::ShellTable<double>(kD, 1, 0.0);
    c.axmag = zivazo::hub::ShellTable<zivazo::hub::Axis>(kD, 1, {0.0, 0.0, 1.0});
    // A Hermitian occupation with off-diagonal elements in both spins.
    LocalSet& dhub = s.hub.mats.local[zivazo::hub::DHUB];
    const double up[5] = {0.97, 0.95, 0.62, 0.96, 0.93}, dn[5] = {0.91, 0.30, 0.88, 0.35, 0.90};
    for (int m = -2; m <= 2; ++m) {
        dhub(s.element(m, m), 1, 1, 1) = up[m + 2];
        dhub(s.element(m, m), 1, 2, 1) = dn[m + 2];
    }
    const cplx a(-0.03, 0.01), b(0.12, -0.04), d(0.02, 0.05);
    for (int sp = 1; sp <= 2; ++sp) {
        const double f = sp == 1 ? 1.0 : -2.0;
        dhub(s.element(-2, 2), 1, sp, 1) = f * a;
        dhub(s.element(2, -2), 1, sp, 1) = std::conj(f * a);
        dhub(s.element(-1, 1), 1, sp, 1) = f * b;
        dhub(s.element(1, -1), 1, sp, 1) = std::conj(f * b);
        dhub(s.element(0, 1), 1, sp, 1) = f * d;
        dhub(s.element(1, 0), 1, sp, 1) = std::conj(f * d);
    }
}

TEST(HartreeFockSolver, ReproducesTheLdaUPotentialAndEnergyOnTheSameSettings) {
    OneShell ldau(kD, 2, 1, zivazo::hub::SCHEME_LDAU, 2);
    settle(ldau);
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(kD);
    potential::HUB_HUBPOT(ldau.hub, ldau.in, gaunt);
    double energy = 0.0;
    {
        engine::testing::CapturedOutput quiet;
        energy = potential::FRC_HUBRENER(ldau.hub, ldau.in, gaunt);
    }

    OneShell fock(kD, 2, 1, zivazo::hub::SCHEME_IMA, 2);
    settle(fock);
    fock.hub.corr.solver(kD, 1) = 11;  // harfock
    auto c = fock.context();
    impurity::VUR_IMPMOD(c);

    const auto& lv = ldau.hub.mats.local;
    const auto& fm = fock.hub.mats;
    double band = 0.0;  // the potential's band-energy part, Tr (V_hub - V_dc) n
    for (int sp = 1; sp <= 2; ++sp)
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2) {
                const int e = ldau.element(m1, m2);
                const cplx vhub = lv[zivazo::hub::VHUB](e, 1, sp, 1), vdc = lv[zivazo::hub::VDBC](e, 1, sp, 1);
                EXPECT_LT(std::abs(fm.sigma_inf(e, 1, sp, 1) - vhub), 1e-10) << "spin " << sp << " m " << m1 << ' ' << m2;
                EXPECT_LT(std::abs(fm.local[zivazo::hub::VHUB](e, 1, sp, 1) - vhub), 1e-10);
                EXPECT_LT(std::abs(fm.local[zivazo::hub::VDBC](e, 1, sp, 1) - vdc), 1e-10);
                band += ((vhub - vdc) * lv[zivazo::hub::DHUB](e, 1, sp, 1)).real();
            }
    EXPECT_GT(std::abs(lv[zivazo::hub::VHUB](ldau.element(-1, 1), 1, 1, 1)), 1e-3);  // exchange terms are there

    impurity::ImpurityEnergies terms;
    impurity::VUR_KEEPTERMS(fock.side.kept, terms, 0);
    EXPECT_GT(terms.eint_s, 10.0);  // about U N (N - 1) / 2 for N near 8
    EXPECT_NEAR(terms.eint_s - terms.edbc_s, energy + band, 1e-8);
}

}  // namespace
