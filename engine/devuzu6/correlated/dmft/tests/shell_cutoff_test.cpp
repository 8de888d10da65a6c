// The correlated shells' cut-off search: the root of a smooth filling, one
// step per sort whatever its number of atoms, shells never full, the floor
// mu + 0.5, the warning of a search that does not settle, and the weights.
#include "dmft_pass/shell_cutoff.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace devuzu6 {
namespace {

// A d shell whose electrons per atom rise smoothly through 10 at `root`.
double d_filling(double e, double root) { return 20.0 * (std::atan((e - root) / 0.05) / M_PI + 0.5); }

TEST(ShellCutoff, FindsTheFillingOfEachShellOncePerSort) {
    const std::vector<CutoffShell> shells{{2, 1, 1}, {2, 2, 3}, {1, 3, 2}};
    const double roots[3] = {0.3, -0.2, 0.55};
    int calls = 0;
    const auto electrons = [&](const std::vector<double>& e, const std::vector<char>& active, std::vector<double>& n) {
        ++calls;
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (!active[i]) continue;
            const double per_atom = shells[i].l == 2 ? d_filling(e[i], roots[i]) : 0.6 * d_filling(e[i], roots[i]);
            n[i] = shells[i].atoms * per_atom;
        }
    };
    const auto r = search_shell_cutoffs(shells, -1.0, 1.0, 0.002, electrons);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.energy[static_cast<std::size_t>(i)], roots[i], 1e-6) << i;
        EXPECT_TRUE(r.full[static_cast<std::size_t>(i)]);
    }
    // The same search with one atom per sort takes the same passes.
    std::vector<CutoffShell> single = shells;
    for (auto& s : single) s.atoms = 1;
    const int calls_many = calls;
    calls = 0;
    const auto r1 = search_shell_cutoffs(single, -1.0, 1.0, 0.002, [&](const auto& e, const auto& a, auto& n) {
        ++calls;
        for (std::size_t i = 0; i < e.size(); ++i)
            if (a[i]) n[i] = shells[i].l == 2 ? d_filling(e[i], roots[i]) : 0.6 * d_filling(e[i], roots[i]);
    });
    EXPECT_EQ(calls, calls_many);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r1.energy[i], r.energy[i]) << i;
}

TEST(ShellCutoff, AShellNeverFullCountsEveryState) {
    // Never more than 4 of 10; and a band that is exactly the shell, full
    // only at the top of the window, counted to rounding on either side.
    const std::vector<CutoffShell> shells{{2, 1, 1}};
    for (const double top : {4.0, 10.0, 10.0 + 4e-15, 10.0 - 4e-15}) {
        const auto r = search_shell_cutoffs(shells, -1.0, 1.0, 0.01, [top](const auto& e, const auto& a, auto& n) {
            if (a[0]) n[0] = e[0] > 1.0 ? top : 0.5 * top * (1.0 + e[0]);
        });
        EXPECT_FALSE(r.full[0]) << top;
        const double hi0 = 1.0 + 1e-4 + 0.1;
        EXPECT_DOUBLE_EQ(r.energy[0], hi0) << top;
        EXPECT_DOUBLE_EQ(shell_cutoff_energy(r.energy[0], 0.2, 1.0, 0.01), hi0 + 0.5) << top;
    }
    // Below mu + 0.5 the cut-off is lifted to it.
    EXPECT_DOUBLE_EQ(shell_cutoff_energy(-0.4, 0.1, 1.0, 0.01), 0.6);
    EXPECT_DOUBLE_EQ(shell_cutoff_energy(0.75, 0.1, 1.0, 0.01), 0.75);
}

TEST(ShellCutoff, ASearchThatDoesNotSettleIsReported) {
    // A steep convex excess keeps false position creeping from one side.
    const std::vector<CutoffShell> shells{{0, 4, 1}};
    CutoffSearch r;
    const auto stop = engine::testing::run_until_stop([&] {
        r = search_shell_cutoffs(shells, -1.0, 1.0, 0.0, [](const auto& e, const auto& a, auto& n) {
            if (a[0]) n[0] = 2.0 + std::exp(8.0 * (e[0] - 0.3)) - 1.0;
        });
    });
    EXPECT_FALSE(stop.stopped);
    EXPECT_NE(stop.printed.find("Cut-off of l = 0 of sort 4 not converged in 100 passes"), std::string::npos) << stop.printed;
    EXPECT_TRUE(std::isfinite(r.energy[0]));
}

TEST(ShellCutoff, WeightsFadeThroughTheCutoff) {
    EXPECT_DOUBLE_EQ(shell_cutoff_weight(0.4, 0.4), 0.5);
    EXPECT_NEAR(shell_cutoff_weight(-0.2, 0.4), 1.0, 1e-15);
    EXPECT_NEAR(shell_cutoff_weight(1.0, 0.4), 0.0, 1e-15);
    EXPECT_NEAR(shell_cutoff_weight(0.45, 0.4), 0.5 * (1.0 - std::erf(0.5)), 1e-15);
}

}  // namespace
}  // namespace devuzu6
