#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "impurity_model/hubbard1_step.h"

namespace {

using cplx = std::complex<double>;
using devuzu6::IMP_IMPHUB1;
using engine::testing::run_until_stop;

constexpr double kU = 0.8, kJ = 0.1, kMu = 0.1, kT = 0.01;
constexpr int kNw = 20;
// A p shell; the run takes orbital m = -1 of both spins (positions 1 and 4).
const std::vector<int> kRun{1, 0, 0, 1, 0, 0};

devuzu6::ImpurityRunValues run_values(int scheme) {
    devuzu6::ImpurityRunValues r;
    r.efermi = kMu;
    r.nmsb = kNw;
    r.scheme = scheme;
    r.temp = kT;
    for (int n = 0; n <= kNw; ++n) {
        r.omsb.push_back((2 * n + 1) * M_PI * kT);
        r.wmsb.push_back(1.0);
    }
    return r;
}

// Every element a marker value, then the run's block: half filling (one
// electron on the two spin-orbitals), no hybridisation, received double
// counting 0.05 and Sigma(0) 0.07 (0.01 between the two).
impurity::ShellProblem problem(double eimp) {
    impurity::ShellProblem p(1, kNw, 2, 0, 0);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            for (auto* m : {&p.occupation, &p.double_counting, &p.local_levels, &p.impurity_levels, &p.sigma_inf,
                            &p.sigma_zero, &p.delta_inf, &p.zroot})
                (*m)(i, j) = 9.0;
            for (int n = 0; n <= kNw + 1; ++n) p.sigma(n, i, j) = p.delta(n, i, j) = 9.0;
        }
    for (int a : {1, 4})
        for (int b : {1, 4}) {
            const bool d = a == b;
            p.occupation(a, b) = d ? 0.5 : 0.0;
            p.double_counting(a, b) = d ? 0.05 : 0.0;
            p.local_levels(a, b) = d ? eimp : 0.0;
            p.sigma_inf(a, b) = p.delta_inf(a, b) = 0.0;
            p.sigma_zero(a, b) = d ? 0.07 : 0.01;
            for (int n = 0; n <= kNw; ++n) p.sigma(n, a, b) = p.delta(n, a, b) = 0.0;
        }
    p.uavg = kU;
    p.javg = kJ;
    return p;
}

devuzu6::ImpurityShellSettings settings(int dcount, int impinf = 0) {
    devuzu6::ImpurityShellSettings s;
    s.kstates = {kRun};
    s.dcount = dcount;
    s.aconst = 0.3;
    s.npol = 2;
    s.impinf = impinf;
    return s;
}

TEST(OlderHubbard1Step, HalfFilledAtomGivesItsSelfEnergyAndTheDoubleCountingOfEachCode) {
    // The half-filled two-fold atom at level -U/2: Sigma(z) = U/2 + U^2/(4z)
    // at any temperature, one pole of weight (U/2)^2 at 0.  Aligned so that
    // the last point is U/2: U/2 + U^2/4 (1/(i w_n) - 1/(i w_last)), the same
    // for the solver's function (lda+ima) and the pole form (lda+rat).
    // Double counting with N = 1, nDeg = 2, a = 0.3:
    //   11, 12: (2U - J)/2 - a (U - J) = 0.54;  21, 22: (2U - J)/2 - (U - J)/2 = 0.4.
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
            const auto s = run_until_stop([&] { IMP_IMPHUB1(21, 1, p, settings(r.dcount), run_values(scheme), info); });
            ASSERT_FALSE(s.stopped) << s.message;
            const cplx last = kU * kU / 4.0 / cplx(0.0, (2 * kNw + 1) * M_PI * kT);
            for (int n = 0; n <= kNw; ++n) {
                const cplx want = kU / 2 + kU * kU / 4.0 / cplx(0.0, (2 * n + 1) * M_PI * kT) - last;
                EXPECT_NEAR(std::abs(p.sigma(n, 1, 1) - want), 0.0, 1e-12) << n;
                EXPECT_NEAR(std::abs(p.sigma(n, 4, 4) - want), 0.0, 1e-12) << n;
                EXPECT_EQ(p.sigma(n, 1, 4), cplx(0.0));
            }
            EXPECT_EQ(p.sigma(kNw + 1, 1, 1), cplx(9.0));  // the extra slot
            EXPECT_NEAR(p.sigma_inf(1, 1).real(), kU / 2, 1e-12);
            EXPECT_NEAR(p.sigma_zero(4, 4).real(), kU / 2 - last.real(), 1e-12);
            EXPECT_NEAR(p.impurity_levels(1, 1).real(), -kU / 2, 1e-12);
            EXPECT_EQ(p.zroot(1, 1), cplx(0.0));
            EXPECT_NEAR(std::abs(p.double_counting(1, 1) - r.vdc), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(p.double_counting(1, 4) - r.vdc_off), 0.0, 1e-12);
            // pole 1 from the solver, pole 2 empty (weight 0, scale 1)
            EXPECT_NEAR(p.sigma_poles.right(1, 1, 1).real(), kU / 2, 1e-12);
            EXPECT_NEAR(p.sigma_poles.left(4, 4, 1).real(), kU / 2, 1e-12);
            EXPECT_NEAR(std::abs(p.sigma_poles.position(1, 1, 1)), 0.0, 1e-12);
            EXPECT_EQ(p.sigma_poles.factor(1, 1, 1), cplx(1.0));
            EXPECT_EQ(p.sigma_poles.right(1, 1, 2), cplx(0.0));
            EXPECT_EQ(p.sigma_poles.factor(1, 1, 2), cplx(1.0));
            EXPECT_EQ(p.sigma_poles.factor(1, 4, 2), cplx(0.0));
            // orbitals outside the run keep their values, also beside it
            for (auto* m : {&p.double_counting, &p.impurity_levels, &p.sigma_inf, &p.sigma_zero, &p.zroot}) {
                EXPECT_EQ((*m)(2, 2), cplx(9.0));
                EXPECT_EQ((*m)(1, 2), cplx(9.0));
            }
            EXPECT_EQ(p.sigma(0, 2, 4), cplx(9.0));
        }
}

TEST(OlderHubbard1Step, FixedLevelComesFromTheRecordThatASaveWrote) {
    // fixlev without impurity information stops.
    {
        impurity::ShellProblem p = problem(0.0);
        std::vector<std::string> info;
        const auto s = run_until_stop([&] { IMP_IMPHUB1(21, 1, p, settings(40), run_values(3), info); });
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.message, "Eloc not set");
    }
    // A saving run at level -U/2 writes the record ...
    impurity::ShellProblem p = problem(-kU / 2 + kMu - 0.05 + 0.05);
    std::vector<std::string> info;
    IMP_IMPHUB1(21, 1, p, settings(30, 2), run_values(3), info);
    ASSERT_EQ(info.size(), 7u);
    EXPECT_EQ(info[0].substr(0, 38), "   1   0   1   0 ! iRun,kFix,kOcc,kAtm");
    // ... and fixlev takes its level whatever eimp is, with the double
    // counting e0 - mu - level, e0 = Re(eimp - sinf + vdc).
    impurity::ShellProblem q = problem(-0.2);
    const auto s = run_until_stop([&] { IMP_IMPHUB1(21, 1, q, settings(40, 1), run_values(3), info); });
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_NEAR(q.impurity_levels(1, 1).real(), -kU / 2, 1e-7);
    EXPECT_NEAR(q.double_counting(4, 4).real(), -0.2 + 0.05 - kMu + kU / 2, 1e-7);
    EXPECT_EQ(info.size(), 7u);  // impinf auto writes nothing

    // A save whose runs select nothing keeps the lines it had.
    auto none = settings(30, 2);
    none.kstates = {std::vector<int>(6, 0)};
    const std::vector<std::string> before = info;
    IMP_IMPHUB1(21, 1, q, none, run_values(3), info);
    EXPECT_EQ(info, before);
    // A record of another run number is refused.
    info[0].replace(0, 4, "   2");
    const auto bad = run_until_stop([&] { IMP_IMPHUB1(21, 1, q, settings(40, 1), run_values(3), info); });
    EXPECT_EQ(bad.message, "Error reading imp.data: IRUN");
}

}  // namespace

namespace {

TEST(OlderHubbard1Step, StaticSelfEnergyOffHalfFillingIsTheOnePoleShift) {
    // Level -0.01, one electron on the two spin-orbitals (kOcc 1): the static
    // self-energy is U (N - n) with n the atom's occupation per state from
    // its Boltzmann weights (states 0, 1 (twice), 2 at 0, e, 2e + U), and the
    // aligned self-energy ends on it.
    impurity::ShellProblem p = problem(-0.01 + kMu);
    std::vector<std::string> info;
    IMP_IMPHUB1(21, 1, p, settings(30), run_values(3), info);
    const double e = -0.01, b1 = std::exp(-e / kT), b2 = std::exp(-(2 * e + kU) / kT);
    const double n = (b1 + b2) / (1.0 + 2.0 * b1 + b2);
    EXPECT_NEAR(p.sigma_inf(1, 1).real(), kU * (1.0 - n), 1e-12);
    EXPECT_NEAR(std::abs(p.sigma(kNw, 4, 4) - kU * (1.0 - n)), 0.0, 1e-12);
    EXPECT_GT(std::abs(kU * (1.0 - n) - kU / 2), 1e-3);
}

}  // namespace

namespace {

TEST(OlderHubbard1Step, CodeWithoutAFormWritesTheAveragedInputsBack) {
    impurity::ShellProblem p = problem(-0.3);
    p.impurity_levels(1, 1) = 0.2;
    p.impurity_levels(4, 4) = 0.4;
    p.sigma(3, 1, 1) = cplx(0.0, 1.0);
    std::vector<std::string> info;
    IMP_IMPHUB1(23, 1, p, settings(11), run_values(3), info);
    EXPECT_NEAR(std::abs(p.impurity_levels(1, 1) - 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(p.impurity_levels(4, 4) - 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(p.sigma(3, 4, 4) - cplx(0.0, 0.5)), 0.0, 1e-15);
    EXPECT_EQ(p.double_counting(1, 1), cplx(0.05));  // not the formula's 0.54
}

}  // namespace

namespace {

TEST(OlderHubbard1Step, RecordsOccupationChoiceSetsTheStaticPart) {
    // Off half filling (level -0.01, N = 1): the static part U (Nref - n)
    // with Nref the solution's electrons 2n (kOcc 0), N (1) or none (2).
    const double e = -0.01, b1 = std::exp(-e / kT), b2 = std::exp(-(2 * e + kU) / kT);
    const double n = (b1 + b2) / (1.0 + 2.0 * b1 + b2);
    std::vector<std::string> saved;
    {
        impurity::ShellProblem p = problem(e + kMu);
        IMP_IMPHUB1(21, 1, p, settings(30, 2), run_values(4), saved);
    }
    const struct {
        const char* record;
        double sinf;
    } rows[] = {{"   1   0   0   0", kU * (2 * n - n)}, {"   1   0   1   0", kU * (1.0 - n)}, {"   1   0   2   0", -kU * n}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        std::vector<std::string> info = saved;
        info[0] = r.record;
        impurity::ShellProblem p = problem(e + kMu);
        IMP_IMPHUB1(21, 1, p, settings(30, 1), run_values(4), info);
        EXPECT_NEAR(p.sigma_inf(1, 1).real(), r.sinf, 1e-12);
    }
}

}  // namespace

namespace {

// A p shell with every spin-orbital in the run, labels 1 2 2 on both spin
// halves: class 1 is m = -1, class 2 m = 0, 1.  No hybridisation, no static
// self-energy, no received double counting; the levels e1, e2 through eimp.
const std::vector<int> kCrystalLabels{1, 2, 2, 1, 2, 2};

impurity::ShellProblem crystal_field_problem(double e1, double e2, double u, double j) {
    impurity::ShellProblem p(1, kNw, 2, 0, 0);
    for (int a = 1; a <= 6; ++a) {
        const bool first = a == 1 || a == 4;
        p.local_levels(a, a) = (first ? e1 : e2) + kMu;
        p.occupation(a, a) = 0.5;
    }
    p.uavg = u;
    p.javg = j;
    return p;
}

struct CrystalFieldReference {
    int channels, n;
    cplx class1, class2;
};
const CrystalFieldReference kCrystalField[] = {
#include "crystal_field_reference.inc"
};

TEST(OlderHubbard1Step, CrystalFieldShellMatchesTheExactDiagonalisationOfTheAtom) {
    // Levels -2.0 and -1.75 Ry, U = 0.8, J = 0.1: the self-energy of each
    // class against crystal_field_reference.py (numpy, 64 Fock states), with
    // one spin channel (J on the whole block) and with two.  Under lda+ima
    // the solver's self-energy comes back aligned: its imaginary part at the
    // last point removed, the static value its real part there.
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "nspin " << nspin);
        impurity::ShellProblem p = crystal_field_problem(-2.0, -1.75, kU, kJ);
        devuzu6::ImpurityShellSettings s = settings(0);
        s.kstates = {kCrystalLabels};
        devuzu6::ImpurityRunValues rv = run_values(3);
        rv.nspin = nspin;
        std::vector<std::string> info;
        const auto r = run_until_stop([&] { IMP_IMPHUB1(22, 1, p, s, rv, info); });
        ASSERT_FALSE(r.stopped) << r.message;
        std::vector<const CrystalFieldReference*> ref;
        for (const auto& x : kCrystalField)
            if (x.channels == nspin) ref.push_back(&x);
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(kNw + 1));
        const cplx last1 = ref[kNw]->class1, last2 = ref[kNw]->class2;
        for (int a = 1; a <= 6; ++a) {
            const bool first = a == 1 || a == 4;
            const cplx last = first ? last1 : last2;
            for (int n = 0; n <= kNw; ++n) {
                const cplx want = (first ? ref[n]->class1 : ref[n]->class2) - cplx(0.0, last.imag());
                EXPECT_LT(std::abs(p.sigma(n, a, a) - want), 1e-9) << a << " " << n;
            }
            EXPECT_NEAR(p.sigma_inf(a, a).real(), last.real(), 1e-9) << a;
            EXPECT_NEAR(p.sigma_zero(a, a).real(), (first ? ref[0]->class1 : ref[0]->class2).real(), 1e-9) << a;
            EXPECT_NEAR(p.impurity_levels(a, a).real(), first ? -2.0 : -1.75, 1e-12) << a;
            for (int b = 1; b <= 6; ++b)
                if (b != a) {
                    EXPECT_EQ(p.sigma(3, a, b), cplx(0.0)) << a << " " << b;
                }
        }
    }
}

TEST(OlderHubbard1Step, CrystalFieldOfZeroGivesTheSunShell) {
    // Equal levels -1.1 Ry and J = 0: the two classes are one SU(6) shell
    // (two electrons, n = 1/3 per state, as the input occupations say), so
    // code 22 must give what code 21 does.  Under lda+ima the SU(N) solver
    // moves its self-energy onto its analytic static value while the
    // crystal-field one keeps the value at the last point, so there the
    // self-energy is compared relative to the static value; under lda+rat
    // the one-pole forms and everything else agree outright, but for Sigma(0),
    // which is the solver's own function at the first point and carries the
    // same difference of the static values.
    // The level is -1.1 whatever the code: eimp carries the double counting
    // of two electrons (11: U N - a U, a = 0.3; 21: U N - U N/6).
    const double third = 1.0 / 3.0;
    const struct {
        int dcount;
        double vdc;
    } codes[] = {{0, 0.0}, {11, 2 * kU - 0.3 * kU}, {21, 2 * kU - 2 * kU / 6}, {30, 0.0}, {60, 0.0}};
    for (int scheme : {3, 4})
        for (const auto& [dcount, vd] : codes) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << " dcount " << dcount);
            impurity::ShellProblem sun = crystal_field_problem(-1.1 + vd, -1.1 + vd, kU, 0.0);
            for (int a = 1; a <= 6; ++a) sun.occupation(a, a) = third;
            impurity::ShellProblem crf = sun;
            devuzu6::ImpurityShellSettings s = settings(dcount);
            s.kstates = {kCrystalLabels};
            std::vector<std::string> info;
            const auto r21 = run_until_stop([&] { IMP_IMPHUB1(21, 1, sun, s, run_values(scheme), info); });
            const auto r22 = run_until_stop([&] { IMP_IMPHUB1(22, 1, crf, s, run_values(scheme), info); });
            ASSERT_FALSE(r21.stopped) << r21.message;
            ASSERT_FALSE(r22.stopped) << r22.message;
            const bool outright = scheme == 4;
            for (int a = 1; a <= 6; ++a)
                for (int b = 1; b <= 6; ++b) {
                    const cplx ref_c = outright ? cplx{} : crf.sigma_inf(a, b), ref_s = outright ? cplx{} : sun.sigma_inf(a, b);
                    for (int n = 0; n <= kNw; ++n)
                        EXPECT_LT(std::abs((crf.sigma(n, a, b) - ref_c) - (sun.sigma(n, a, b) - ref_s)), 1e-10) << a << b << n;
                    if (!outright) {
                        EXPECT_LT(std::abs((crf.sigma_zero(a, b) - ref_c) - (sun.sigma_zero(a, b) - ref_s)), 1e-10) << a << b;
                    }
                    EXPECT_LT(std::abs(crf.impurity_levels(a, b) - sun.impurity_levels(a, b)), 1e-12) << a << b;
                    if (outright || dcount != 60) {
                        EXPECT_LT(std::abs(crf.double_counting(a, b) - sun.double_counting(a, b)), 1e-10) << a << b;
                    }
                    if (outright) {
                        EXPECT_LT(std::abs(crf.sigma_inf(a, b) - sun.sigma_inf(a, b)), 1e-10) << a << b;
                        for (int q = 1; q <= 2; ++q) {
                            EXPECT_LT(std::abs(crf.sigma_poles.right(a, b, q) - sun.sigma_poles.right(a, b, q)), 1e-10);
                            EXPECT_LT(std::abs(crf.sigma_poles.position(a, b, q) - sun.sigma_poles.position(a, b, q)), 1e-10);
                            EXPECT_LT(std::abs(crf.sigma_poles.factor(a, b, q) - sun.sigma_poles.factor(a, b, q)), 1e-10);
                        }
                    }
                }
        }
}

}  // namespace
