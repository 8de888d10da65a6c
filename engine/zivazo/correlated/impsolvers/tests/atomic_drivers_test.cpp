// The atomic drivers: the Hubbard atom through each of them, the
// configuration data they keep in the impurity information (written,
// edited and read back), the sublevels a states pointer gives, the
// slave-boson self-energy's causal form and the real-axis workflow that
// takes its low-frequency data from a block saved on the Matsubara axis.
#include "driver_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

namespace {

using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;
using impsolvers::cplx;
using impsolvers::testing::DriverShell;

std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// The Hubbard atom as an s shell: level -U/2 so that both spins are half
// filled, U = 1, as one SU(N) level of two spin-orbitals.
DriverShell hubbard_atom(int solver, int grid, int last, double temp = 0.02) {
    DriverShell h(0, solver, 2, grid, last, temp);
    h.p.uavg = 1.0;
    h.p.occupation(1, 1) = h.p.occupation(2, 2) = 0.5;
    h.corr.implev(0, 1) = 30;  // the level from the block
    return h;
}

// A half-filled s shell (levels from the mean-field levels) on a bath of two
// poles at +-1/2, weight 0.05 each, on every point of the mesh.
void two_pole_bath(DriverShell& h, double u, double level) {
    h.p.uavg = u;
    h.p.occupation(1, 1) = h.p.occupation(2, 2) = 0.5;
    h.corr.implev(0, 1) = 11;
    h.p.local_levels(1, 1) = h.p.local_levels(2, 2) = level;
    for (std::size_t k = 0; k < h.z.size(); ++k)
        for (int i = 1; i <= 2; ++i)
            h.p.delta(static_cast<int>(k), i, i) = 0.05 / (h.z[k] - 0.5) + 0.05 / (h.z[k] + 0.5);
}

// An SU(N) block with the four states of the atom at probability 1/4.
std::vector<std::string> quarter_block(bool slave_boson, int kfix = 1) {
    return {"   1   " + std::to_string(kfix) + " ! iRun,kFix", "   2   1   3   1 ! nDeg,nRep,nCnf,nCnf0",
            slave_boson ? "   2   1  0.0000000  0.0000000  1.0000000  0.0000000" : "   2   1  0.0000000",
            " f     <Xn>     n     <En>", " 0  0.2500000   0  0.0000000", " 0  0.5000000   1  0.0000000",
            " 0  0.2500000   2  1.0000000"};
}

TEST(Hubbard1Driver, HubbardAtomFromItsRecords) {
    DriverShell h = hubbard_atom(21, 2, 3);
    h.set_info(quarter_block(false));
    h.s.scheme = 3;
    CapturedOutput quiet;
    impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr);
    for (int k = 0; k <= 3; ++k) {
        const cplx z = h.z[static_cast<std::size_t>(k)];
        for (int i = 1; i <= 2; ++i) EXPECT_LT(std::abs(h.p.sigma(k, i, i) - (0.5 + 0.25 / (z - 0.5))), 1e-13);
        EXPECT_EQ(h.p.sigma(k, 1, 2), cplx(0.0));
    }
    EXPECT_EQ(h.p.sigma_inf(1, 1), cplx(0.5));
    EXPECT_EQ(h.p.zroot(1, 1), cplx(0.0));
    // The one-pole form: position 1/2, couplings U sqrt(nu (1 - nu)) = 1/2.
    EXPECT_EQ(h.p.sigma_poles.position(1, 1, 1), cplx(0.5));
    EXPECT_EQ(h.p.sigma_poles.right(1, 1, 1), cplx(0.5));
}

// The energy terms of the half-filled Hubbard atom (level -U/2, no bath)
// in both forms, with the atom's own Green function G = z / (z^2 - U^2/4)
// as the local one.  On the full Matsubara sum both spins give
// EintW = -(U/4) tanh(beta U / 4); the mesh stops at point M, which leaves
// out U^2 / (8 pi^2 T (M + 1)) to O(M^-3).  Sigma(oo) = U/2 on half an
// electron per spin gives EintS = EintG = U/4; the double counting gives
// EdbcG = 1/2 Tr[Vdc n] and EdbcS its energy: 1/2 Tr[Vdc n] for a given one,
// U/2 N(N-1) - J/2 sum_s N_s(N_s-1) = J/4 around the mean field (a = 1/2),
// U N_up N_dn = U/4 around the shell.
// The rational Hubbard-I driver (31) gives the atom's self-energy as its
// one pole; it is run on a real mesh, since on the Matsubara axis it ties the
// poles to a slave-boson step that the bare atom has no bath for, and with
// the level 0 of a saved block (pole at U/2).  The
// slave-boson driver (61, 62) needs that bath: it runs on two bath poles at
// +-1/2 (weight 0.05), which change its self-energy but, with the rational
// scheme (no EintW term), none of the static terms: Sigma(oo) = U n(-s)
// = U/2 as for the atom.
TEST(AtomicDrivers, EnergyTermsOfTheHalfFilledAtom) {
    constexpr double U = 1.0, J = 0.2, T = 0.05;
    struct Case {
        int dcount;
        double vdc, edbc_s, edbc_g;
    };
    const Case cases[] = {
        {0, 0.2, 0.1, 0.1},           // the cycle's Vdc = 0.2 kept
        {11, U / 2, J / 4, U / 4},    // U(N - 1/2) - J(N_s - 1/2) = U/2
        {21, U / 2, U / 4, U / 4},    // U N_(-s) for an s shell
    };
    struct Driver {
        int solver, grid, scheme, last;
    };
    const Driver drivers[] = {
        {21, 2, 3, 2000}, {22, 2, 3, 2000},  // Hubbard-I, Matsubara axis
        {31, 1, 4, 7},                      // rational Hubbard-I, real mesh without w = 0
        {61, 2, 4, 200},  {62, 2, 4, 200},   // slave bosons on the bath
    };
    for (const Driver& d : drivers)
        for (const Case& c : cases) {
            const int M = d.last;
            DriverShell h(0, d.solver, 2, d.grid, M, T);
            h.p.uavg = U;
            h.p.javg = J;
            h.corr.implev(0, 1) = 11;
            h.corr.sigmai(0, 1) = 22;
            h.corr.dcount(0, 1) = c.dcount;
            h.s.scheme = d.scheme;
            const bool bath = d.solver > 60;
            if (bath) two_pole_bath(h, U, -U / 2);
            // The rational driver takes the atom's probabilities and its level 0 from
            // a block: at level -U/2 its pole would sit on Sigma(w = 0), which
            // the pole expansion is tied to.
            const bool block = d.solver / 10 == 3;
            if (block) {
                h.set_info(quarter_block(true));
                h.corr.implev(0, 1) = 30;
            }
            for (int i = 1; i <= 2; ++i) {
                h.p.occupation(i, i) = 0.5;
                h.p.local_levels(i, i) = -U / 2;
                h.p.double_counting(i, i) = c.vdc;  // what the formulas give: the level stays -U/2
                for (int n = 0; n <= M; ++n) {
                    const cplx z = h.z[static_cast<std::size_t>(n)];
                    h.p.local_green(n, i, i) = z / (z * z - U * U / 4);
                }
            }
            h.e = {1.0, 2.0, 3.0, 4.0, 5.0};  // the driver adds to what it is given
            CapturedOutput quiet;
            if (d.solver < 30) impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr);
            else if (d.solver < 40) impsolvers::IMP_IMPIRAT(0, 1, h.p, h.e, h.s, h.corr);
            else impsolvers::IMP_IMPSBMF(0, 1, h.p, h.e, h.s, h.corr);
            const std::string what = "solver " + std::to_string(d.solver) + ", dcount " + std::to_string(c.dcount);
            if (!bath)
                for (int n : {0, 3, M}) {
                    const cplx z = h.z[static_cast<std::size_t>(n)];
                    ASSERT_LT(std::abs(h.p.sigma(n, 1, 1) - (U / 2 + U * U / 4 / (z - (block ? U / 2 : 0.0)))), 1e-12)
                        << what;
                }
            for (int i = 1; i <= 2; ++i) EXPECT_NEAR(h.p.double_counting(i, i).real(), c.vdc, 1e-14) << what;
            const double tail = U * U / (8 * M_PI * M_PI * T * (M + 1));
            const double eint_w = d.scheme == 3 ? -U / 4 * std::tanh(U / (4 * T)) + tail : 0.0;
            EXPECT_NEAR(h.e.eint_w - 1.0, eint_w, 1e-8) << what;
            EXPECT_NEAR(h.e.eint_s - 2.0, U / 4, 1e-14) << what;
            EXPECT_NEAR(h.e.edbc_s - 3.0, c.edbc_s, 1e-14) << what;
            EXPECT_NEAR(h.e.eint_g - 4.0, U / 4, 1e-14) << what;
            EXPECT_NEAR(h.e.edbc_g - 5.0, c.edbc_g, 1e-14) << what;
        }
}

TEST(Hubbard1Driver, SavedBlocksReadBack) {
    DriverShell h = hubbard_atom(22, 2, 1, 0.05);
    h.corr.implev(0, 1) = 0;
    h.corr.impinf(0, 1) = 2;
    h.set_runs({{1, 2}});  // two spin channels of one sublevel
    CapturedOutput quiet;
    impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr);
    ASSERT_EQ(h.corr.ninfo(0, 1), 3 + 2 + 4);
    const auto& info = h.info();
    EXPECT_EQ(trimmed(info[0]), "   1   0 ! iRun,kFix");
    EXPECT_EQ(trimmed(info[1]), "   2   1   2   2 ! nDeg,nRep,nCnf,nCnf0");
    EXPECT_EQ(trimmed(info[2]), "   1   1  0.0000000 ! lRep, iSpin, Eloc");
    EXPECT_EQ(trimmed(info[4]), "!f      <X>  N_up N_dn C_up C_dn     <E>      Sublevels");
    EXPECT_EQ(info[0].size(), 150u);

    // Kept with kFix = 1: the probabilities come back to their printed precision.
    const auto first = h.p.sigma;
    h.info()[0] = "   1   1 ! iRun,kFix";
    impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr);
    for (int k = 0; k <= 1; ++k) EXPECT_LT(std::abs(h.p.sigma(k, 1, 1) - first(k, 1, 1)), 1e-6);
}

TEST(Hubbard1Driver, RecordChecks) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    auto block = quarter_block(false);
    auto with = [&](int i, const std::string& line) {
        auto b = block;
        b[static_cast<std::size_t>(i)] = line;
        return b;
    };
    const Case cases[] = {
        {with(0, "   2   0"), "Error reading imp.data: IRUN"},
        {with(1, "   3   1   4   1"), "Error reading imp.data: NDEG"},
        {with(1, "   2   1   2   1"), "Error reading imp.data: NCNF"},
        {with(2, "   1   1  0.0"), "Error reading imp.data:LREPR"},
        {std::vector<std::string>(block.begin(), block.begin() + 5), "Error reading imp.data: Not enough data."},
        {with(4, " *  0.2500000   0"), "Error reading imp.data: Not enough data."},
    };
    for (const auto& c : cases) {
        DriverShell h = hubbard_atom(21, 2, 1);
        h.set_info(c.lines);
        const auto s = run_until_stop([&] { impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr); });
        EXPECT_EQ(s.message, c.message);
    }
    DriverShell fixlev = hubbard_atom(21, 2, 1);
    const auto s = run_until_stop([&] { impsolvers::IMP_IMPHUB1(0, 1, fixlev.p, fixlev.e, fixlev.s, fixlev.corr); });
    EXPECT_EQ(s.message, "Eloc not set");
}

// The dimension record that a run's states pointer gives.
TEST(Hubbard1Driver, SublevelsOfTheStatesPointer) {
    struct Case {
        int l, nspin;
        std::vector<int> kstates;
        const char* dimensions;
    };
    const Case cases[] = {
        {3, 1, std::vector<int>(14, 1), "  14   1  15   1"},
        {3, 2, {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, "  14   1   8   8"},
        {3, 1, {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, "  14   1  15   1"},
        {3, 2, {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4}, "  14   4 400   1"},
        {2, 2, {1, 1, 1, 2, 2, 3, 3, 3, 4, 4}, "  10   2  12  12"},
    };
    for (const auto& c : cases) {
        DriverShell h(c.l, 22, c.nspin, 2, 0, 0.05);
        h.corr.impinf(c.l, 1) = 2;
        h.set_runs({c.kstates});
        CapturedOutput quiet;
        impsolvers::IMP_IMPHUB1(c.l, 1, h.p, h.e, h.s, h.corr);
        EXPECT_EQ(h.info()[1].substr(0, 16), c.dimensions);
    }
    DriverShell bad(3, 22, 2, 2, 0);
    auto k = std::vector<int>(14, 1);
    k[3] = 15;
    bad.set_runs({k});
    const auto s = run_until_stop([&] { impsolvers::IMP_IMPHUB1(3, 1, bad.p, bad.e, bad.s, bad.corr); });
    EXPECT_EQ(s.message, "Wrong KSTATES pointer for this solver");
}

TEST(RationalDriver, HubbardAtomHasItsPole) {
    DriverShell h = hubbard_atom(31, 1, 4);
    h.corr.npol(0, 1) = 1;
    h.p = impurity::ShellProblem(0, 4, 2, 1, 1);
    h.p.uavg = 1.0;
    h.p.occupation(1, 1) = h.p.occupation(2, 2) = 0.5;
    h.corr.npol(0, 1) = 2;
    h.set_info(quarter_block(true));
    for (int scheme : {3, 4}) {
        h.s.scheme = scheme;
        CapturedOutput quiet;
        impsolvers::IMP_IMPIRAT(0, 1, h.p, h.e, h.s, h.corr);
        for (int k = 0; k <= 4; ++k) {
            const cplx z = h.z[static_cast<std::size_t>(k)] + cplx(0.0, 0.01);
            (void)z;
            const cplx w = h.z[static_cast<std::size_t>(k)];
            if (std::abs(w - 0.5) < 1e-12) continue;
            EXPECT_LT(std::abs(h.p.sigma(k, 1, 1) - (0.5 + 0.25 / (w - 0.5))), 1e-12) << scheme << " " << k;
        }
        EXPECT_LT(std::abs(h.p.sigma_poles.right(1, 1, 1) - 0.5), 1e-12);
        EXPECT_LT(std::abs(h.p.sigma_poles.position(1, 1, 1) - 0.5), 1e-12);
        EXPECT_EQ(h.p.sigma_poles.position(1, 1, 2), cplx(1.0));  // no second pole: zero coupling
        EXPECT_EQ(h.p.sigma_poles.right(1, 1, 2), cplx(0.0));
    }
}

// A Matsubara run saves its block; the real-axis run of the same solver
// reads it back and uses its low-frequency data.
TEST(RationalDriver, MatsubaraBlockServesTheRealAxis) {
    DriverShell m(0, 32, 2, 2, 60, 0.01);
    two_pole_bath(m, 0.5, -0.25);
    m.corr.impinf(0, 1) = 2;
    m.set_runs({{1, 2}});
    m.s.scheme = 3;
    CapturedOutput quiet;
    impsolvers::IMP_IMPIRAT(0, 1, m.p, m.e, m.s, m.corr);
    const auto saved = m.info();
    EXPECT_EQ(trimmed(saved[0]), "   1   0   0 ! iRun,kFix,kMode");

    DriverShell r(0, 32, 2, 1, 8, 0.01);
    r.p.uavg = 0.5;
    r.p.occupation(1, 1) = r.p.occupation(2, 2) = 0.5;
    r.corr.implev(0, 1) = 11;
    r.p.local_levels(1, 1) = r.p.local_levels(2, 2) = -0.25;
    r.set_runs({{1, 2}});
    r.set_info(saved);
    r.s.scheme = 5;
    const auto s = run_until_stop([&] { impsolvers::IMP_IMPIRAT(0, 1, r.p, r.e, r.s, r.corr); });
    EXPECT_FALSE(s.stopped) << s.message;
}

TEST(SlaveBosonDriver, CausalQuasiparticleSelfEnergy) {
    DriverShell h(0, 61, 2, 2, 200, 0.01);
    two_pole_bath(h, 1.0, -0.5);
    h.corr.impinf(0, 1) = 2;
    h.s.scheme = 3;
    CapturedOutput quiet;
    impsolvers::IMP_IMPSBMF(0, 1, h.p, h.e, h.s, h.corr);
    const double zq = std::norm(h.p.zroot(1, 1));
    ASSERT_GT(zq, 0.0);
    ASSERT_LT(zq, 1.0);
    const double sig0 = h.p.sigma(0, 1, 1).real();
    for (int k = 0; k <= 200; ++k) {
        const cplx z = h.z[static_cast<std::size_t>(k)];
        EXPECT_LE(h.p.sigma(k, 1, 1).imag(), 0.0);
        EXPECT_LT(std::abs(h.p.sigma(k, 1, 1) - (z * (1.0 - 1.0 / zq) + sig0)), 1e-12);
    }

    // The real axis takes Z and Sig0 from the saved block.
    DriverShell r(0, 61, 2, 1, 4, 0.01);
    r.p.uavg = 1.0;
    r.corr.implev(0, 1) = 11;
    r.set_info(h.info());
    r.s.scheme = 5;
    impsolvers::IMP_IMPSBMF(0, 1, r.p, r.e, r.s, r.corr);
    for (int k = 0; k <= 4; ++k)
        EXPECT_NEAR(std::abs(r.p.sigma(k, 1, 1) - (r.z[static_cast<std::size_t>(k)] * (1.0 - 1.0 / zq) + sig0)), 0.0, 1e-6);

    // Without a block there is no quasiparticle weight to divide by.
    DriverShell bare(0, 61, 2, 1, 4, 0.01);
    bare.p.uavg = 1.0;
    const auto s = run_until_stop([&] { impsolvers::IMP_IMPSBMF(0, 1, bare.p, bare.e, bare.s, bare.corr); });
    EXPECT_EQ(s.message, "<IMP_IMPSBMF>:: Zmas not set");
}

// Beyond the critical U the slave-boson weight comes out at some
// unresolved small number (1e-7 on the cubic lattice); the driver stops
// there instead of dividing by it.  Below U_c it carries on.
TEST(SlaveBosonDriver, StopsOnAnUnresolvedWeightBeyondTheCriticalU) {
    struct Case {
        int solver;
        double u;
        bool stops;
    };
    for (const Case& t : {Case{61, 0.3, false}, Case{62, 0.3, false}, Case{61, 8.0, true}, Case{62, 8.0, true}}) {
        SCOPED_TRACE("solver " + std::to_string(t.solver) + ", U " + std::to_string(t.u));
        DriverShell h(0, t.solver, 2, 2, 200, 0.01);
        two_pole_bath(h, t.u, -t.u / 2);
        h.s.scheme = 3;
        CapturedOutput quiet;
        const auto s = run_until_stop([&] { impsolvers::IMP_IMPSBMF(0, 1, h.p, h.e, h.s, h.corr); });
        EXPECT_EQ(s.stopped, t.stops) << s.message;
        if (t.stops) {
            EXPECT_EQ(s.message, "<IMP_IMPSBMF>:: Zmas not set");
            EXPECT_NE(s.printed.find("below 1e-4"), std::string::npos);
            EXPECT_NE(s.printed.find("corr key f0"), std::string::npos);
        } else {
            EXPECT_GT(std::norm(h.p.zroot(1, 1)), 1e-4);
        }
    }
}

TEST(AtomicFrame, RunsWriteOnlyTheirBlocksAndSaveInOrder) {
    DriverShell h(0, 21, 2, 2, 1, 0.05);
    h.p.uavg = 0.5;
    h.corr.impinf(0, 1) = 2;
    h.set_runs({{1, 0}, {0, 0}, {0, 1}});
    h.p.sigma(0, 1, 2) = cplx(7.0, 7.0);  // couples the two runs
    CapturedOutput quiet;
    impsolvers::IMP_IMPHUB1(0, 1, h.p, h.e, h.s, h.corr);
    EXPECT_EQ(h.p.sigma(0, 1, 2), cplx(7.0, 7.0));
    EXPECT_EQ(h.corr.ninfo(0, 1), 2 * 6);
    EXPECT_EQ(trimmed(h.info()[0]), "   1   0 ! iRun,kFix");
    EXPECT_EQ(trimmed(h.info()[6]), "   3   0 ! iRun,kFix");
}

}  // namespace
