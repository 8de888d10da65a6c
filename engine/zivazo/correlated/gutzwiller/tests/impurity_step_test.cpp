// The Gutzwiller impurity step on one s shell at half filling: the stored
// BMAS, level shift and double counting are those of the one-band
// Gutzwiller solution, the energy block adds up, orbitals outside the
// solver keep BMAS = 1, and a failed solver keeps the previous values,
// says so twice and marks the iteration.
#include "gutzwiller/impurity_step.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"
#include "impurity/dmft_energy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace gutzwiller;
namespace fs = std::filesystem;
using zivazo::hub::LocalSet;

struct SShell {
    fs::path guzfile = engine::testing::unique_temp_path("guzfile-step");
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;

    SShell(int solver, double mixing, std::vector<int> kstates) {
        in.natom = 1;
        in.nspin = 2;
        in.norbs = 1;
        in.sort_of_atom = {0};
        in.lmaxb = {0};
        hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ;
        auto& c = hub.corr;
        c.catom = {1};
        c.cshell = zivazo::hub::ShellTable<int>(0, 1, 1);
        c.imprun = zivazo::hub::ShellTable<int>(0, 1, 1);
        c.kstates = zivazo::hub::ShellTable<std::vector<std::vector<int>>>(0, 1, {kstates});
        c.solver = zivazo::hub::ShellTable<int>(0, 1, solver);
        c.dcount = zivazo::hub::ShellTable<int>(0, 1, 11);
        c.aconst = zivazo::hub::ShellTable<double>(0, 1, 0.5);
        c.crdsys = zivazo::hub::ShellTable<int>(0, 1, 2);
        c.inp = zivazo::hub::ShellTable<zivazo::hub::Frame>(0, 1, {});
        c.slater = zivazo::hub::ShellTable<std::vector<double>>(0, 1, {2.0});
        c.impinfo = zivazo::hub::ShellTable<std::vector<std::string>>(0, 1, {"guzfile=" + guzfile.string()});
        auto make = [] { return LocalSet(1, 1, 2, 1); };
        for (auto& set : hub.mats.local) set = make();
        hub.mats.sigma_0 = hub.mats.sigma_c = hub.mats.sigma_d = hub.mats.ekin = make();
        int ndeg = 0;
        for (int k : kstates) ndeg += k != 0;
        std::ofstream(guzfile) << "200\n4\n0\n" << ndeg << "\n0\n" << ndeg << "\n1e-12\n" << mixing
                               << "\n1e-5\n0\n0\n0\n0\n0\n";
        for (int s = 1; s <= 2; ++s) {
            hub.mats.local[zivazo::hub::DHUB](0, 1, s, 1) = 0.5;
            hub.mats.ekin(0, 1, s, 1) = -1.0;
            hub.mats.local[zivazo::hub::VHUB](0, 1, s, 1) = 0.3;
            hub.mats.local[zivazo::hub::VDBC](0, 1, s, 1) = 0.2;
            hub.mats.sigma_d(0, 1, s, 1) = 0.1;
        }
    }
    ~SShell() { fs::remove(guzfile); }
    double at(const LocalSet& set, int s) const { return set(0, 1, s, 1).real(); }
};

TEST(GuzImpurityStep, OneBandShellAtHalfFilling) {
    for (int solver : {101, 102}) {
        SShell sh(solver, 0.5, {1, 1});
        impurity::KeptValues kept;
        GuzStep step{sh.hub, sh.in, -0.75, &kept, {}, nullptr};
        engine::testing::CapturedOutput log;
        const GuzStepResult r = VUR_IMPGUZ(step);
        EXPECT_FALSE(r.solver_failed);
        const auto& m = sh.hub.mats;
        for (int s = 1; s <= 2; ++s) {
            // U = F0 = 2, e = -1 (reference/one_band_half_filling.py)
            EXPECT_NEAR(sh.at(m.local[zivazo::hub::BMAS], s), 0.970142500145332, 1e-7) << solver;
            EXPECT_NEAR(sh.at(m.sigma_0, s), 1.0, 1e-7) << solver;
            EXPECT_NEAR(sh.at(m.sigma_c, s), 1.0, 1e-7) << solver;
            EXPECT_NEAR(sh.at(m.local[zivazo::hub::VHUB], s), 1.0, 1e-7) << solver;
            // u(ns-a), a = 1/2, J zeroed: U n(other) + U (n(own) - 1/2) = 1
            EXPECT_NEAR(sh.at(m.local[zivazo::hub::VDBC], s), 1.0, 1e-12) << solver;
        }
        const GuzEnergies& e = r.energies;
        EXPECT_NEAR(e.interaction, 2.0 * 0.189366093740917, 2e-7);
        EXPECT_NEAR(e.double_counting, 2 * 0.25 + 1.0 * 0.5 - 1.0, 1e-12);
        EXPECT_NEAR(e.corr, 2 * 0.1 * 0.5, 1e-12);
        EXPECT_EQ(e.band, -0.75);
        double kept_total = 0.0;
        impurity::VUR_KEEPVAL(kept, kept_total, 0);
        EXPECT_EQ(kept_total, e.total());
        EXPECT_EQ(log.lines_containing("* GUTZWILLER TOTAL ENERGY ="), 1);
    }
}

TEST(GuzImpurityStep, UnselectedOrbitalAndFailedSolver) {
    // Only spin 1 selected: spin 2 gets BMAS = 1 and no shift.  One orbital
    // at n = 1/2 alone: the averaged start is the solution.
    {
        SShell sh(101, 0.5, {1, 0});
        GuzStep step{sh.hub, sh.in, 0.0, nullptr, {}, nullptr};
        engine::testing::CapturedOutput log;
        EXPECT_FALSE(VUR_IMPGUZ(step).solver_failed);
        EXPECT_EQ(sh.at(sh.hub.mats.local[zivazo::hub::BMAS], 2), 1.0);
        EXPECT_EQ(sh.at(sh.hub.mats.sigma_0, 2), 0.0);
        EXPECT_EQ(sh.at(sh.hub.mats.local[zivazo::hub::VDBC], 2), 0.0);
    }
    // Different occupations on two groups with no step fraction: the
    // multipliers cannot leave the averaged start, status 2.
    SShell sh(101, 0.0, {1, 2});
    sh.hub.mats.local[zivazo::hub::DHUB](0, 1, 1, 1) = 0.7;
    sh.hub.mats.local[zivazo::hub::BMAS](0, 1, 1, 1) = 0.9;
    sh.hub.mats.local[zivazo::hub::BMAS](0, 1, 2, 1) = 0.8;
    GuzStep step{sh.hub, sh.in, 0.0, nullptr, {}, nullptr};
    engine::testing::CapturedOutput log;
    const GuzStepResult r = VUR_IMPGUZ(step);
    EXPECT_TRUE(r.solver_failed);
    EXPECT_EQ(log.lines_containing(" Gutzwiller sub fails 2: iter.ge.GW_Maximum_ITER"), 2);
    // The failure lists the orbitals it ran over: position, label, n, e.
    EXPECT_EQ(log.lines_containing(" The search of shell atom 1, l = 0 ran over its orbitals (position, kstates label, n, e):"), 1);
    EXPECT_EQ(log.lines_containing("   1  1  7.000000e-01  "), 1);
    EXPECT_EQ(log.lines_containing("   2  2  "), 1);
    EXPECT_NEAR(sh.at(sh.hub.mats.local[zivazo::hub::BMAS], 1), 0.9, 1e-14);
    EXPECT_NEAR(sh.at(sh.hub.mats.local[zivazo::hub::BMAS], 2), 0.8, 1e-14);
    EXPECT_NEAR(sh.at(sh.hub.mats.local[zivazo::hub::VHUB], 1), 0.3, 1e-14);
    EXPECT_EQ(r.energies.interaction, 0.0);

    // Outside the Gutzwiller scheme nothing happens.
    SShell other(101, 0.5, {1, 1});
    other.hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ - 1;
    GuzStep quiet{other.hub, other.in, 0.0, nullptr, {}, nullptr};
    log.clear();
    VUR_IMPGUZ(quiet);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(other.at(other.hub.mats.local[zivazo::hub::BMAS], 1), 0.0);
}

TEST(GuzImpurityStep, RefusesShellsItCannotSolve) {
    // More than one solver run; the level eigenbasis (crdsys diagonal), for
    // which the shell's road has no basis change.  Nothing is stored.
    const struct {
        int imprun, crdsys;
        const char* message;
        const char* says;
    } cases[] = {{2, 2, "<GUZ_GUZBND: RunImp should be 1", ""},
                 {1, 5, " ", "the Gutzwiller solver takes its matrices in the cubic, spherical, spinor, relcub or custom"}};
    for (const auto& c : cases) {
        SShell sh(102, 0.5, {1, 1});
        sh.hub.corr.imprun(0, 1) = c.imprun;
        sh.hub.corr.crdsys(0, 1) = c.crdsys;
        GuzStep step{sh.hub, sh.in, 0.0, nullptr, {}, nullptr};
        engine::testing::CapturedOutput log;
        try {
            VUR_IMPGUZ(step);
            ADD_FAILURE() << c.crdsys;
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), c.message);
            EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
        }
        EXPECT_NE(log.str().find(c.says), std::string::npos) << log.str();
        EXPECT_EQ(sh.at(sh.hub.mats.local[zivazo::hub::BMAS], 1), 0.0);
    }
}

}  // namespace

// The Mott point the stop names, against the numerical minimiser
// engine/zivazo/app/tests/reference/gutzwiller_filling_oracle.py --uc (U_c /
// |eps| to its bisection's 1e-4): one band (Brinkman-Rice, 16), a
// half-filled and a quarter-filled pair, a half-filled and a third-filled
// triplet, one electron in three spin-orbitals, a half-filled d shell.
TEST(GutzwillerMottPoint, FactorOfTheApproximation) {
    const struct {
        int M, N;
        double factor;
    } cases[] = {{2, 1, 16.0}, {4, 2, 24.0}, {4, 1, 26.3973}, {6, 3, 32.0003}, {6, 2, 32.9317}, {3, 1, 20.8923}, {10, 5, 48.0003}};
    for (const auto& c : cases) EXPECT_NEAR(gutzwiller::mott_point_factor(c.M, c.N), c.factor, 5e-4) << c.M << " " << c.N;
}
