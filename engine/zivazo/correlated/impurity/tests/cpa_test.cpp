// Coherent-potential averaging: one substitute is the whole site, the
// update obeys the averaging identity it is built on, the static
// self-energies follow sigmai, and bad concentrations are refused.
#include "impurity/cpa.h"

#include "closed_form.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::testing::run_until_stop;
using impurity::cplx;
using impurity::ShellMatrix;
using impurity::testing::inverse2;

// A site on three points with a coupled local Green function, a starting self-energy and two
// substitutes. The first potential is -0.4 on both orbitals; the second is 0.4 and 0.5 with a
// coupling of 0.05, so the two do not commute with everything by accident of being diagonal.
impurity::ShellProblem problem() {
    impurity::ShellProblem p(0, 2, 1, 1, 2);  // an s shell: two spin-orbitals
    for (int w = 0; w <= 2; ++w) {
        // The points are 0.1i, 0.3i and 0.5i.
        const cplx z(0.0, 0.1 * (2 * w + 1));
        for (int i = 1; i <= 2; ++i) {
            p.local_green(w, i, i) = 1.0 / (z + 0.1 * i);
            p.sigma(w, i, i) = cplx(0.2, -0.05 * (w + 1));
        }
        p.local_green(w, 1, 2) = p.local_green(w, 2, 1) = 0.02 / (z - 0.3);
    }
    for (int i = 1; i <= 2; ++i) {
        p.cpa_potentials(i, i, 1) = -0.4;
        p.cpa_potentials(i, i, 2) = 0.3 + 0.1 * i;
    }
    p.cpa_potentials(1, 2, 2) = p.cpa_potentials(2, 1, 2) = 0.05;
    return p;
}

// ninfo is taken from the number of strings, so an empty list is the missing-data case.
impurity::CpaSettings settings(int ncpa, std::vector<std::string> info, int sigmai = 0) {
    impurity::CpaSettings s;
    s.ncpa = ncpa;
    s.sigmai = sigmai;
    s.kstates = {{1, 2}};
    s.impinfo = std::move(info);
    s.ninfo = static_cast<int>(s.impinfo.size());
    s.iw0 = 0;
    return s;
}

TEST(Cpa, OneSubstituteIsTheSite) {
    auto p = problem();
    // With a single substitute of weight 1 the average is trivial: cavity - Sigma = cavity - V,
    // hence Sigma = V whatever the starting values were.
    impurity::IMPVCPA(p, settings(1, {" 1.0"}, 11));
    for (int w = 0; w <= 2; ++w)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_LT(std::abs(p.sigma(w, i, j) - p.cpa_potentials(i, j, 1)), 1e-13);
    EXPECT_EQ(p.sigma_inf(1, 1), cplx(-0.4));
}

TEST(Cpa, TheUpdateAveragesTheSubstitutes) {
    const auto before = problem();
    auto p = before;
    // The text after the two numbers must not disturb their reading.
    impurity::IMPVCPA(p, settings(2, {" 0.25, 0.75 ! extra text"}, 31));
    const double c[2] = {0.25, 0.75};
    for (int w = 0; w <= 2; ++w) {
        // The cavity is G^-1 + Sigma with the values from before the call, since IMPVCPA
        // overwrites p.sigma.
        ShellMatrix cavity = inverse2(before.local_green.slot(w)), lhs(2), rhs(2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) cavity(i, j) += before.sigma(w, i, j);
        // Sums c_a (cavity - V_a)^-1, the averaged Green function of the substitutes.
        for (int a = 1; a <= 2; ++a) {
            ShellMatrix x(2);
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) x(i, j) = cavity(i, j) - before.cpa_potentials(i, j, a);
            const ShellMatrix xi = inverse2(x);
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) lhs(i, j) += c[a - 1] * xi(i, j);
        }
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) rhs(i, j) = cavity(i, j) - p.sigma(w, i, j);
        // The new self-energy has to give that same average as (cavity - Sigma)^-1.
        const ShellMatrix r = inverse2(rhs);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_LT(std::abs(lhs(i, j) - r(i, j)), 1e-12);
    }
    EXPECT_EQ(p.sigma_inf(1, 2), p.sigma(2, 1, 2));  // sigmaoo: the last point
    EXPECT_LT(std::abs(p.sigma_zero(1, 2) - std::conj(p.sigma_zero(2, 1))), 1e-15);
}

TEST(Cpa, RefusedConcentrationsAndMissingData) {
    struct Case {
        std::vector<std::string> info;
        const char* message;
    };
    // Two substitutes need two numbers. The pair 1.2 and -0.2 sums to 1 but leaves the range 0 to
    // 1; 0.5 and 0.4 sum to only 0.9.
    const Case cases[] = {
        {{}, "Error reading imp.data: Not enough data."},
        {{" 0.5"}, "Error reading imp.data: Not enough data."},
        {{" 1.2, -0.2"}, "<IMPVCPA>:: Wrong concentrations"},
        {{" 0.5, 0.4"}, "<IMPVCPA>:: Wrong concentrations"},
    };
    for (const auto& c : cases) {
        auto p = problem();
        const auto s = run_until_stop([&] { impurity::IMPVCPA(p, settings(2, c.info)); });
        EXPECT_EQ(s.message, c.message);
    }
}

}  // namespace
