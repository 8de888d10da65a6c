#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/run_until_stop.h"
#include "impsolvers/run_configuration.h"

namespace {

using namespace impsolvers;

TEST(RunSublevels, ClassesSpinChannelsAndConfigurationCounts) {
    // d shells (10 spin-orbitals, first half spin 1).  Labels equal in both
    // halves give the same classes under every rule; halves with other
    // labels pair by place under same_groups_and_sizes and by label under
    // labels_with_one_spin when the calculation has one spin.
    const std::vector<int> same{1, 1, 2, 2, 2, 1, 1, 2, 2, 2}, differ{1, 1, 1, 2, 2, 3, 3, 4, 4, 4},
        uneven{1, 1, 1, 2, 2, 1, 1, 1, 1, 1};
    const struct {
        const std::vector<int>* labels;
        int nspin;
        SpinRule rule;
        int channels, nrep;
        std::vector<int> deg;
        int ncnf, ncnf0;
    } rows[] = {
        {&same, 1, SpinRule::labels_with_one_spin, 1, 2, {4, 6}, 35, 1},
        {&same, 1, SpinRule::same_groups_and_sizes, 1, 2, {4, 6}, 35, 1},
        {&same, 2, SpinRule::labels_with_one_spin, 2, 2, {2, 3}, 12, 12},
        {&same, 2, SpinRule::same_groups_and_sizes, 2, 2, {2, 3}, 12, 12},
        {&differ, 2, SpinRule::labels_with_one_spin, 1, 4, {3, 2, 2, 3}, 144, 1},
        {&differ, 1, SpinRule::labels_with_one_spin, 1, 4, {3, 2, 2, 3}, 144, 1},
        {&differ, 1, SpinRule::same_groups_and_sizes, 1, 2, {5, 5}, 36, 1},  // labels 1 and 3 merged
        {&uneven, 1, SpinRule::labels_with_one_spin, 1, 2, {8, 2}, 27, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "nspin " << r.nspin << " rule " << static_cast<int>(r.rule) << " labels "
                                        << (*r.labels)[5]);
        const impurity::RunOrbitals run(*r.labels);
        const RunSublevels sub = derive_sublevels(*r.labels, run, r.nspin, r.rule);
        EXPECT_EQ(sub.nspin, r.channels);
        EXPECT_EQ(sub.nrep, r.nrep);
        EXPECT_EQ(sub.deg, r.deg);
        const CrfShell shell = run_shell(sub, run.size());
        EXPECT_EQ(shell.ncnf, r.ncnf);
        EXPECT_EQ(shell.ncnf0, r.ncnf0);
        // With one channel under labels_with_one_spin two spin-orbitals
        // share a sublevel exactly when they share a label.
        if (r.rule == SpinRule::labels_with_one_spin && sub.nspin == 1) {
            auto label = [&](int a) { return (*r.labels)[static_cast<std::size_t>(run.position(a) - 1)]; };
            auto rep = [&](int a) { return sub.irep[static_cast<std::size_t>(a - 1)]; };
            for (int a = 1; a <= run.size(); ++a)
                for (int b = 1; b <= run.size(); ++b) EXPECT_EQ(rep(a) == rep(b), label(a) == label(b));
        }
    }
    // A label beyond the shell's spin-orbitals.
    const std::vector<int> bad{1, 1, 2, 2, 11, 1, 1, 2, 2, 2};
    const impurity::RunOrbitals run(bad);
    const auto s = engine::testing::run_until_stop(
        [&] { derive_sublevels(bad, run, 1, SpinRule::labels_with_one_spin); });
    EXPECT_EQ(s.message, "Wrong KSTATES pointer for this solver");
}

}  // namespace
