// The band problem's view of the stage's basis and matrices: IORB counts
// spin, tail energy, atom, l, m with rows from 1 and LBASIS follows the
// per-atom flags; matrices of another order than the panel's basis stop
// the run instead of being read as a different basis.
#include "bands/k_point_input.h"

#include "engine/testing/run_until_stop.h"
#include "potpar/basis_positions.h"
#include "potpar/k_matrices.h"
#include "potpar/stage_input.h"

#include <gtest/gtest.h>

#include <utility>

namespace bands {
namespace {

// Two atoms: a d sort and an s, p sort whose p orbital is left out of the
// basis at the second tail energy; two spins.
potpar::OrbitalSetup two_sorts() {
    potpar::OrbitalSetup s;
    s.nspin = 2;
    s.npan = 1;
    s.nkapmax = 2;
    s.lmaxbmax = 2;
    s.lmaxtmax = 3;
    s.sorts = {{2, 3, 0, 2.6, 1}, {1, 2, 0, 2.4, 1}};
    s.atom_sort = {0, 1};
    s.nkap = {2};
    s.ek.resize({2, 1});
    s.allocate_tables();
    for (int k = 0; k < 2; ++k)
        for (int t = 0; t < 2; ++t)
            for (int l = 0; l <= s.sorts[static_cast<std::size_t>(t)].lmaxb; ++l) s.sbasis(l, t, k, 0) = 1;
    s.sbasis(1, 1, 1, 0) = 0;
    return s;
}

TEST(KPointInput, BasisTablesNumberTheStagesRowsFromOne) {
    const potpar::OrbitalSetup s = two_sorts();
    const potpar::BasisPositions pos = potpar::basis_positions(s, 0);
    ASSERT_EQ(pos.nlmto, 9 + 4 + 9 + 1);
    const PanelBasis b = panel_basis(s, pos, 1);
    EXPECT_EQ(b.is, (std::vector<int>{1, 2}));
    EXPECT_EQ(b.lmaxb, (std::vector<int>{2, 1}));
    EXPECT_EQ(b.lmaxt, (std::vector<int>{3, 2}));
    EXPECT_TRUE(b.in_basis(1, 2, 1));
    EXPECT_FALSE(b.in_basis(1, 2, 2));
    EXPECT_FALSE(b.in_basis(2, 2, 1));  // above the sort's cut-off
    struct Row {
        int lm, atom, ikap, spin, row;
    };
    for (const Row& r : {Row{1, 1, 1, 1, 1}, Row{9, 1, 1, 1, 9}, Row{1, 2, 1, 1, 10}, Row{4, 2, 1, 1, 13},
                         Row{1, 1, 2, 1, 14}, Row{1, 2, 2, 1, 23}, Row{1, 1, 1, 2, 24}, Row{1, 2, 2, 2, 46},
                         Row{2, 2, 2, 1, 0}})  // p of atom 2 at tail energy 2: not in the basis
        EXPECT_EQ(b.row(r.lm, r.atom, r.ikap, r.spin), r.row) << r.lm << " " << r.atom << " " << r.ikap << " " << r.spin;
}

TEST(KPointInput, MatricesOfAnotherOrderStopTheRun) {
    BandArrayCounts c;
    c.natom = 1;
    c.nsort = 1;
    c.nspin = 2;
    c.lmaxb = c.lmaxt = c.lmaxv = {1};
    c.nband = {4};
    c.nkpt = c.nkptw = 1;
    BandPassArrays a(c);
    a.BND_ALLOCATE('A', 1);
    potpar::KMatrices m;
    m.clear(8);
    m.h(7, 0) = 3.0;
    EXPECT_FALSE(engine::testing::run_until_stop([&] { load_k_matrices(m, 1, a); }).stopped);
    EXPECT_EQ(a.HMAT(8, 1), cplx(3.0));
    m.clear(4);  // one spin's matrices for a two-spin basis
    const auto r = engine::testing::run_until_stop([&] { load_k_matrices(m, 1, a); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("order 4"), std::string::npos);
    EXPECT_NE(r.printed.find("needs 8"), std::string::npos);
}


// Handing the matrices over by moving must leave HMAT/OMAT as the copy does,
// also when the panel arrays held another point's matrices before, and must
// stop on another order just the same.
TEST(KPointInput, MovedMatricesLoadLikeCopiedOnes) {
    BandArrayCounts c;
    c.natom = 1;
    c.nsort = 1;
    c.nspin = 1;
    c.lmaxb = c.lmaxt = c.lmaxv = {1};
    c.nband = {4};
    c.nkpt = c.nkptw = 1;
    BandPassArrays copied(c), moved(c);
    copied.BND_ALLOCATE('A', 1);
    moved.BND_ALLOCATE('A', 1);
    potpar::KMatrices m;
    for (int point = 0; point < 2; ++point) {
        m.clear(4);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                m.h(r, col) = cplx(r + 10 * col + point, point - r);
                m.o(r, col) = cplx(col - r, r * col + point);
            }
        load_k_matrices(m, 1, copied);
        load_k_matrices(std::move(m), 1, moved);
        EXPECT_EQ(moved.HMAT.data, copied.HMAT.data) << point;
        EXPECT_EQ(moved.OMAT.data, copied.OMAT.data) << point;
        EXPECT_EQ(m.HAMK.size(), 16u);
        EXPECT_EQ(m.OVLK.size(), 16u);
    }
    m.clear(2);
    EXPECT_TRUE(engine::testing::run_until_stop([&] { load_k_matrices(std::move(m), 1, moved); }).stopped);
}

}  // namespace
}  // namespace bands
