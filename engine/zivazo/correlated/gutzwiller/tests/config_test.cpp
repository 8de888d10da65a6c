// Configuration counting, the configuration basis and Hamiltonian, and the
// dense helpers: exact counts (64-bit binomials), the enumeration orders,
// the Kanamori spectrum of two orbitals and the kernels' bare stops.
#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

using namespace gutzwiller;

TEST(GutzwillerCounting, PickIsTheExactBinomial) {
    struct Case { int m, n; std::int64_t value; };
    // f shells (n = 14, m >= 10) overflowed the 32-bit falling product.
    const Case cases[] = {{0, 0, 1},    {4, 4, 1},      {1, 7, 7},     {2, 4, 6},    {5, 10, 252},
                          {7, 14, 3432}, {10, 14, 1001}, {13, 14, 14}, {12, 13, 13},
                          {30, 60, 118264581564861424LL}};
    // pick takes the number of chosen places first and the number of places second, so pick(2, 4)
    // is 6.
    for (const Case& c : cases) EXPECT_EQ(pick(c.m, c.n), c.value) << c.m << " of " << c.n;
    for (int n = 0; n <= 40; ++n) {
        std::int64_t sum = 0;
        // Each of n places is empty or filled, so the sectors N = 0 ... n together hold 2^n
        // configurations. From n = 32 on the sum no longer fits in 32 bits.
        for (int N = 0; N <= n; ++N) sum += pick(N, n);
        EXPECT_EQ(sum, std::int64_t{1} << n) << n;
    }
}

TEST(GutzwillerCounting, CompositionsLastGroupFillsFirst) {
    // c holds running boundaries that start at 1, and the differences between neighbours are the
    // group fillings. For two particles in three groups c runs through 11, 12, 13, 22, 23, 33; c =
    // {2, 3} gives 2 - 1 = 1, 3 - 2 = 1 and 3 - 3 = 0, the filling {1, 1, 0}.
    std::vector<int> c = {1, 1};
    std::vector<std::vector<int>> seen;
    int more = 1;
    while (more == 1) {
        // The filling is stored before the step, so the first one is kept, and the call that ends
        // the loop adds no repeat of the last.
        seen.push_back({c[0] - 1, c[1] - c[0], 2 + 1 - c[1]});
        gw_next_comp(2, 3, c, more);
    }
    const std::vector<std::vector<int>> expected = {{0, 0, 2}, {0, 1, 1}, {0, 2, 0}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c, (std::vector<int>{3, 3}));  // the last vector stays

    std::vector<int> none;
    // A single group has no inner boundary, so the vector is empty and there is no second
    // composition. Zero particles, below, likewise have just one.
    gw_next_comp(5, 1, none, more);
    EXPECT_EQ(more, 0);
    std::vector<int> one = {1, 1};
    gw_next_comp(0, 3, one, more);
    EXPECT_EQ(more, 0);

    std::int64_t w = 0;
    // The weight is the product of one binomial per group: 1 of 2 places times 2 of 3 places is 2
    // * 3 = 6. With no groups the empty product is 1.
    gw_grp_mult(2, std::vector<int>{1, 2}, std::vector<int>{2, 3}, w);
    EXPECT_EQ(w, 6);
    gw_grp_mult(0, {}, {}, w);
    EXPECT_EQ(w, 1);
}

// Walking a sector with gw_next_occ meets the configurations in rank order:
// ranks 1, 2, ... up to pick(N, n), ending on the last configuration.
TEST(GutzwillerBasis, SuccessorAndRankAgreeOverWholeSectors) {
    struct Case { int n, N; };
    for (const Case c : {Case{4, 2}, Case{6, 3}, Case{10, 5}, Case{14, 10}, Case{14, 4}}) {
        std::vector<int> occ(static_cast<std::size_t>(c.n), 0);
        // The walk has to start with the lowest N places filled, the configuration of rank 1;
        // gw_next_occ only moves forward from there.
        for (int i = 0; i < c.N; ++i) occ[static_cast<std::size_t>(i)] = 1;
        const std::int64_t count = pick(c.N, c.n);
        std::vector<int> previous;
        for (std::int64_t k = 1; k <= count; ++k) {
            int r = 0;
            gw_occ_index(occ, c.N, c.n, r);
            // ASSERT ends the test at the first wrong rank, because every later step builds on the
            // configuration before it.
            ASSERT_EQ(r, k) << "n=" << c.n << " N=" << c.N;
            ASSERT_EQ(std::count(occ.begin(), occ.end(), 1), c.N);
            if (!previous.empty()) {
                // lexicographic by the ascending list of occupied places
                std::vector<int> a, b;
                for (int x = 0; x < c.n; ++x) {
                    if (previous[static_cast<std::size_t>(x)]) a.push_back(x);
                    if (occ[static_cast<std::size_t>(x)]) b.push_back(x);
                }
                // Strictly increasing lists rule out a repeat, so pick(N, n) steps with N filled
                // places each must cover the whole sector.
                ASSERT_LT(a, b);
            }
            previous = occ;
            // The call is also made after the last rank, when there is no successor. The check
            // after the loop relies on previous holding that last configuration.
            gw_next_occ(occ, c.N, c.n);
        }
        EXPECT_EQ(occ, previous) << "the last configuration is left unchanged";
    }
}

TEST(GutzwillerBasis, OccupationTableAndOneParticleHamiltonian) {
    // n = 4, sector 2: {1,2}, {1,3}, {1,4}, {2,3}, {2,4}, {3,4}.
    std::vector<double> T(6 * 4);
    gw_make_HB(4, 2, 2, 6, T);
    // The table is stored by columns: row r is the configuration, column x the place, and the
    // element sits at r + 6 * x.
    const int rows[6][4] = {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(T[static_cast<std::size_t>(r + 6 * x)], rows[r][x]);

    // n = 2, sectors 0 ... 1, U = 0, V = (x, y): only creation from {} couples.
    std::vector<double> U(16, 0.0), H(9);
    gw_make_H(2, 0, 1, 3, std::vector<double>{0.3, -0.7}, U, H);
    // The basis is {}, {1}, {2}, so V[0] = 0.3 links states 0 and 1, V[1] = -0.7 links states 0
    // and 2, and each value appears on both sides of the diagonal.
    const double expected[9] = {0, 0.3, -0.7, 0.3, 0, 0, -0.7, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(H[static_cast<std::size_t>(i)], expected[i]) << i;

    // One orbital, P1 = u0: H is diagonal with u0 on the doubly occupied state.
    gw_make_U(U, 2, 2.5, 0, 0, 0, 0);
    std::vector<double> H4(16);
    gw_make_H(2, 0, 2, 4, std::vector<double>{0.0, 0.0}, U, H4);
    // Element 15 is 3 + 4 * 3, the diagonal place of the last of the four states.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(H4[static_cast<std::size_t>(i)], i == 15 ? 2.5 : 0.0) << i;

    // gw_make_R on the basis {}, {1}, {2}: plain products, no sign.
    std::vector<double> R(2);
    // The second occupation is exactly 1, where sqrt(n (1 - n)) vanishes. The expected divisor is
    // then 5.0e-4 in single precision, and the cast keeps that rounding in the comparison.
    const std::vector<double> psi = {0.6, -0.48, 0.64}, n = {0.3, 1.0};
    gw_make_R(2, 0, 1, 3, R, psi, n);
    EXPECT_DOUBLE_EQ(R[0], 0.6 * -0.48 / std::sqrt(0.3 * 0.7));
    EXPECT_DOUBLE_EQ(R[1], 0.6 * 0.64 / static_cast<double>(5.0e-4f));
    // Sector 1 alone has no pair of states that differ by one particle, so both results are zero.
    // R still holds the values of the previous call, which must be overwritten.
    gw_make_R(2, 1, 1, 2, R, std::vector<double>{0.8, 0.6}, n);
    EXPECT_EQ(R, (std::vector<double>{0.0, 0.0}));
}

// Two orbitals, two electrons, Kanamori parameters P1 = U, P2 = U', P3 = P4 =
// J, P5 = J': the spectrum is U'-J (three times), U'+J, U-J', U+J'.
TEST(GutzwillerBasis, KanamoriTwoOrbitalSpectrum) {
    // These values give 1.8 (three times), 3.2, 3.6 and 4.4, so no two different formulas share an
    // energy and a mixed-up parameter shows.
    const double u = 4.0, up = 2.5, j = 0.7, jp = 0.4;
    std::vector<double> U(256), H(36), E(6), Z(36);
    gw_make_U(U, 4, u, up, j, j, jp);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(U[static_cast<std::size_t>(i + 4 * (k + 4 * (a + 4 * b)))],
                              U[static_cast<std::size_t>(a + 4 * (b + 4 * (i + 4 * k)))]);
    // All levels are zero, so the spectrum comes from U alone.
    gw_make_H(4, 2, 2, 6, std::vector<double>(4, 0.0), U, H);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) ASSERT_EQ(H[static_cast<std::size_t>(r + 6 * c)], H[static_cast<std::size_t>(c + 6 * r)]);
    gw_diag(6, H, E, Z);
    std::vector<double> expected = {up - j, up - j, up - j, up + j, u - jp, u + jp};
    // gw_diag is expected to return its energies in ascending order, hence the sort before
    // comparing by position.
    std::sort(expected.begin(), expected.end());
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(E[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-12) << i;
    // Eigenvectors: orthonormal and H Z = Z E.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            // The threefold level leaves its eigenvectors free to rotate among themselves, so
            // their entries cannot be compared. The overlap s and the matrix element h hold for
            // any valid choice.
            double s = 0.0, h = 0.0;
            for (int x = 0; x < 6; ++x) {
                s += Z[static_cast<std::size_t>(x + 6 * a)] * Z[static_cast<std::size_t>(x + 6 * b)];
                for (int y = 0; y < 6; ++y)
                    h += Z[static_cast<std::size_t>(x + 6 * a)] * H[static_cast<std::size_t>(x + 6 * y)] *
                         Z[static_cast<std::size_t>(y + 6 * b)];
            }
            EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-12);
            EXPECT_NEAR(h, a == b ? E[static_cast<std::size_t>(a)] : 0.0, 1e-12);
        }
}

TEST(GutzwillerDense, GaussJordanSolvesInvertsAndRefusesSmallPivots) {
    std::vector<double> a = {2.0}, b = {4.0};
    // The start value -1 is neither success nor refusal, so a 0 must have been written by the
    // call.
    int ierr = -1;
    gw_gauss_jordan(a, 1, 1, b, 1, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(a[0], 0.5);
    EXPECT_EQ(b[0], 2.0);

    // A 3 x 3 system with two right-hand sides, leading dimension 4: the
    // inverse times the matrix is the unit matrix, A x = b.
    const std::vector<double> A0 = {0.1, 3.0, -1.0, 9, 2.0, 0.5, 4.0, 9, -2.0, 1.0, 0.3, 9};
    const std::vector<double> B0 = {1.0, 2.0, 3.0, 9, -1.0, 0.0, 0.5, 9};
    std::vector<double> A = A0, B = B0;
    // The matrix is replaced by its inverse and B by the solutions, so the checks below multiply
    // with the copies A0 and B0. B is read back with the stride 4 of the matrix although the call
    // passes 77.
    gw_gauss_jordan(A, 3, 4, B, 2, 77, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += A[static_cast<std::size_t>(i + 4 * k)] * A0[static_cast<std::size_t>(k + 4 * j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
        }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += A0[static_cast<std::size_t>(i + 4 * k)] * B[static_cast<std::size_t>(k + 4 * c)];
            EXPECT_NEAR(s, B0[static_cast<std::size_t>(i + 4 * c)], 1e-13);
        }
    std::vector<double> inverse_only = A0;
    gw_gauss_jordan(inverse_only, 3, 4, B, 0, 4, ierr);
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3) {
            EXPECT_NEAR(inverse_only[static_cast<std::size_t>(i)], A[static_cast<std::size_t>(i)], 1e-14);
        }

    struct Singular { std::vector<double> a; };
    // The second matrix can be inverted on paper, but its pivots of 5e-7 count as too small. The
    // third has proportional rows, so after one elimination the remaining pivot is 4 - 2 * 2 = 0.
    for (const Singular& s : {Singular{{0.0, 0.0, 0.0, 0.0}}, Singular{{5e-7, 0.0, 0.0, 5e-7}},
                              Singular{{1.0, 2.0, 2.0, 4.0}}}) {
        std::vector<double> m = s.a, r = {1.0, 1.0};
        gw_gauss_jordan(m, 2, 2, r, 1, 2, ierr);
        EXPECT_EQ(ierr, 1) << s.a[0];
    }
}

TEST(GutzwillerDense, CodesAndLevelAverages) {
    const std::vector<int> occ = {1, 0, 1, 1, 0};
    // Place 0 is the lowest bit: places 0, 2 and 3 are filled, which gives 1 + 4 + 8 = 13.
    EXPECT_EQ(gw_occ_code(occ, 5), 0b01101);
    std::vector<int> back(5);
    gw_code_occ(0b01101, back, 5);
    EXPECT_EQ(back, occ);
    EXPECT_EQ(gw_occ_same(occ, back, 5), 1);
    EXPECT_EQ(gw_occ_same(occ, std::vector<int>{1, 0, 1, 1, 1}, 5), 0);
    EXPECT_EQ(gw_occ_same({}, {}, 0), 1);

    std::vector<double> x = {0.2, 0.4, 0.001, 0.5, 0.7};
    // Equal labels share the mean of their values. The 0.001 is first raised to 0.01, so label 2
    // gets about (0.01 + 0.5) / 2 = 0.255.
    gw_level_avg(x, std::vector<int>{1, 1, 2, 2, 3}, 5);
    EXPECT_DOUBLE_EQ(x[0], 0.3);
    EXPECT_DOUBLE_EQ(x[2], (static_cast<double>(0.01f) + 0.5) / 2);
    EXPECT_DOUBLE_EQ(x[4], 0.7);

    // The plain formula would give about 4e-6 at 12.5, so exact equality with 0 and 1 needs a
    // cutoff.
    EXPECT_EQ(gw_fermi(12.5), 0.0);
    EXPECT_EQ(gw_fermi(-12.5), 1.0);
    EXPECT_DOUBLE_EQ(gw_fermi(0.0), 0.5);
    EXPECT_EQ(gw_semicirc(-1.5), 0.0);
    EXPECT_NEAR(gw_semicirc(0.0), 0.5, 1e-7);
    EXPECT_NE(gw_semicirc(1.0), 1.0);  // single-precision pi
    EXPECT_NEAR(gw_semicirc(1.0), 1.0, 1e-7);
    int seed = -7;
    // The seed is changed in place: a negative value comes back with its sign turned.
    const float first = gw_random(seed);
    EXPECT_EQ(seed, 7);
    EXPECT_GE(first, 0.0f);
    EXPECT_LE(first, 1.0f);
}

// The kernels' fatal checks: their lines on the run log and exit status 1,
// no "Terminated in" head and no dated stop line.
void to_stderr() { engine::set_output(&std::cerr); }

// Each statement runs in a child process whose stderr is matched, so the log must be sent there
// inside the statement. The anchors ^ and $ allow no other output.
TEST(GutzwillerStopsDeathTest, KernelStopsWriteTheirLinesAndExitOne) {
    using ::testing::ExitedWithCode;
    EXPECT_EXIT((to_stderr(), pick(5, 3)), ExitedWithCode(1), "^ m larger than n in pick\\(\\)!\n$");
    // With both arguments negative and m above n, the size check answers before the sign check.
    EXPECT_EXIT((to_stderr(), pick(-4, -5)), ExitedWithCode(1), "^ m larger than n in pick\\(\\)!\n$");
    EXPECT_EXIT((to_stderr(), pick(-1, 3)), ExitedWithCode(1), "^ m less than zero in pick\\(\\)!\n$");
    std::vector<double> T(5 * 4), H(25), U(256, 0.0), V(4, 0.0);
    // Sector 1 of four places has 4 states, so the dimension 5 does not fit. gw_make_H stops with
    // the same line, which names gw_make_HB.
    EXPECT_EXIT((to_stderr(), gw_make_HB(4, 1, 1, 5, T)), ExitedWithCode(1),
                "^ Running error in gw_make_HB, error code 001\n$");
    EXPECT_EXIT((to_stderr(), gw_make_H(4, 1, 1, 5, V, U, H)), ExitedWithCode(1),
                "^ Running error in gw_make_HB, error code 001\n$");
    int zero = 0;
    EXPECT_EXIT((to_stderr(), gw_random(zero)), ExitedWithCode(1), "^ use nonzero value of idum\n$");
}

}  // namespace
