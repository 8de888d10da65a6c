/*
 * Checks the real matrices that take the spin-resolved orbitals of one moment l to states of total
 * angular momentum. LIB_RELHARM returns two n x n planes with n = 4l + 2, the spinor states in
 * plane 1 and the cubic-symmetry states in plane 2. Rows are states and columns are orbitals,
 * first spin up with m = -l..l, then spin down. The tests transform operators with plane 1,
 * multiply both planes by their inverses and compare single rows. They then check the all-moment
 * table, the labels in state order and the list of orbitals.
 */
#include "harmonics/relharm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonics {
namespace {



// Stored by columns, one plane after the other: for n = 6, element (3, 4) of plane 2 is at 2 + 18
// + 36 = 56.
double elem(const std::vector<double>& relh, int n, int plane, int r, int c) {  // 1-based
    return relh[static_cast<std::size_t>((r - 1) + n * (c - 1) + n * n * (plane - 1))];
}

// O in the spinor basis: T3 O T3^T (T3 real).
std::vector<cplx> in_plane(const std::vector<double>& relh, int n, int plane, const std::vector<cplx>& o) {
    std::vector<cplx> out(static_cast<std::size_t>(n) * n, 0.0);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            // Rows a and b of the matrix are the states on the two sides, so this sum is the
            // matrix element <a| O |b>.
            cplx sum = 0.0;
            for (int s = 1; s <= n; ++s)
                for (int t = 1; t <= n; ++t)
                    sum += elem(relh, n, plane, a, s) * o[static_cast<std::size_t>((s - 1) + n * (t - 1))] *
                           elem(relh, n, plane, b, t);
            out[static_cast<std::size_t>((a - 1) + n * (b - 1))] = sum;
        }
    return out;
}

TEST(RelHarm, SpinorFunctionsAreEigenstatesOfJ2AndJzWithCondonShortleyPhases) {
    for (int l = 0; l <= 4; ++l) {
        SCOPED_TRACE(l);
        const int n = 4 * l + 2;
        const auto relh = LIB_RELHARM(l);
        const auto ops = test::spin_orbital_operators(l);
        const auto ls = in_plane(relh, n, 1, test::spin_orbit(l));
        const auto jz = in_plane(relh, n, 1, test::add(ops.lz, ops.sz));
        // J+ = Jx + i Jy
        const auto jx = test::add(ops.lx, ops.sx), jy = test::add(ops.ly, ops.sy);
        std::vector<cplx> jplus(jx);
        for (std::size_t i = 0; i < jplus.size(); ++i) jplus[i] += cplx(0.0, 1.0) * jy[i];
        const auto jp = in_plane(relh, n, 1, jplus);
        // Counts the states from 0 in the row order that LIB_RELHARM must keep: j = l - 1/2 first,
        // then j = l + 1/2, each with mj rising. It runs on across both multiplets and is not
        // reset.
        int a = 0;
        for (int twoj = 2 * l - 1; twoj <= 2 * l + 1; twoj += 2) {
            // For l = 0 there is no j = -1/2; skipping it leaves a at 0 for j = 1/2.
            if (twoj < 0) continue;
            const double j = 0.5 * twoj;
            // Eigenvalue of L.S = (J^2 - L^2 - S^2) / 2 with S^2 = 3/4. For l = 1 it is 0.5 *
            // (3.75 - 2 - 0.75) = 0.5 at j = 3/2 and -1 at j = 1/2.
            const double ls_value = 0.5 * (j * (j + 1) - l * (l + 1) - 0.75);
            for (int twomj = -twoj; twomj <= twoj; twomj += 2, ++a) {
                const double mj = 0.5 * twomj;
                for (int b = 0; b < n; ++b) {
                    const double want_ls = a == b ? ls_value : 0.0;
                    const double want_jz = a == b ? mj : 0.0;
                    EXPECT_NEAR(std::abs(ls[static_cast<std::size_t>(a + n * b)] - want_ls), 0.0, 1e-13);
                    EXPECT_NEAR(std::abs(jz[static_cast<std::size_t>(a + n * b)] - want_jz), 0.0, 1e-13);
                }
                // The diagonal elements above do not change when a row flips its sign, but a
                // positive raising element fixes the relative signs inside a multiplet. The top
                // state is left out, as nothing lies above it. For j = 3/2, mj = -3/2 the value is
                // sqrt(3 * 1).
                if (twomj < twoj) {  // <j mj+1| J+ |j mj> = +sqrt((j-mj)(j+mj+1))
                    EXPECT_NEAR(jp[static_cast<std::size_t>(a + 1 + n * a)].real(), std::sqrt((j - mj) * (j + mj + 1)), 1e-13);
                }
            }
        }
    }
}

TEST(RelHarm, BothPlanesAreOrthogonalAndTheInverseIsTheTranspose) {
    // Ends at l = 3 because plane 2 is all zeros for l = 4 and has no inverse.
    for (int l = 0; l <= 3; ++l) {
        SCOPED_TRACE(l);
        const int n = 4 * l + 2;
        const auto relh = LIB_RELHARM(l);
        const auto inv = LIB_RELHARMINV(l);
        for (int p = 1; p <= 2; ++p)
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b) {
                    double sum = 0.0;
                    for (int s = 1; s <= n; ++s) sum += elem(relh, n, p, a, s) * elem(inv, n, p, s, b);
                    EXPECT_NEAR(sum, a == b ? 1.0 : 0.0, 1e-14);
                }
    }
}

TEST(RelHarm, SmallMomentsAndTheSignOfTheFStateG8Row) {
    auto l0 = LIB_RELHARM(0);
    // Two equal 2 x 2 planes that exchange the columns: row 1 has its 1 in column 2, the spin-down
    // orbital.
    EXPECT_EQ(l0, (std::vector<double>{0, 1, 1, 0, 0, 1, 1, 0}));  // " -1/2(1/2)" is spin down

    const auto l1 = LIB_RELHARM(1);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(elem(l1, 6, 1, r, c), elem(l1, 6, 2, r, c));
    // Row 3 comes right after the two j = 1/2 states, and column 4 is the first spin-down orbital.
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(elem(l1, 6, 1, 3, c), c == 4 ? 1.0 : 0.0);  // |3/2,-3/2> = Y(1,-1) down

    const auto l2 = LIB_RELHARM(2);
    const auto l3 = LIB_RELHARM(3);
    for (int c = 1; c <= 10; ++c) {
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(elem(l2, 10, 2, r, c), elem(l2, 10, 1, r, c));
        // Plane 2 puts the G7 pair into rows 5 and 6, so this state is row 8 there. In plane 1 it
        // is row 7, behind mj = -5/2 and -3/2.
        EXPECT_NEAR(elem(l2, 10, 2, 8, c), elem(l2, 10, 1, 7, c), 1e-15);  // G8-1(5/2) = |5/2,-1/2>
    }
    // Row 3 of plane 1 is |5/2,-1/2>; row 4 of plane 2 is the same state with its sign reversed.
    for (int c = 1; c <= 14; ++c) EXPECT_NEAR(elem(l3, 14, 2, 4, c), -elem(l3, 14, 1, 3, c), 1e-15);

    // For l = 4 the cubic plane stays zero, while the spinor plane is filled, as the eigenstate
    // test shows.
    const auto l4 = LIB_RELHARM(4);
    for (int r = 1; r <= 18; ++r)
        for (int c = 1; c <= 18; ++c) EXPECT_EQ(elem(l4, 18, 2, r, c), 0.0);
}

TEST(RelHarm, AllMomentTableHoldsEachBlockAndLeavesTheRest) {
    // half = (lmax + 1)^2 is the number of orbitals per spin, and ld counts both spins.
    const int lmax = 2, half = 9, ld = 18;
    std::vector<double> cg(static_cast<std::size_t>(ld * ld), 7.0);
    LIB_RELHARMALL(cg, lmax);
    for (int l = 0; l <= lmax; ++l) {
        const auto relh = LIB_RELHARM(l);
        const int n = 4 * l + 2, h = 2 * l + 1;
        for (int a = 1; a <= n; ++a)
            for (int s = 0; s < n; ++s) {
                // Spin-up orbitals of all moments come before the spin-down ones, so the columns
                // of one l are split in two: l = 1, s = 4 gives 9 + 1 + (4 - 3) = 11. The rows are
                // not split; block l starts at 2 * l * l, which gives rows 2 to 7 for l = 1.
                const int col = s < h ? l * l + s : half + l * l + (s - h);
                EXPECT_EQ(cg[static_cast<std::size_t>((2 * l * l + a - 1) + ld * col)], elem(relh, n, 1, a, s + 1));
            }
    }
    EXPECT_EQ(cg[static_cast<std::size_t>(0 + ld * 1)], 7.0);  // row of l = 0, column of l = 1: untouched
    std::vector<double> untouched(4, 3.0);
    LIB_RELHARMALL(untouched, -1);
    EXPECT_EQ(untouched, std::vector<double>(4, 3.0));
}

TEST(RelHarm, LabelsInStateOrder) {
    const auto lab = LIB_RELLABELS();
    EXPECT_EQ(lab[rellab_index(0, 1, 0, 1)], " -1/2(1/2)");
    EXPECT_EQ(lab[rellab_index(0, 2, 0, 1)], " +1/2(1/2)");
    // m = 1 does not exist for l = 0; such slots carry the error text instead of a blank.
    EXPECT_EQ(lab[rellab_index(1, 1, 0, 1)], "  error!  ");
    const std::vector<std::string> f_spinor = {" -5/2(5/2)", " -3/2(5/2)", " -1/2(5/2)", " +1/2(5/2)", " +3/2(5/2)",
                                               " +5/2(5/2)", " -7/2(7/2)", " -5/2(7/2)", " -3/2(7/2)", " -1/2(7/2)",
                                               " +1/2(7/2)", " +3/2(7/2)", " +5/2(7/2)", " +7/2(7/2)"};
    const std::vector<std::string> d_relcub = {" G8-3(3/2)", " G8-1(3/2)", " G8+1(3/2)", " G8+3(3/2)", " G7-1(5/2)",
                                               " G7+1(5/2)", " G8-3(5/2)", " G8-1(5/2)", " G8+1(5/2)", " G8+3(5/2)"};
    for (int k = 1; k <= 14; ++k) {
        // State k is folded into the m and spin indices just to find its slot: for l = 3, k = 8
        // gives m = -3 and spin 2, where the label is -7/2(7/2).
        EXPECT_EQ(lab[rellab_index((k - 1) % 7 - 3, (k - 1) / 7 + 1, 3, 1)], f_spinor[k - 1]);
        EXPECT_EQ(relativistic_label(3, k, 1), f_spinor[k - 1]);
    }
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(lab[rellab_index((k - 1) % 5 - 2, (k - 1) / 5 + 1, 2, 2)], d_relcub[k - 1]);
    int errors = 0;
    for (const auto& s : lab) {
        EXPECT_EQ(s.size(), 10u);
        errors += s == "  error!  ";
    }
    // There are 7 * 2 * 4 * 2 = 112 slots for m, spin, l and label set. Each set fills 2 + 6 + 10
    // + 14 = 32 of them, so 112 - 64 = 48 must hold the error text.
    EXPECT_EQ(errors, 112 - 2 * (2 + 6 + 10 + 14));
}

TEST(RelHarm, OrbitalTable) {
    const auto t = LIB_ORBTAB();
    EXPECT_EQ(t.header, "Orbital   n  l  j  ");
    // The last index is 2j, which keeps it an integer: 1 stands for 1/2.
    EXPECT_EQ(t.records[orbtab_index(1, 0, 1)], " 1s1/2    1  0  1/2");
    EXPECT_EQ(t.records[orbtab_index(2, 1, 3)], " 2p3/2    2  1  3/2");
    EXPECT_EQ(t.records[orbtab_index(4, 3, 7)], " 4f7/2    4  3  7/2");
    EXPECT_EQ(t.records[orbtab_index(7, 3, 7)], " 7f7/2    7  3  7/2");
    EXPECT_TRUE(t.records[orbtab_index(3, 3, 5)].empty());  // no 3f
    int per_l[4] = {0, 0, 0, 0};
    for (int l = 0; l <= 3; ++l)
        for (int twoj = 1; twoj <= 7; ++twoj)
            for (int n = 1; n <= 8; ++n)
                if (!t.records[orbtab_index(n, l, twoj)].empty()) {
                    ++per_l[l];
                    EXPECT_EQ(t.records[orbtab_index(n, l, twoj)].size(), 19u);
                }
    // s states exist for n = 1 to 7 with a single j. For l > 0 there are two j values and n runs
    // from l + 1 to 7, so p has 2 * 6 = 12 entries and f has 2 * 4 = 8.
    EXPECT_EQ(per_l[0], 7);
    EXPECT_EQ(per_l[1], 12);
    EXPECT_EQ(per_l[2], 10);
    EXPECT_EQ(per_l[3], 8);
}

}  // namespace
}  // namespace harmonics
