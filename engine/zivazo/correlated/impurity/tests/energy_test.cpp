// The kept values and the DMFT energy: terms travel between the impurity
// step and the energy step by their slots, and the band energy follows the
// scheme's occupation weights.
#include "impurity/dmft_energy.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

namespace {

using impurity::cplx;

TEST(KeptValues, TermsTravelByTheirSlots) {
    impurity::KeptValues kept;
    // Five different numbers, so that two terms exchanged between slots would show.
    impurity::ImpurityEnergies in{1.0, 2.0, 3.0, 4.0, 5.0}, out;
    // A last argument of 1 stores the terms and 0 loads them back.
    impurity::VUR_KEEPTERMS(kept, in, 1);
    EXPECT_EQ(kept.slot(4), 1.0);
    EXPECT_EQ(kept.slot(5), 2.0);
    EXPECT_EQ(kept.slot(6), 3.0);
    EXPECT_EQ(kept.slot(9), 4.0);  // EintG: kept, never summed
    EXPECT_EQ(kept.slot(7), 5.0);
    impurity::VUR_KEEPTERMS(kept, out, 0);
    EXPECT_EQ(out.eint_g, 4.0);
    double value = 0.0;
    impurity::VUR_KEEPVAL(kept, value, 0);
    EXPECT_EQ(value, 0.0);  // before any energy step
    value = 7.0;
    // With 2 as the last argument the 7.0 does not reach slot 8, which still reads 0.
    impurity::VUR_KEEPVAL(kept, value, 2);
    EXPECT_EQ(kept.slot(8), 0.0);
}

// Three bands, two spins and two k points, with e = 2 (band - 1) + spin running from 1 to 6. The
// values vary with e, k or the slot, so a wrong index changes the sums.
impurity::LatticeSums bands() {
    impurity::LatticeSums b;
    b.nkpt = 2;
    b.nspin = 2;
    b.nbnd_total = 3;
    b.nslot = 4;
    b.eband = b.zbnd = b.zttr = impurity::BandSlots(6, 2, 4);
    b.wocc = impurity::BandTable<double>(6, 2, 0.0);
    b.zttrs = impurity::BandTable<cplx>(6, 2, cplx{});
    for (int e = 1; e <= 6; ++e)
        for (int k = 1; k <= 2; ++k) {
            b.wocc(e, k) = 0.1 * e + 0.05 * k;
            b.zttrs(e, k) = cplx(0.01 * e, 0.02 * k);
            for (int i = 0; i < 4; ++i) {
                b.eband(e, k, i) = cplx(0.3 * e - 1.0, 0.1 * i);
                b.zbnd(e, k, i) = cplx(-0.2 * e, 0.05);
                b.zttr(e, k, i) = cplx(0.02 * i, -0.03 * e);
            }
        }
    return b;
}

TEST(DmftEnergy, StaticWeightsAndThePrintedBlock) {
    const auto b = bands();
    impurity::KeptValues kept;
    // The total takes the first three as 0.5 + 0.25 - 0.125 = 0.625; the 9.0 and the 3.0 do not
    // enter it.
    impurity::ImpurityEnergies terms{0.5, 0.25, 0.125, 9.0, 3.0};
    impurity::VUR_KEEPTERMS(kept, terms, 1);
    impurity::EnergySettings s;
    s.scheme = 4;  // rational: U = W/2 at slot 0
    engine::testing::CapturedOutput out;
    const double total = impurity::VUR_ENERGY(b, s, kept);
    // The static scheme needs only slot 0, weighted with the occupations.
    double eband = 0.0;
    for (int e = 1; e <= 6; ++e)
        for (int k = 1; k <= 2; ++k) eband += b.eband(e, k, 0).real() * b.wocc(e, k);
    EXPECT_NEAR(total, eband + 0.5 + 0.25 - 0.125, 1e-14);
    EXPECT_EQ(kept.slot(8), total);
    const auto lines = out.lines();
    // A wrong count ends the test here, before the lines are indexed.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], " DMFT ENERGY CONTRIBUTIONS -------------------->");
    EXPECT_EQ(lines[3], " EdbcS,EdbcG == 0.1250000       3.000000    ");
    EXPECT_EQ(lines[4], " " + std::string(51, '*'));
    EXPECT_EQ(lines[7].substr(0, 26), " *     DMFT TOTAL ENERGY =");
}

TEST(DmftEnergy, MatsubaraWindowAndTail) {
    // IMA: inside the window T w_i G at the points and W/2 - T Z in the tail;
    // outside it only W/2 in the tail.
    const auto b = bands();
    impurity::KeptValues kept;
    const std::vector<cplx> z = {cplx(0, 0.1), cplx(0, 0.3), cplx(0, 0.5)};
    const std::vector<double> w = {1.0, 1.0, 2.0};
    impurity::EnergySettings s;
    s.scheme = 3;
    // This temperature puts (2n + 1) pi T at 0.1, 0.3 and 0.5, the points in z.
    s.temp = 0.1 / M_PI;
    // The index of the last point, so slots 0 to 2 belong to the mesh and slot 3 to the tail.
    s.nw = 2;
    s.z = z;
    s.w = w;
    s.first_correlated = 2;
    s.last_correlated = 2;
    engine::testing::CapturedOutput quiet;
    // Nothing was stored in kept, so the total is the band energy alone.
    const double total = impurity::VUR_ENERGY(b, s, kept);
    double eband = 0.0;
    for (int k = 1; k <= 2; ++k)
        for (int sp = 1; sp <= 2; ++sp)
            for (int r = 1; r <= 3; ++r) {
                // Band 2, the only one in the window, covers elements 3 and 4.
                const int e = (r - 1) * 2 + sp;
                const bool in = r == 2;
                for (int i = 0; i <= 2; ++i)
                    if (in) eband += 2.0 * (b.eband(e, k, i) * (s.temp * w[static_cast<std::size_t>(i)] * b.zttr(e, k, i))).real();
                const cplx tail = in ? 0.5 * b.wocc(e, k) - s.temp * b.zttrs(e, k) : cplx(0.5 * b.wocc(e, k));
                // Doubling the real part accounts for the negative frequencies. Outside the window
                // it undoes the half: for e = 1, k = 1, 2 * (-0.7 * 0.075) = -0.105, which is -0.7
                // times the occupation 0.15.
                eband += 2.0 * (b.eband(e, k, 3) * tail).real();
            }
    EXPECT_NEAR(total, eband, 1e-13);
}

}  // namespace
