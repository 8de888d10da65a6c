// Displacements tied by the symmetry of q, and the task list.

#include "phonon_ptb/displacement_tasks.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace phonon_ptb {
namespace {

using engine::testing::run_until_stop;

// l = 1 blocks in complex spherical components (only which entries vanish
// matters): the identity, a two-fold axis along z (diagonal), one along x
// (m <-> p, z -> -z) and a three-fold axis along (1,1,1) (no zero entry).
using Block = std::vector<cplx>;
const Block E{1, 0, 0, 0, 1, 0, 0, 0, 1};
const Block C2z{-1, 0, 0, 0, 1, 0, 0, 0, -1};
const Block C2x{0, 0, -1, 0, -1, 0, -1, 0, 0};
const Block C3{cplx(0.5, 0.5), cplx(0, -0.707), cplx(-0.5, 0.5), cplx(0.5, 0.5), 0.001, cplx(0.5, -0.5),
               cplx(0.5, -0.5), cplx(0, 0.707), cplx(-0.5, -0.5)};

struct Cell {
    int natom;
    std::vector<int> isort;
    std::vector<std::string> labels{"Cu", "O"};
};

std::vector<int> one_task_each(int natom) {
    std::vector<int> t(static_cast<std::size_t>(3 * natom));
    for (std::size_t k = 0; k < t.size(); ++k) t[k] = static_cast<int>(k) + 1;
    return t;
}

TEST(DisplacementTasks, CouplingFromTheGroupOfQ) {
    const std::vector<int> one{1}, swap{2, 1}, keep{1, 2};
    struct Case {
        const char* name;
        int natom;
        std::vector<QGroupOperation> group;
        std::vector<std::array<int, 4>> coupled;  // (mu, i, nu, j), every other element 0
    };
    std::vector<std::array<int, 4>> diagonal1, all1, swapped;
    for (int m = -1; m <= 1; ++m) {
        diagonal1.push_back({m, 1, m, 1});
        for (int n = -1; n <= 1; ++n) all1.push_back({m, 1, n, 1});
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) swapped.push_back({m, a, m, b});
    }
    const Case cases[] = {
        {"identity", 1, {{E, one}}, diagonal1},
        {"two-fold z", 1, {{E, one}, {C2z, one}}, diagonal1},
        {"two-fold x: m and p of an unmoved atom", 1, {{E, one}, {C2x, one}},
         {{-1, 1, -1, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, -1, 1}, {-1, 1, 1, 1}}},
        {"three-fold: everything", 1, {{E, one}, {C3, one}}, all1},
        {"two atoms exchanged", 2, {{E, keep}, {E, swap}}, swapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cell cell{c.natom, std::vector<int>(static_cast<std::size_t>(c.natom), 1)};
        std::vector<double> cpl;
        const auto s = run_until_stop([&] {
            cpl = SYMNUC(c.natom, cell.isort, cell.labels, c.group, std::vector<int>(static_cast<std::size_t>(3 * c.natom), 1));
        });
        ASSERT_FALSE(s.stopped) << s.printed;
        const auto n = static_cast<std::size_t>(3 * c.natom);
        std::vector<double> expect(n * n, 0.0);
        for (const auto& [m, i, nu, j] : c.coupled) expect[displacement(m, i) + n * displacement(nu, j)] = 1.0;
        EXPECT_EQ(cpl, expect);
    }
}

TEST(DisplacementTasks, TablePrintedAndSelectionChecked) {
    const std::vector<int> one{1};
    const std::vector<QGroupOperation> group{{E, one}, {C2x, one}};
    const Cell cell{1, {2}};
    // m and p share a task, z has its own: accepted, the table printed.
    const auto ok = run_until_stop([&] { SYMNUC(1, cell.isort, cell.labels, group, std::vector<int>{4, 0, 4}); });
    ASSERT_FALSE(ok.stopped) << ok.printed;
    const std::vector<std::string> table{" *** Displacements coupled by symmetry ----->>",
                                         " Elements: atom # 1 O          and # 1 O",
                                         " mu1/mu      -1         0         1",
                                         "   -1    |    Y    |    N    |    Y    |",
                                         "    0    |    N    |    Y    |    N    |",
                                         "    1    |    Y    |    N    |    Y    |"};
    EXPECT_EQ(ok.lines(), table);
    // One task per displacement splits m from p: both orders are reported,
    // then the run stops.
    const auto split = run_until_stop([&] { SYMNUC(1, cell.isort, cell.labels, group, one_task_each(1)); });
    EXPECT_TRUE(split.stopped);
    EXPECT_EQ(split.message, "stop in SYMNUC");
    const std::vector<std::string> lines = split.lines();
    ASSERT_EQ(lines.size(), table.size() + 2);
    EXPECT_EQ(lines[6], " Atoms:           1           1 and polarzations:          -1           1 are coupled by "
                        "symmetry, specify another RUNTASK mode");
    EXPECT_EQ(lines[7].substr(0, 73), " Atoms:           1           1 and polarzations:           1          -1");
    // An operation that maps two atoms onto one gives a one-sided coupling.
    const std::vector<int> onto{2, 2};
    const auto onesided = run_until_stop([&] {
        SYMNUC(2, std::vector<int>{1, 1}, cell.labels, std::vector<QGroupOperation>{{E, onto}}, std::vector<int>(6, 1));
    });
    EXPECT_TRUE(onesided.stopped);
    EXPECT_NE(onesided.printed.find(" Error in hermitianness, element           -1           1          -1           2"),
              std::string::npos) << onesided.printed;
    // No atoms: nothing printed, nothing stopped.
    const auto empty = run_until_stop([] { SYMNUC(0, {}, {}, {}, {}); });
    EXPECT_FALSE(empty.stopped);
    EXPECT_TRUE(empty.printed.empty());
}

TEST(DisplacementTasks, TaskList) {
    // Identity only, 12 atoms: 36 tasks of one label each, atom by atom.
    {
        const int natom = 12;
        std::vector<double> cpl(36 * 36, 0.0);
        for (std::size_t d = 0; d < 36; ++d) cpl[d + 36 * d] = 1;
        std::vector<int> lt;
        const auto s = run_until_stop([&] { lt = QVECTOR(natom, cpl); });
        ASSERT_FALSE(s.stopped);
        EXPECT_EQ(lt, one_task_each(natom));
        const std::vector<std::string> lines = s.lines();
        ASSERT_EQ(lines.size(), 37u);
        EXPECT_EQ(lines[0], " Sorting displacements over tasks, TOTAL # = 36");
        EXPECT_EQ(lines[1], " <tsk1>     a1m");
        EXPECT_EQ(lines[3], " <tsk3>     a1p");
        EXPECT_EQ(lines[30], " <tsk30>     a10p");
    }
    // Everything coupled to the first displacement of 4 atoms: one task of
    // twelve labels, continued after ten without the tag; a displacement
    // whose own entry is zero opens an empty task.
    {
        std::vector<double> cpl(12 * 12, 0.0);
        for (std::size_t e = 0; e < 12; ++e) cpl[0 + 12 * e] = cpl[e] = 1;
        std::vector<int> lt;
        const auto s = run_until_stop([&] { lt = QVECTOR(4, cpl); });
        EXPECT_EQ(lt, std::vector<int>(12, 1));
        EXPECT_EQ(s.lines(), (std::vector<std::string>{" Sorting displacements over tasks, TOTAL # =  1",
                                                       " <tsk1>     a1m   a1z   a1p   a2m   a2z   a2p   a3m   a3z   a3p   a4m",
                                                       " a4z   a4p"}));
        std::vector<double> lonely(9, 0.0);
        lonely[0] = lonely[4] = 1;  // a1p (last) is coupled to nothing, not even itself
        const auto e = run_until_stop([&] { lt = QVECTOR(1, lonely); });
        EXPECT_EQ(lt, (std::vector<int>{1, 2, 0}));
        EXPECT_EQ(e.lines(), (std::vector<std::string>{" Sorting displacements over tasks, TOTAL # =  3", " <tsk1>     a1m",
                                                       " <tsk2>     a1z", " <tsk3>"}));
    }
    // The limits stop in order: more than 99 atoms at once, the hundredth
    // task after the lines of the first 99.
    {
        const auto atoms = run_until_stop([] { QVECTOR(100, std::vector<double>(300 * 300, 0.0)); });
        EXPECT_TRUE(atoms.stopped);
        EXPECT_EQ(atoms.kind, engine::StopKind::fatal);
        EXPECT_EQ(atoms.message, "<QVECTOR>:: INUC>99 NOT ASSUMED");
        EXPECT_TRUE(atoms.printed.empty());
        std::vector<double> cpl(102 * 102, 0.0);
        for (std::size_t d = 0; d < 102; ++d) cpl[d + 102 * d] = 1;
        const auto tasks = run_until_stop([&] { QVECTOR(34, cpl); });
        EXPECT_EQ(tasks.message, "<QVECTOR>:: ITSK>99 NOT ASSUMED");
        EXPECT_EQ(tasks.lines().size(), 100u);
        EXPECT_EQ(tasks.lines().back(), " <tsk99>     a33p");
    }
}

}  // namespace
}  // namespace phonon_ptb
