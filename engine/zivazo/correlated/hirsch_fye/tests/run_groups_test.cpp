// Solver-run groups of a shell's labels, and the labels that are refused.

#include "hirsch_fye/run_groups.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hirsch_fye {
namespace {

TEST(RunGroups, GroupsOfTheLabels) {
    struct Case {
        int l, nspin;
        std::vector<int> labels;
        int nst, nsp, ngrp;
        std::vector<int> ndeg, igrp;
    };
    // The first two rows differ only in nspin: one run per spin with sizes of 1, or a single run
    // with both halves added to sizes of 2. In the third, the halves have sizes {3, 2} and {2, 3},
    // so NSP drops to 1 and the four labels stay separate. Label 0 leaves a spin-orbital out: it
    // gets rank -1 and does not count in NST.
    const Case cases[] = {
        {1, 2, {1, 2, 3, 4, 5, 6}, 6, 2, 3, {1, 1, 1}, {1, 2, 3, 1, 2, 3}},
        {1, 1, {1, 2, 3, 4, 5, 6}, 6, 1, 3, {2, 2, 2}, {1, 2, 3, 1, 2, 3}},
        {2, 2, {1, 1, 1, 2, 2, 3, 3, 4, 4, 4}, 10, 1, 4, {3, 2, 2, 3}, {1, 1, 1, 2, 2, 3, 3, 4, 4, 4}},
        {2, 2, {1, 1, 1, 2, 2, 1, 1, 1, 2, 2}, 10, 2, 2, {3, 2}, {1, 1, 1, 2, 2, 1, 1, 1, 2, 2}},
        {2, 2, {1, 1, 1, 0, 0, 2, 2, 2, 0, 0}, 6, 2, 1, {3}, {1, 1, 1, -1, -1, 1, 1, 1, -1, -1}},
        {0, 2, {0, 0}, 0, 2, 0, {}, {-1, -1}},
        {2, 1, {1, 1, 1, 2, 2, 3, 3, 4, 4, 4}, 10, 1, 2, {5, 5}, {1, 1, 1, 2, 2, 1, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        const RunGroups g = IMP_RUNGROUPS(c.l, c.labels, c.nspin);
        EXPECT_EQ(g.NST, c.nst) << c.l << " " << c.nspin;
        EXPECT_EQ(g.NSP, c.nsp) << c.l << " " << c.nspin;
        EXPECT_EQ(g.NGRP, c.ngrp) << c.l << " " << c.nspin;
        EXPECT_EQ(g.NDEG, c.ndeg) << c.l << " " << c.nspin;
        EXPECT_EQ(g.IGRP, c.igrp) << c.l << " " << c.nspin;
    }
}

TEST(RunGroups, RefusedLabels) {
    struct Case {
        int l, nspin;
        std::vector<int> labels;
        std::string message;
    };
    // 7 and -1 lie outside 1..6, so they count in NST but join no group. In the last row the
    // halves have two groups and one, NGRP becomes 3 / 2 = 1 with size 3, and the block of four
    // electrons is empty.
    const Case cases[] = {
        {1, 2, {1, 2, 7, 4, 5, 6}, "Wrong KSTATES pointer for this solver"},
        {1, 2, {1, -1, 3, 4, 5, 6}, "Wrong KSTATES pointer for this solver"},
        {2, 1, {1, 1, 1, 2, 2, 3, 3, 3, 3, 3}, "# of electrons mismatch"},
    };
    for (const Case& c : cases) {
        try {
            IMP_RUNGROUPS(c.l, c.labels, c.nspin);
            ADD_FAILURE() << c.message;
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), c.message);
        }
    }
}

}  // namespace
}  // namespace hirsch_fye
