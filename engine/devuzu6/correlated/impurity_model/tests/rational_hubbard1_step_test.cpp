#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "impurity_model/rational_hubbard1_step.h"

namespace {

using cplx = std::complex<double>;
using devuzu6::IMP_IMPIRAT;
using engine::testing::run_until_stop;

constexpr double kU = 0.8, kJ = 0.1, kMu = 0.1, kT = 0.01;
constexpr int kNw = 20;
// A p shell; the run takes orbital m = -1 of both spins (positions 1 and 4).
const std::vector<int> kRun{1, 0, 0, 1, 0, 0};

// The slave-boson mixer's history, one file per process, removed at exit.
struct HistoryFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("older_irat_sbm_" + std::to_string(::getpid()) + ".scr");
    ~HistoryFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

std::filesystem::path history_file() {
    static const HistoryFile f;
    return f.path;
}

devuzu6::ImpurityRunValues run_values(int scheme) {
    devuzu6::ImpurityRunValues r;
    r.efermi = kMu;
    r.nmsb = kNw;
    r.scheme = scheme;
    r.temp = kT;
    r.obnd = 1.0;
    for (int n = 0; n <= kNw; ++n) {
        r.omsb.push_back((2 * n + 1) * M_PI * kT);
        r.wmsb.push_back(1.0);
    }
    r.sbm_history = history_file();
    return r;
}

cplx iw(int n) { return cplx(0.0, (2 * n + 1) * M_PI * kT); }

// Every element a marker value, then the run's block: `nel` electrons on the
// run's spin-orbitals, hybridisation `hyb` on the diagonal, received double
// counting 0.05 and Sigma(0) 0.07 (0.01 between the two).
impurity::ShellProblem problem(double eimp, const std::vector<int>& run = kRun, double nel = 1.0, cplx hyb = 0.0) {
    impurity::ShellProblem p(1, kNw, 2, 0, 0);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            for (auto* m : {&p.occupation, &p.double_counting, &p.local_levels, &p.impurity_levels, &p.sigma_inf,
                            &p.sigma_zero, &p.delta_inf, &p.zroot})
                (*m)(i, j) = 9.0;
            for (int n = 0; n <= kNw + 1; ++n) p.sigma(n, i, j) = p.delta(n, i, j) = 9.0;
            for (int q = 1; q <= 2; ++q)
                for (auto* m : {&p.sigma_poles.right, &p.sigma_poles.left, &p.sigma_poles.position, &p.sigma_poles.factor})
                    (*m)(i, j, q) = 9.0;
        }
    std::vector<int> in;
    for (int m = 1; m <= 6; ++m)
        if (run[static_cast<std::size_t>(m - 1)] != 0) in.push_back(m);
    const double per = nel / static_cast<double>(in.size());
    for (int a : in)
        for (int b : in) {
            const bool d = a == b;
            p.occupation(a, b) = d ? per : 0.0;
            p.double_counting(a, b) = d ? 0.05 : 0.0;
            p.local_levels(a, b) = d ? eimp : 0.0;
            p.impurity_levels(a, b) = 0.0;
            p.sigma_inf(a, b) = p.delta_inf(a, b) = p.zroot(a, b) = 0.0;
            p.sigma_zero(a, b) = d ? 0.07 : 0.01;
            for (int n = 0; n <= kNw; ++n) {
                p.sigma(n, a, b) = 0.0;
                p.delta(n, a, b) = d ? hyb / iw(n) : 0.0;
            }
        }
    p.uavg = kU;
    p.javg = kJ;
    return p;
}

devuzu6::ImpurityShellSettings settings(int dcount, int impinf = 0, int npol = 2, const std::vector<int>& run = kRun) {
    devuzu6::ImpurityShellSettings s;
    s.kstates = {run};
    s.dcount = dcount;
    s.aconst = 0.3;
    s.npol = npol;
    s.impinf = impinf;
    return s;
}

#include "atomic_limit_reference.inc"

const std::vector<int> kThree{1, 1, 1, 0, 0, 0};

// The aligned self-energy the step writes: the function moved by a constant
// so that its last point is the static value `sinf`.
cplx aligned(cplx value, cplx last, double sinf) { return value - last + sinf; }

TEST(OlderRationalStep, HalfFilledAtomGivesItsOnePoleSelfEnergyAndTheDoubleCountingOfEachCode) {
    // The half-filled two-fold atom at level -U/2 without hybridisation:
    // Sigma(z) = U/2 + U^2/(4 z), one pole of residue (U/2)^2 at 0, whatever
    // the temperature; no quasiparticle weight.  The same function under
    // lda+ima (every pole) and lda+rat (the kept pole at s z, s = 1).
    // Double counting with N = 1, nDeg = 2, a = 0.3:
    //   11, 12: (2U - J)/2 - a (U - J) = 0.54;  21, 22: (2U - J)/2 - (U - J)/2 = 0.4;
    //   0 "none" forms the level without one and keeps the received 0.05.
    const struct {
        int dcount;
        double level_dc;  // the double counting the level is formed with
        cplx vdc, vdc_off;
    } rows[] = {
        {0, 0.0, 0.05, 0.0}, {11, 0.54, 0.54, 0.0}, {12, 0.54, 0.54, 0.0}, {21, 0.4, 0.4, 0.0},
        {22, 0.4, 0.4, 0.0}, {30, 0.05, 0.05, 0.0}, {50, 0.05, 0.07, 0.01}, {60, 0.05, kU / 2, 0.0},
    };
    for (int scheme : {3, 4})
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << " dcount " << r.dcount);
            // eimp - mu - Vdc - sinf + vdc = -U/2
            impurity::ShellProblem p = problem(-kU / 2 + kMu + r.level_dc - 0.05);
            std::vector<std::string> info;
            const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, p, settings(r.dcount), run_values(scheme), info); });
            ASSERT_FALSE(s.stopped) << s.message;
            const cplx last = kU * kU / 4.0 / iw(kNw);
            for (int n = 0; n <= kNw; ++n) {
                const cplx want = aligned(kU / 2 + kU * kU / 4.0 / iw(n), kU / 2 + last, kU / 2);
                EXPECT_NEAR(std::abs(p.sigma(n, 1, 1) - want), 0.0, 1e-10) << n;
                EXPECT_NEAR(std::abs(p.sigma(n, 4, 4) - want), 0.0, 1e-10) << n;
                EXPECT_EQ(p.sigma(n, 1, 4), cplx(0.0));
            }
            EXPECT_EQ(p.sigma(kNw + 1, 1, 1), cplx(9.0));  // the extra slot
            EXPECT_NEAR(p.sigma_inf(1, 1).real(), kU / 2, 1e-10);
            EXPECT_NEAR(p.impurity_levels(4, 4).real(), -kU / 2, 1e-12);
            EXPECT_LT(std::abs(p.zroot(1, 1)), 1e-3);
            EXPECT_NEAR(std::abs(p.double_counting(1, 1) - r.vdc), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(p.double_counting(1, 4) - r.vdc_off), 0.0, 1e-12);
            // Re Sigma(i w_0) lands on the run's orbitals 1 and 4, not on
            // the run indices 1 and 2.
            EXPECT_NEAR(std::abs(p.sigma_zero(1, 1) - kU / 2), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_zero(4, 4) - kU / 2), 0.0, 1e-10);
            EXPECT_EQ(p.sigma_zero(1, 4), cplx(0.0));
            // pole 1: sqrt of the residue U^2/4 on both sides, at 0, weight 1;
            // pole 2 empty (amplitudes and energy 0, weight 1, 0 off the diagonal)
            EXPECT_NEAR(std::abs(p.sigma_poles.right(1, 1, 1) - kU / 2), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_poles.left(4, 4, 1) - kU / 2), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_poles.position(1, 1, 1)), 0.0, 1e-10);
            EXPECT_EQ(p.sigma_poles.factor(1, 1, 1), cplx(1.0));
            EXPECT_EQ(p.sigma_poles.right(1, 1, 2), cplx(0.0));
            EXPECT_EQ(p.sigma_poles.position(4, 4, 2), cplx(0.0));
            EXPECT_EQ(p.sigma_poles.factor(1, 1, 2), cplx(1.0));
            EXPECT_EQ(p.sigma_poles.factor(1, 4, 2), cplx(0.0));
            // orbitals outside the run keep their values, also beside it
            for (auto* m : {&p.double_counting, &p.impurity_levels, &p.sigma_inf, &p.sigma_zero, &p.zroot}) {
                EXPECT_EQ((*m)(2, 2), cplx(9.0));
                EXPECT_EQ((*m)(1, 2), cplx(9.0));
            }
            EXPECT_EQ(p.sigma(0, 2, 4), cplx(9.0));
            EXPECT_EQ(p.sigma_poles.right(2, 2, 1), cplx(9.0));
        }
}

TEST(OlderRationalStep, MixedValenceAtomMatchesExactDiagonalisation) {
    // Three equivalent spin-orbitals at level eps = -0.78 (one and two
    // electrons close in energy), no hybridisation, the atom's own <n> as
    // the run's count: the step's rational self-energy is the exact atomic
    // one, with two poles.
    impurity::ShellProblem p = problem(kAtomEps + kMu, kThree, kAtomN);
    std::vector<std::string> info;
    const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, p, settings(30, 0, 2, kThree), run_values(3), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    const cplx last(kAtomSigma[kNw][0], kAtomSigma[kNw][1]);
    for (int n = 0; n <= kNw; ++n) {
        const cplx want = aligned(cplx(kAtomSigma[n][0], kAtomSigma[n][1]), last, last.real());
        for (int a = 1; a <= 3; ++a) EXPECT_NEAR(std::abs(p.sigma(n, a, a) - want), 0.0, 1e-9) << n << " " << a;
    }
    EXPECT_NEAR(p.sigma_inf(2, 2).real(), last.real(), 1e-9);
    EXPECT_NEAR(p.sigma_zero(3, 3).real(), kAtomSigma[0][0], 1e-9);
    for (int q = 1; q <= 2; ++q) {
        SCOPED_TRACE(q);
        const cplx amp = p.sigma_poles.right(1, 1, q);
        EXPECT_NEAR(std::abs(amp * p.sigma_poles.left(1, 1, q) - kAtomPoles[q - 1][1]), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(p.sigma_poles.position(1, 1, q) - kAtomPoles[q - 1][0]), 0.0, 1e-9);
        EXPECT_EQ(p.sigma_poles.factor(2, 2, q), cplx(1.0));
    }
}

TEST(OlderRationalStep, PoleFormKeepsOnlyThePolesTheTablesHold) {
    // The same atom under lda+rat with room for one pole of its two: the
    // mesh function, its first point and the pole table all describe
    // SigInf + A_1 / (s z - B_1), so the next pass that rebuilds the
    // self-energy from the table sees what this one wrote.
    impurity::ShellProblem p = problem(kAtomEps + kMu, kThree, kAtomN);
    std::vector<std::string> info;
    const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, p, settings(30, 0, 1, kThree), run_values(4), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    const cplx a = p.sigma_poles.right(1, 1, 1) * p.sigma_poles.left(1, 1, 1), b = p.sigma_poles.position(1, 1, 1),
               w = p.sigma_poles.factor(1, 1, 1);
    EXPECT_NEAR(std::abs(a - kAtomPoles[0][1]), 0.0, 1e-9);  // the first pole of the expansion
    EXPECT_NEAR(std::abs(b - kAtomPoles[0][0]), 0.0, 1e-9);
    const double sinf = p.sigma_inf(1, 1).real();
    auto form = [&](int n) { return sinf + a / (w * iw(n) - b); };
    for (int n = 0; n <= kNw; ++n)
        EXPECT_NEAR(std::abs(p.sigma(n, 2, 2) - aligned(form(n), form(kNw), sinf)), 0.0, 1e-12) << n;
    EXPECT_NEAR(p.sigma_zero(2, 2).real(), form(0).real(), 1e-12);
    EXPECT_EQ(p.sigma_poles.right(1, 1, 2), cplx(9.0));  // beyond npol: the shell's value
}

TEST(OlderRationalStep, SavedBlockIsReadBackAndAFixedLevelTakesItsLevel) {
    // fixlev without impurity information stops.
    {
        impurity::ShellProblem p = problem(0.0);
        std::vector<std::string> info;
        const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, p, settings(40), run_values(3), info); });
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.message, "Eloc not set");
    }
    // A saving run at level -U/2 writes nDeg + 5 records ...
    impurity::ShellProblem p = problem(-kU / 2 + kMu);
    std::vector<std::string> info;
    IMP_IMPIRAT(31, 1, p, settings(30, 2), run_values(3), info);
    ASSERT_EQ(info.size(), 7u);
    EXPECT_EQ(info[0].size(), 150u);
    EXPECT_EQ(info[0].substr(0, 38), "   1   0   1   0 ! iRun,kFix,kOcc,kAtm");
    EXPECT_EQ(info[1].substr(0, 39), "   2   1   3   1 ! nDeg,nRep,nCnf,nCnf0");
    EXPECT_EQ(info[2].substr(0, 34), "   2   1 -0.4000000  0.0000000 ! l");
    EXPECT_EQ(info[3].substr(0, 27), " f   <Psik^2>   n     <En> ");
    // the one-electron states carry the probability; n = 2 costs 2 eps + U = 0
    EXPECT_EQ(info[5].substr(0, 29), " 0  1.0000000   1 -0.4000000 ");
    EXPECT_EQ(info[6].substr(0, 29), " 0  0.0000000   2  0.0000000 ");

    // ... and fixlev takes its level whatever eimp is, with the double
    // counting e0 - mu - level, e0 = Re(eimp - sinf + vdc).
    impurity::ShellProblem q = problem(-0.2);
    const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, q, settings(40, 1), run_values(3), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_NEAR(q.impurity_levels(1, 1).real(), -kU / 2, 1e-7);
    EXPECT_NEAR(q.double_counting(4, 4).real(), -0.2 + 0.05 - kMu + kU / 2, 1e-7);
    EXPECT_EQ(info.size(), 7u);  // impinf auto writes nothing

    // A save whose runs select nothing, or whose code has no form, keeps
    // the lines it had.
    auto none = settings(30, 2);
    none.kstates = {std::vector<int>(6, 0)};
    const std::vector<std::string> before = info;
    IMP_IMPIRAT(31, 1, q, none, run_values(3), info);
    EXPECT_EQ(info, before);
    IMP_IMPIRAT(33, 1, q, settings(30, 2), run_values(3), info);
    EXPECT_EQ(info, before);
}

TEST(OlderRationalStep, BadImpurityBlocksAreRefused) {
    impurity::ShellProblem p = problem(-kU / 2 + kMu);
    std::vector<std::string> good;
    IMP_IMPIRAT(31, 1, p, settings(30, 2), run_values(3), good);
    ASSERT_EQ(good.size(), 7u);
    const struct {
        int line;
        const char* text;  // "" drops the lines from `line` on
        const char* message;
    } rows[] = {
        {0, "   2   0   1   0", "Error reading imp.data: IRUN"},
        {0, "   1,  0", "Error reading imp.data: Not enough data."},
        {1, "   3   1   4   1", "Error reading imp.data: NDEG"},
        {1, "   2   2   3   1", "Error reading imp.data: NREP"},
        {1, "   2   1   2   1", "Error reading imp.data: NCNF"},
        {1, "   2   1   3   2", "Error reading imp.data:NCNF0"},
        {2, "   1   1 -0.4", "Error reading imp.data:LREPR"},
        {2, "   2   2 -0.4", "Error reading imp.data:ISPINR"},
        {2, "   2   1   x", "Error reading imp.data: Not enough data."},
        {6, "", "Error reading imp.data: Not enough data."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        std::vector<std::string> info = good;
        if (*r.text == '\0') info.resize(static_cast<std::size_t>(r.line));
        else info[static_cast<std::size_t>(r.line)] = r.text;
        impurity::ShellProblem q = problem(-kU / 2 + kMu);
        const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, q, settings(30, 1), run_values(3), info); });
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.message, r.message);
    }
    // A size record with nCnf 0 ends the block: no header or configurations.
    std::vector<std::string> short_block(good.begin(), good.begin() + 3);
    short_block[1] = "   2   1   0   1";
    impurity::ShellProblem q = problem(-kU / 2 + kMu);
    const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, q, settings(40, 1), run_values(3), short_block); });
    EXPECT_FALSE(s.stopped) << s.message;
    EXPECT_NEAR(q.impurity_levels(4, 4).real(), -kU / 2, 1e-7);
}

TEST(OlderRationalStep, ClassesAreAveragedOnlyUnderLabelsOfTheShell) {
    // Code 33 has no form of its own: each run hands back its averaged
    // inputs.  Orbitals 1 and 4 share label 1 and are averaged; orbitals 2
    // and 3 share label 7, beyond the six of a p shell, and keep theirs.
    const std::vector<int> run{1, 7, 7, 1, 0, 0};
    impurity::ShellProblem p = problem(-0.3, run);
    const double levels[] = {0.2, 0.6, 0.8, 0.4};
    const int orbitals[] = {1, 2, 3, 4};
    for (int k = 0; k < 4; ++k) p.impurity_levels(orbitals[k], orbitals[k]) = levels[k];
    p.sigma(3, 1, 1) = cplx(0.0, 1.0);
    std::vector<std::string> info;
    IMP_IMPIRAT(33, 1, p, settings(11, 0, 2, run), run_values(3), info);
    EXPECT_NEAR(std::abs(p.impurity_levels(1, 1) - 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(p.impurity_levels(4, 4) - 0.3), 0.0, 1e-15);
    EXPECT_EQ(p.impurity_levels(2, 2), cplx(0.6));
    EXPECT_EQ(p.impurity_levels(3, 3), cplx(0.8));
    EXPECT_NEAR(std::abs(p.sigma(3, 4, 4) - cplx(0.0, 0.5)), 0.0, 1e-15);
    EXPECT_EQ(p.impurity_levels(5, 5), cplx(9.0));
}

TEST(OlderRationalStep, RunsThatCannotBeSolvedStopBeforeWritingAnything) {
    // Both forms need the scratch file of their slave-boson history.
    const struct {
        int solver;
        bool history;
        const char* names;
    } rows[] = {{32, false, "\"crfirat\""}, {31, false, "\"sunirat\""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.names);
        impurity::ShellProblem p = problem(-0.3);
        devuzu6::ImpurityRunValues values = run_values(3);
        if (!r.history) values.sbm_history.clear();
        std::vector<std::string> info;
        const auto s = run_until_stop([&] { IMP_IMPIRAT(r.solver, 1, p, settings(11), values, info); });
        EXPECT_TRUE(s.stopped);
        EXPECT_NE(s.message.find(r.names), std::string::npos) << s.message;
        EXPECT_EQ(p.impurity_levels(1, 1), cplx(0.0));  // nothing written
    }
}

}  // namespace

namespace {

TEST(OlderRationalStep, MetallicRunKeepsTheSlaveBosonWeightInItsPoles) {
    // With hybridisation the slave-boson step finds a quasiparticle weight Z
    // and the expansion keeps its amplitudes: the written pole form has the
    // slope 1 - 1/Z at w = 0 on the real axis, with the Z written to bmas.
    impurity::ShellProblem p = problem(-kU / 2 + kMu, kRun, 1.0, 0.05);
    std::vector<std::string> info;
    const auto s = run_until_stop([&] { IMP_IMPIRAT(31, 1, p, settings(30, 0, 2), run_values(4), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    const double z = std::norm(p.zroot(1, 1));
    ASSERT_GT(z, 1e-2);
    cplx slope = 0.0;
    for (int q = 1; q <= 2; ++q) {
        const cplx a = p.sigma_poles.right(1, 1, q) * p.sigma_poles.left(1, 1, q), b = p.sigma_poles.position(1, 1, q),
                   w = p.sigma_poles.factor(1, 1, q);
        if (std::abs(a) > 0.0) slope += -a * w / (b * b);
    }
    EXPECT_NEAR(std::abs(slope - (1.0 - 1.0 / z)), 0.0, 1e-8);
}

}  // namespace

namespace {

devuzu6::ImpurityRunValues spin_values(int scheme, int nspin) {
    devuzu6::ImpurityRunValues r = run_values(scheme);
    r.nspin = nspin;
    return r;
}

TEST(OlderRationalCrystalField, HalfFilledAtomInOneOrTwoChannels) {
    // Orbitals 1 and 4 with one label.  Two spins: two channels of one
    // orbital each, E(1,1) = 2 eps + U; one spin: one channel of two
    // orbitals (J = 0 there: the kernel's static part of one channel splits
    // it into two spin halves).  At half filling (eps = -U/2) the atom's
    // self-energy is U/2 + U^2/(4 z).
    for (int nspin : {2, 1})
        for (int scheme : {3, 4}) {
            SCOPED_TRACE(testing::Message() << "nspin " << nspin << " scheme " << scheme);
            const double ueff = kU;
            impurity::ShellProblem p = problem(-ueff / 2 + kMu);
            if (nspin == 1) p.javg = 0.0;
            std::vector<std::string> info;
            const auto s =
                run_until_stop([&] { IMP_IMPIRAT(32, 1, p, settings(30), spin_values(scheme, nspin), info); });
            ASSERT_FALSE(s.stopped) << s.message;
            const cplx last = ueff * ueff / 4.0 / iw(kNw);
            for (int n = 0; n <= kNw; ++n) {
                const cplx want = aligned(ueff / 2 + ueff * ueff / 4.0 / iw(n), ueff / 2 + last, ueff / 2);
                EXPECT_NEAR(std::abs(p.sigma(n, 1, 1) - want), 0.0, 1e-10) << n;
                EXPECT_NEAR(std::abs(p.sigma(n, 4, 4) - want), 0.0, 1e-10) << n;
                EXPECT_EQ(p.sigma(n, 1, 4), cplx(0.0));
            }
            EXPECT_NEAR(p.sigma_inf(4, 4).real(), ueff / 2, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_zero(1, 1) - ueff / 2), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_zero(4, 4) - ueff / 2), 0.0, 1e-10);
            EXPECT_EQ(p.sigma_zero(2, 2), cplx(9.0));
            EXPECT_NEAR(p.impurity_levels(1, 1).real(), -ueff / 2, 1e-12);
            EXPECT_LT(std::abs(p.zroot(4, 4)), 1e-3);
            EXPECT_NEAR(std::abs(p.sigma_poles.right(1, 1, 1) - ueff / 2), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(p.sigma_poles.position(4, 4, 1)), 0.0, 1e-10);
            EXPECT_EQ(p.sigma_poles.right(1, 1, 2), cplx(0.0));
            EXPECT_EQ(p.sigma_poles.factor(1, 1, 2), cplx(1.0));
            EXPECT_EQ(p.double_counting(1, 1), cplx(0.05));
            EXPECT_EQ(p.impurity_levels(2, 2), cplx(9.0));
        }
}

TEST(OlderRationalCrystalField, OneChannelOfThreeMatchesExactDiagonalisation) {
    // The mixed-valence atom of the SU(N) test as one representation of
    // three orbitals (one spin of the calculation, J = 0): the same exact
    // self-energy and poles.
    impurity::ShellProblem p = problem(kAtomEps + kMu, kThree, kAtomN);
    p.javg = 0.0;
    std::vector<std::string> info;
    const auto s = run_until_stop([&] { IMP_IMPIRAT(32, 1, p, settings(30, 0, 2, kThree), spin_values(3, 1), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    const cplx last(kAtomSigma[kNw][0], kAtomSigma[kNw][1]);
    for (int n = 0; n <= kNw; ++n) {
        const cplx want = aligned(cplx(kAtomSigma[n][0], kAtomSigma[n][1]), last, last.real());
        EXPECT_NEAR(std::abs(p.sigma(n, 2, 2) - want), 0.0, 1e-9) << n;
    }
    EXPECT_NEAR(p.sigma_zero(3, 3).real(), kAtomSigma[0][0], 1e-9);
    for (int q = 1; q <= 2; ++q) {
        const cplx a = p.sigma_poles.right(1, 1, q) * p.sigma_poles.left(1, 1, q);
        EXPECT_NEAR(std::abs(a - kAtomPoles[q - 1][1]), 0.0, 1e-9) << q;
        EXPECT_NEAR(std::abs(p.sigma_poles.position(1, 1, q) - kAtomPoles[q - 1][0]), 0.0, 1e-9) << q;
    }
}

TEST(OlderRationalCrystalField, SavedBlockIsReadBackAndItsSpinsAreChecked) {
    // Two channels: nCnf = nCnf0 = 2, so 4 pair records, 2 level records and
    // run, size and header records.
    impurity::ShellProblem p = problem(-kU / 2 + kMu);
    std::vector<std::string> info;
    IMP_IMPIRAT(32, 1, p, settings(30, 2), spin_values(3, 2), info);
    ASSERT_EQ(info.size(), 9u);
    EXPECT_EQ(info[0].substr(0, 38), "   1   0   1   0 ! iRun,kFix,kOcc,kAtm");
    EXPECT_EQ(info[1].substr(0, 39), "   2   1   2   2 ! nDeg,nRep,nCnf,nCnf0");
    EXPECT_EQ(info[2].substr(0, 54), "   1   1 -0.4000000  0.0000000 ! lRep,iSpin,Eloc,Zmas ");
    EXPECT_EQ(info[3].substr(0, 19), "   1   2 -0.4000000");
    EXPECT_EQ(info[4].substr(0, 28), " f      <X>  N_up N_dn C_up ");
    // pairs (N_up, N_dn) in the order (0,0), (0,1), (1,0), (1,1): the two
    // one-electron states share the weight, both ends cost U/2 more
    EXPECT_EQ(info[6].substr(0, 23), " 0  0.5000000  0    1  ");
    EXPECT_EQ(info[7].substr(0, 23), " 0  0.5000000  1    0  ");
    EXPECT_EQ(info[8].substr(0, 23), " 0  0.0000000  1    1  ");
    // fixlev reads the levels back whatever eimp is.
    impurity::ShellProblem q = problem(-0.2);
    const auto s = run_until_stop([&] { IMP_IMPIRAT(32, 1, q, settings(40, 1), spin_values(3, 2), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_NEAR(q.impurity_levels(4, 4).real(), -kU / 2, 1e-7);
    // A level record of a channel the run does not have is refused.
    info[3 - 1].replace(0, 8, "   1   3");
    const auto bad = run_until_stop([&] { IMP_IMPIRAT(32, 1, q, settings(40, 1), spin_values(3, 2), info); });
    EXPECT_EQ(bad.message, "Error reading imp.data:ISPINR");
}

}  // namespace

namespace {

TEST(OlderRationalCrystalField, PoleFormKeepsOnlyThePolesTheTablesHold) {
    // The one-channel atom of three orbitals under lda+rat with room for one
    // of its two poles: mesh function, first point and table agree.
    impurity::ShellProblem p = problem(kAtomEps + kMu, kThree, kAtomN);
    p.javg = 0.0;
    std::vector<std::string> info;
    const auto s = run_until_stop([&] { IMP_IMPIRAT(32, 1, p, settings(30, 0, 1, kThree), spin_values(4, 1), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    const cplx a = p.sigma_poles.right(3, 3, 1) * p.sigma_poles.left(3, 3, 1), b = p.sigma_poles.position(3, 3, 1),
               w = p.sigma_poles.factor(3, 3, 1);
    EXPECT_NEAR(std::abs(a - kAtomPoles[0][1]), 0.0, 1e-9);
    const double sinf = p.sigma_inf(3, 3).real();
    auto form = [&](int n) { return sinf + a / (w * iw(n) - b); };
    for (int n = 0; n <= kNw; ++n)
        EXPECT_NEAR(std::abs(p.sigma(n, 3, 3) - aligned(form(n), form(kNw), sinf)), 0.0, 1e-12) << n;
    EXPECT_NEAR(p.sigma_zero(3, 3).real(), form(0).real(), 1e-12);
}

}  // namespace

namespace {

TEST(OlderRationalCrystalField, StaticSelfEnergySeesTheOccupationTheRecordChooses) {
    // The half-filled two-channel atom whose run holds 0.3 electrons per
    // orbital: with kOcc 1 (the default) the static self-energy takes the
    // run's channel totals, (U - J)(0.3 - 1/2) + 0.3 U = 0.1; with kOcc 0 the
    // atom's own, U/2.
    std::vector<std::string> saved;
    {
        impurity::ShellProblem p = problem(-kU / 2 + kMu);
        IMP_IMPIRAT(32, 1, p, settings(30, 2), spin_values(4, 2), saved);
        ASSERT_EQ(saved.size(), 9u);
    }
    const struct {
        const char* run_record;  // "" no impurity information
        double sinf;
    } rows[] = {{"", (kU - kJ) * (0.3 - 0.5) + 0.3 * kU}, {"   1   0   1   0", (kU - kJ) * (0.3 - 0.5) + 0.3 * kU},
                {"   1   0   0   0", kU / 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.run_record);
        std::vector<std::string> info;
        if (*r.run_record != '\0') {
            info = saved;
            info[0] = r.run_record;
        }
        impurity::ShellProblem p = problem(-kU / 2 + kMu, kRun, 0.6);
        const auto s = run_until_stop([&] { IMP_IMPIRAT(32, 1, p, settings(30, 1), spin_values(4, 2), info); });
        ASSERT_FALSE(s.stopped) << s.message;
        EXPECT_NEAR(p.sigma_inf(1, 1).real(), r.sinf, 1e-10);
        EXPECT_NEAR(std::abs(p.sigma(kNw, 4, 4) - r.sinf), 0.0, 1e-10);
    }
}

}  // namespace

namespace {

TEST(OlderRationalStep, ShellWithoutInteractionHasNoSelfEnergy) {
    // U = J = 0: every Hubbard pole of the shell is at its level, so the
    // atomic self-energy is zero at every frequency and has no poles; the
    // step must hand back Sigma = 0 and empty poles (weight 1) under lda+ima
    // and lda+rat, for a hybridised shell at any filling (an isolated shell
    // has no slave-boson level for a fractional charge).
    const struct {
        double nel;
        cplx hyb;
    } rows[] = {{1.0, 0.2}, {0.4, 0.3}, {1.7, 0.1}};
    for (int scheme : {3, 4})
        for (const auto& r : rows) {
            SCOPED_TRACE("scheme " + std::to_string(scheme) + ", nel " + std::to_string(r.nel));
            impurity::ShellProblem p = problem(-0.2, kRun, r.nel, r.hyb);
            p.uavg = p.javg = 0.0;
            std::vector<std::string> info;
            int status = -1;
            const auto s = run_until_stop([&] { status = IMP_IMPIRAT(31, 1, p, settings(30), run_values(scheme), info); });
            ASSERT_FALSE(s.stopped) << s.message;
            EXPECT_EQ(status, 0);
            for (int a : {1, 4}) {
                for (int n = 0; n <= kNw; ++n) EXPECT_NEAR(std::abs(p.sigma(n, a, a)), 0.0, 1e-12) << n;
                EXPECT_NEAR(std::abs(p.sigma_inf(a, a)), 0.0, 1e-12);
                for (int q = 1; q <= 2; ++q) {
                    EXPECT_EQ(p.sigma_poles.right(a, a, q), cplx(0.0));
                    EXPECT_EQ(p.sigma_poles.factor(a, a, q), cplx(1.0));
                }
            }
        }
}

}  // namespace
namespace {

// The real parts of the first `n` (position, weight) pairs of the last pole
// listing in `printed`.
std::vector<std::pair<double, double>> listed_poles(const std::string& printed, int n) {
    std::vector<std::pair<double, double>> poles;
    std::size_t at = printed.rfind("Pole            Position");
    for (int j = 0; j < n && at != std::string::npos; ++j) {
        at = printed.find('\n', at);
        if (at == std::string::npos) break;
        double pos = 0.0, pim = 0.0, wgt = 0.0, wim = 0.0;
        int k = 0;
        if (std::sscanf(printed.c_str() + at + 1, " %d (%lf,%lf) (%lf,%lf)", &k, &pos, &pim, &wgt, &wim) != 5) break;
        poles.emplace_back(pos, wgt);
        ++at;
    }
    return poles;
}

TEST(OlderRationalStep, PoleTableSkipsAPoleWhoseResidueTheExpansionDropped) {
    // A weakly interacting, nearly full shell with hybridisation (U = 0.02,
    // two of three electrons on the lattice): the metallic expansion puts a
    // pole of negative residue first, which it lists and then drops to 0.
    // Under lda+rat with room for one pole the table must hold the first
    // pole that carries weight, not a pole of residue 0 at a position the fit
    // leaves undetermined (the mesh function would be its constant alone).
    for (const int solver : {31, 32}) {
        SCOPED_TRACE(solver);
        impurity::ShellProblem p = problem(-0.1 + kMu, kThree, 2.0, 0.05);
        p.uavg = 0.02;
        p.javg = 0.0;
        std::vector<std::string> info;
        const auto s = run_until_stop([&] { IMP_IMPIRAT(solver, 1, p, settings(30, 0, 1, kThree), spin_values(4, 1), info); });
        ASSERT_FALSE(s.stopped) << s.message;
        const auto listed = listed_poles(s.printed, 2);
        ASSERT_EQ(listed.size(), 2u) << s.printed;
        ASSERT_LT(listed[0].second, 0.0) << s.printed;
        ASSERT_GT(listed[1].second, 0.0) << s.printed;
        const cplx a = p.sigma_poles.right(1, 1, 1) * p.sigma_poles.left(1, 1, 1), b = p.sigma_poles.position(1, 1, 1),
                   w = p.sigma_poles.factor(1, 1, 1);
        EXPECT_NEAR(a.real(), listed[1].second, 1e-4 * listed[1].second);
        EXPECT_NEAR(b.real(), listed[1].first, 1e-4 * std::abs(listed[1].first));
        const double sinf = p.sigma_inf(1, 1).real();
        auto form = [&](int n) { return sinf + a / (w * iw(n) - b); };
        for (int n = 0; n <= kNw; ++n)
            EXPECT_NEAR(std::abs(p.sigma(n, 2, 2) - aligned(form(n), form(kNw), sinf)), 0.0, 1e-12) << n;
    }
}

}  // namespace
