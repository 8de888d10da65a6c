// Gathering a run's orbitals out of a shell's matrices and scattering them
// back: only the run's own block moves, in increasing shell position.
#include "impurity/solver_runs.h"

#include <gtest/gtest.h>

namespace {

using impurity::cplx;

TEST(SolverRuns, OnlyTheRunBlockMovesBothWays) {
    const std::vector<int> kstates = {0, 2, 0, 1, 3, 0};
    const impurity::RunOrbitals run(kstates);
    ASSERT_EQ(run.size(), 3);
    EXPECT_EQ(run.positions(), (std::vector<int>{2, 4, 5}));

    impurity::ShellMatrix m(6);
    impurity::MeshMatrix w(2, 6);
    impurity::PoleMatrices p(6, 2);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            m(i, j) = cplx(i, j);
            for (int k = 0; k <= 3; ++k) w(k, i, j) = cplx(10 * k + i, j);
            for (int q = 1; q <= 2; ++q) p(i, j, q) = cplx(100 * q + i, j);
        }
    const auto gm = run.gather(m);
    EXPECT_EQ(gm(1, 3), cplx(2, 5));
    const auto gw = run.gather(w);
    EXPECT_EQ(gw(2, 2, 1), cplx(24, 2));
    EXPECT_EQ(gw(3, 2, 1), cplx(0, 0));  // the extra slot is not gathered
    const auto gp = run.gather(p, 1, 3);
    EXPECT_EQ(gp.count(), 3);
    EXPECT_EQ(gp(3, 3, 1), cplx(105, 5));

    impurity::ShellMatrix block(3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) block(i, j) = -1.0;
    run.scatter(block, m);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            const bool in = kstates[static_cast<std::size_t>(i - 1)] != 0 && kstates[static_cast<std::size_t>(j - 1)] != 0;
            EXPECT_EQ(m(i, j), in ? cplx(-1.0) : cplx(i, j)) << i << " " << j;
        }
}

}  // namespace
