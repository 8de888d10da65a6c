// Choosing a shell's impurity solver by its code: each family calls its
// solver once, "none" calls nothing, a failing status or a solver missing
// from the build stops the run naming the shell.
#include "impurity_model/solver_dispatch.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

namespace devuzu6 {
namespace {

TEST(SolverDispatch, EachCodeCallsItsSolverOnce) {
    struct Row {
        int code;
        int hub1, irat;
        bool fock;
    };
    const Row rows[] = {{0, 0, 0, false}, {5, 0, 0, false}, {11, 0, 0, true}, {21, 1, 0, false},
                        {22, 1, 0, false}, {31, 0, 1, false}, {32, 0, 1, false}};
    for (const auto& r : rows) {
        impurity::ShellProblem p(0, 2, 1, 1, 0);
        p.occupation(1, 1) = 0.4;
        p.umat[1 + 2 * (0 + 2 * (1 + 2 * 0))] = 0.5;  // U4(2,1,2,1)
        int hub1 = 0, irat = 0;
        const ShellSolvers solvers{[&](int, impurity::ShellProblem&) { return ++hub1, 0; },
                                   [&](int, impurity::ShellProblem&) { return ++irat, 0; }};
        ImpurityShellSettings shell;
        shell.kstates = {{1, 2}};
        solve_shell(r.code, 0, "atom 1, l = 0", p, shell, ImpurityRunValues{0.0, 2, {}}, solvers);
        EXPECT_EQ(hub1, r.hub1) << r.code;
        EXPECT_EQ(irat, r.irat) << r.code;
        // The Hartree-Fock step puts U n(up) on the down orbital.
        EXPECT_EQ(p.sigma_inf(2, 2), r.fock ? impurity::cplx(0.2) : impurity::cplx(0.0)) << r.code;
    }
}

TEST(SolverDispatch, FailingOrMissingSolversStopTheRun) {
    impurity::ShellProblem p(2, 2, 1, 1, 0);
    const ImpurityShellSettings shell;
    const ShellSolvers failing{[](int, impurity::ShellProblem&) { return 3; }, {}};
    auto stop = engine::testing::run_until_stop(
        [&] { solve_shell(22, 2, "atom 2, l = 2", p, shell, ImpurityRunValues{}, failing); });
    EXPECT_EQ(stop.message, "<VUR_IMPMOD>:: IMP_IMPHUB1 failed");
    EXPECT_NE(stop.printed.find("status 3 for atom 2, l = 2"), std::string::npos) << stop.printed;
    stop = engine::testing::run_until_stop(
        [&] { solve_shell(31, 2, "atom 2, l = 2", p, shell, ImpurityRunValues{}, failing); });
    EXPECT_EQ(stop.message, "internal error: <VUR_IMPMOD>: the impurity step was bound without the solver IMP_IMPIRAT.");
}

}  // namespace
}  // namespace devuzu6
