// The older Hartree-Fock impurity step on a d shell: the potential of a
// bare F0 interaction, the double-counting codes against the derivatives of
// their energies (sympy), class averaging, partial runs and the pole-free
// self-energy form.
#include "impurity_model/hartree_fock_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

using impurity::cplx;
using impurity::ShellMatrix;

struct DoubleCountingRow {
    double u, j, nup, ndown;
    double v11_up, v11_down, v12;
};
#include "double_counting_reference.inc"

constexpr int kL = 2, kN = 10, kLast = 3;  // d shell, Matsubara indices 0..3
const cplx kSentinel(7.0, -7.0);

// A shell problem with a bare F0 interaction U4(a,b,c,d) = F0 d_ac d_bd and
// recognisable values in every table the step may write.
impurity::ShellProblem make_problem(double f0, int npol) {
    impurity::ShellProblem p(kL, kLast, std::max(npol, 1), 1, 0);
    for (int a = 1; a <= kN; ++a)
        for (int b = 1; b <= kN; ++b)
            p.umat[static_cast<std::size_t>((a - 1) + kN * ((b - 1) + kN * ((a - 1) + kN * (b - 1))))] = f0;
    p.uavg = 0.5;
    p.javg = 0.07;
    for (int a = 1; a <= kN; ++a)
        for (int b = 1; b <= kN; ++b) {
            const cplx h(0.01 * (a + 2 * b), a == b ? 0.0 : 0.003 * (a - b));
            p.occupation(a, b) = a == b ? cplx(0.1 * a, 0.0) : h;
            p.local_levels(a, b) = a == b ? cplx(-0.3 + 0.02 * a, 0.0) : 0.5 * h;
            p.double_counting(a, b) = cplx(0.2, 0.01 * a - 0.02 * b);
            p.sigma_inf(a, b) = cplx(0.05 * b, 0.01 * a);
            p.sigma_zero(a, b) = kSentinel;
            p.impurity_levels(a, b) = kSentinel;
            for (int w = 0; w <= kLast + 1; ++w) p.sigma(w, a, b) = kSentinel;
            for (int q = 1; q <= p.sigma_poles.right.count(); ++q)
                for (int k = 0; k < 4; ++k) p.sigma_poles[k](a, b, q) = kSentinel;
        }
    return p;
}

ImpurityShellSettings one_run(std::vector<int> labels, int dcount, int npol = 0) {
    ImpurityShellSettings s;
    s.imprun = 1;
    s.kstates = {std::move(labels)};
    s.dcount = dcount;
    s.npol = npol;
    return s;
}

std::vector<int> all_distinct() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

void expect_near(cplx a, cplx b, const std::string& what) { EXPECT_LT(std::abs(a - b), 1e-13) << what << ": " << a << " vs " << b; }

TEST(OlderHartreeFock, BareF0GivesTraceMinusTransposeEverywhereTheStepWrites) {
    const double f0 = 0.6, mu = 0.25;
    auto p = make_problem(f0, 1);
    const auto before = p;
    const ImpurityRunValues run{mu, kLast, {}};
    EXPECT_EQ(IMP_IMPFOCK(kL, p, one_run(all_distinct(), 0, 1), run), 0);
    cplx trace = 0.0;
    for (int a = 1; a <= kN; ++a) trace += before.occupation(a, a);
    for (int a = 1; a <= kN; ++a)
        for (int b = 1; b <= kN; ++b) {
            const cplx w = f0 * ((a == b ? trace : 0.0) - before.occupation(b, a));
            const std::string at = std::to_string(a) + "," + std::to_string(b);
            for (int i = 0; i <= kLast; ++i) expect_near(p.sigma(i, a, b), w, "sigma " + at);
            EXPECT_EQ(p.sigma(kLast + 1, a, b), kSentinel) << "extra slot " << at;
            expect_near(p.sigma_inf(a, b), w, "Sigma(inf) " + at);
            expect_near(p.sigma_zero(a, b), w, "Sigma(0) " + at);
            expect_near(p.impurity_levels(a, b), before.local_levels(a, b) - (a == b ? mu : 0.0) - w, "eloc " + at);
            EXPECT_EQ(p.double_counting(a, b), before.double_counting(a, b)) << "dcount none " << at;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(p.sigma_poles[k](a, b, 1), cplx(0.0)) << at;
            EXPECT_EQ(p.sigma_poles.factor(a, b, 1), cplx(a == b ? 1.0 : 0.0)) << at;
        }
}

// Diagonal spin-resolved occupations N_up/5, N_down/5; codes 11 and 12 with
// alpha = 1/2 must give the sympy derivatives of their energies.
TEST(OlderHartreeFock, DoubleCountingPotentialsAreTheDerivativesOfTheirEnergies) {
    for (const auto& r : kDoubleCounting) {
        for (const int code : {11, 12}) {
            auto p = make_problem(0.0, 0);
            p.uavg = r.u;
            p.javg = r.j;
            for (int a = 1; a <= kN; ++a)
                for (int b = 1; b <= kN; ++b) p.occupation(a, b) = a != b ? 0.0 : a <= 5 ? r.nup / 5 : r.ndown / 5;
            IMP_IMPFOCK(kL, p, one_run(all_distinct(), code), ImpurityRunValues{0.0, kLast, {}});
            for (int a = 1; a <= kN; ++a) {
                const double want = code == 12 ? r.v12 : a <= 5 ? r.v11_up : r.v11_down;
                EXPECT_NEAR(p.double_counting(a, a).real(), want, 1e-13) << "code " << code << " U " << r.u << " orbital " << a;
                EXPECT_EQ(p.double_counting(a, a == 10 ? 1 : a + 1), cplx(0.0)) << "code " << code;
            }
        }
    }
}

// Off-diagonal occupations: only pairs of equal m enter the sums, and the
// spin-flip pair of equal m gets -J times its sum under code 11.
TEST(OlderHartreeFock, SpinResolvedSumsTakeOnlyPairsOfEqualOrbital) {
    auto p = make_problem(0.0, 0);
    const double u = p.uavg, j = p.javg;
    for (int a = 1; a <= kN; ++a)
        for (int b = 1; b <= kN; ++b) p.occupation(a, b) = a == b ? 0.4 : 0.0;
    for (int m = 1; m <= 5; ++m) p.occupation(m, m + 5) = p.occupation(m + 5, m) = 0.05;
    p.occupation(1, 2) = p.occupation(2, 1) = 0.3;  // same spin, different m: not counted
    IMP_IMPFOCK(kL, p, one_run(all_distinct(), 11), ImpurityRunValues{0.0, kLast, {}});
    EXPECT_NEAR(p.double_counting(1, 1).real(), (2.0 - 0.5) * (u - j) + 2.0 * u, 1e-14);
    EXPECT_NEAR(p.double_counting(3, 8).real(), -j * 0.25, 1e-14);
    EXPECT_NEAR(p.double_counting(8, 3).real(), -j * 0.25, 1e-14);
    EXPECT_EQ(p.double_counting(1, 2), cplx(0.0));
    EXPECT_EQ(p.double_counting(1, 7), cplx(0.0));
}

TEST(OlderHartreeFock, FixedCodesAndTheLevelCode) {
    const double mu = 0.1;
    for (const int code : {30, 40, 50, 60}) {
        auto p = make_problem(0.6, 0);
        const auto before = p;
        IMP_IMPFOCK(kL, p, one_run(all_distinct(), code), ImpurityRunValues{mu, kLast, {}});
        for (int a = 1; a <= kN; ++a)
            for (int b = 1; b <= kN; ++b) {
                const cplx w = p.sigma_inf(a, b);
                // fixlev: the bare levels stay where eimp + vdc - Sigma(inf) puts them.
                const cplx want = code == 30   ? before.double_counting(a, b)
                                  : code == 40 ? before.double_counting(a, b) - before.sigma_inf(a, b) + w
                                               : w;
                expect_near(p.double_counting(a, b), want, "code " + std::to_string(code));
            }
    }
}

// A run over the spin-down orbitals with labels 7 7 8 9 9 (above the run's
// size) and a second run that selects nothing: the equal labels leave with
// equal diagonals, the spin-up block is not touched, and code 12 sees a zero
// spin-up sum.
TEST(OlderHartreeFock, ClassesAveragePartialRunsAndEmptyRuns) {
    auto p = make_problem(0.6, 0);
    // An extra interaction element makes W(6,6) differ from W(7,7), and
    // U4(8,6,9,6) lets the class mean of occ(6,6) reach the off-diagonal W(8,9).
    p.umat[static_cast<std::size_t>(5 + kN * (7 + kN * (5 + kN * 7)))] += 0.2;
    p.umat[static_cast<std::size_t>(7 + kN * (5 + kN * (8 + kN * 5)))] += 0.3;
    const auto before = p;
    ImpurityShellSettings s = one_run({0, 0, 0, 0, 0, 7, 7, 8, 9, 9}, 12);
    s.imprun = 2;
    s.kstates.push_back(std::vector<int>(kN, 0));
    IMP_IMPFOCK(kL, p, s, ImpurityRunValues{0.0, kLast, {}});
    for (const auto& [a, b] : {std::pair{6, 7}, std::pair{9, 10}}) {
        EXPECT_NE(before.occupation(a, a), before.occupation(b, b));
        expect_near(p.sigma_inf(a, a), p.sigma_inf(b, b), "Sigma(inf)");
        expect_near(p.sigma_zero(a, a), p.sigma_zero(b, b), "Sigma(0)");
        expect_near(p.impurity_levels(a, a), p.impurity_levels(b, b), "eloc");
        for (int i = 0; i <= kLast; ++i) expect_near(p.sigma(i, a, a), p.sigma(i, b, b), "sigma");
    }
    EXPECT_GT(std::abs(p.sigma_inf(8, 8) - p.sigma_inf(6, 6)), 1e-3);
    // The class mean of the occupation enters W: orbitals 6 and 7 both see
    // (0.6 + 0.7)/2 of their own.
    double trace = 0.0;
    for (int a = 6; a <= 10; ++a) trace += before.occupation(a, a).real();
    EXPECT_NEAR(p.sigma_inf(6, 6).real(), 0.6 * (trace - 0.65) + 0.5 * 0.2 * before.occupation(8, 8).real(), 1e-13);
    expect_near(p.sigma_inf(8, 9), -0.6 * before.occupation(9, 8) + 0.3 * 0.65, "W(8,9)");
    // Code 12 with no spin-up orbital in the run: nbar is half the spin-down sum.
    const double u = p.uavg, j = p.javg, nbar = 0.5 * trace;
    EXPECT_NEAR(p.double_counting(6, 6).real(), nbar * u + nbar * (u - j) - 0.5 * (u - j), 1e-13);
    for (int a = 1; a <= kN; ++a)
        for (int b = 1; b <= kN; ++b) {
            if (a > 5 && b > 5) continue;
            EXPECT_EQ(p.sigma_inf(a, b), before.sigma_inf(a, b)) << a << "," << b;
            EXPECT_EQ(p.sigma(0, a, b), kSentinel) << a << "," << b;
            EXPECT_EQ(p.double_counting(a, b), before.double_counting(a, b)) << a << "," << b;
        }
}

TEST(OlderHartreeFock, PollsTheAbortFileOnEntry) {
    auto p = make_problem(0.6, 0);
    int polls = 0;
    IMP_IMPFOCK(kL, p, one_run(all_distinct(), 0), ImpurityRunValues{0.0, kLast, [&] { ++polls; }});
    EXPECT_EQ(polls, 1);
}

}  // namespace
}  // namespace devuzu6
