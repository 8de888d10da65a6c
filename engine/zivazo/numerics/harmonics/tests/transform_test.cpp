/*
 * Checks the basis changes of matrix blocks against facts that do not depend on the
 * implementation: inverses, the trace, hermiticity, known p matrix elements, and symmetry in a
 * cubic field. LIB_TRANSCUB, with its built-in bases, is tested first and then serves as the
 * reference for LIB_TRANSMAT, which also takes bases from the caller, and for the batch routines.
 * The calls work in place, so tests keep the input as m0 or a0 and change a copy. Matrices are
 * column-major, with separate codes for the row and column sides.
 */
#include "harmonics/transform.h"
#include "harmonics/relharm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace harmonics {
namespace {

using test::max_diff;
using test::stop_message;

std::vector<cplx> unit(int n) {
    std::vector<cplx> m(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i + n * i)] = 1.0;
    return m;
}

// For n = 6, at(m, 6, 3, 3) is m[2 + 6 * 2], the element 14 of the storage.
cplx at(const std::vector<cplx>& m, int n, int r, int c) {  // 1-based
    return m[static_cast<std::size_t>((r - 1) + n * (c - 1))];
}

TEST(LBlock, OffsetsLengthsAndTheOwnedSet) {
    // An offset is the sum of (2k + 1)^2 over the lower k: 1, then 1 + 9 = 10, 10 + 25 = 35 and 35
    // + 49 = 84.
    const int offsets[] = {0, 1, 10, 35, 84};
    for (int l = 0; l <= 4; ++l) EXPECT_EQ(lblock_offset(l), offsets[l]) << l;
    EXPECT_EQ(lblock_length(3), 84);
    EXPECT_EQ(lblock_index(2, -2, 2), 10 + 0 + 5 * 4);  // rows fastest
    LBlockMatrix set(3);
    EXPECT_EQ(set.size(), 84u);
    set(2, 1, -1) = 2.5;
    EXPECT_EQ(set.block(2).size(), 25u);
    // Row m = 1 has position 3 and column m = -1 has position 1, so the element is number 8 in the
    // d block and 10 + 8 = 18 in the whole set. Both views have to show the value just written.
    EXPECT_EQ(set.block(2)[3 + 5 * 1], cplx(2.5));
    EXPECT_EQ(set.span()[static_cast<std::size_t>(lblock_index(2, 1, -1))], cplx(2.5));
    EXPECT_EQ(LBlockMatrix(-1).size(), 0u);
}

TEST(TransCub, EveryRepresentationIsUndoneByItsInverseAndKeepsHermiticity) {
    for (int l = 0; l <= 3; ++l)
        for (int code : {1, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << "l=" << l << " code=" << code);
            // Both spins of one l: 2 * (2l + 1) functions, so 2, 6, 10 and 14.
            const int n = 4 * l + 2;
            const auto m0 = test::random_hermitian(n, 17u + static_cast<unsigned>(l));
            auto m = m0;
            LIB_TRANSCUB(n, code, n, code, m);
            for (int r = 1; r <= n; ++r)
                for (int c = 1; c <= n; ++c) EXPECT_NEAR(std::abs(at(m, n, r, c) - std::conj(at(m, n, c, r))), 0.0, 1e-14);
            // a unitary change keeps the trace and the Frobenius norm
            cplx tr0 = 0.0, tr = 0.0;
            for (int i = 1; i <= n; ++i) tr0 += at(m0, n, i, i), tr += at(m, n, i, i);
            EXPECT_NEAR(std::abs(tr - tr0), 0.0, 1e-13);
            LIB_TRANSCUB(n, -code, n, -code, m);
            EXPECT_LT(max_diff(m, m0), 1e-14);
        }
}

TEST(TransCub, CodesThatChangeNothing) {
    const auto m0 = test::random_matrix(100, 3);
    auto m = m0;
    // The calls act on the same m one after another, so the one exact comparison at the end covers
    // them together. A zero dimension on either side also leaves the matrix as it was, even with a
    // code that would otherwise transform.
    LIB_TRANSCUB(10, 0, 10, 0, m);
    LIB_TRANSCUB(10, 2, 10, -2, m);
    LIB_TRANSCUB(5, 0, 5, 0, m);  // code 0 accepts any dimension
    LIB_TRANSCUB(0, 1, 6, 1, m);
    LIB_TRANSCUB(6, 1, 0, 1, m);
    EXPECT_EQ(m, m0);
}

TEST(TransCub, CubicBasisOfPStates) {
    auto m = unit(6);
    LIB_TRANSCUB(6, 1, 6, 1, m);
    EXPECT_LT(max_diff(m, unit(6)), 1e-15);

    std::vector<cplx> z(36, 0.0);  // Y(1,0) up is spherical index 2 and cubic z is index 3
    // Here z[1 + 6 * 1] is the diagonal element of function 2. The check compares magnitudes, so
    // it fixes where the element goes but not its phase; the Lz elements below are sensitive to
    // the relative phase of x and y.
    z[1 + 6 * 1] = 1.0;
    LIB_TRANSCUB(6, 1, 6, 1, z);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) EXPECT_NEAR(std::abs(at(z, 6, r, c)), (r == 3 && c == 3) ? 1.0 : 0.0, 1e-15);

    // Lz on the cartesian p functions: <y|Lz|x> = i, <x|Lz|y> = -i, in both spin halves.
    auto lz = test::spin_orbital_operators(1).lz;
    LIB_TRANSCUB(6, 1, 6, 1, lz);
    for (int s = 0; s < 2; ++s) {
        // The spin half s starts at 3 * s, where x, y, z follow as 1, 2, 3. Row y and column x is
        // thus (2,1) for the first half and (5,4) for the second.
        EXPECT_NEAR(std::abs(at(lz, 6, 3 * s + 2, 3 * s + 1) - cplx(0, 1)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(at(lz, 6, 3 * s + 1, 3 * s + 2) - cplx(0, -1)), 0.0, 1e-15);
    }
}

TEST(TransCub, SpinorOfAnSStateSwapsTheSpins) {
    std::vector<cplx> m = {cplx(1.1), cplx(2.1), cplx(1.2), cplx(2.2)};
    // Storage order is (1,1), (2,1), (1,2), (2,2). Exchanging both indices sends (2,2) to (1,1)
    // and (1,2) to (2,1), which gives 2.2, 1.2, 2.1, 1.1. No factor enters, so the comparison can
    // be exact.
    LIB_TRANSCUB(2, 3, 2, 3, m);
    EXPECT_EQ(m, (std::vector<cplx>{cplx(2.2), cplx(1.2), cplx(2.1), cplx(1.1)}));
}

TEST(TransCub, RowsAndColumnsOfDifferentMoments) {
    // A 6 x 10 p-d block given in cubic harmonics: to spherical = T1^T M conj(T1) side by side.
    const auto m0 = test::random_matrix(60, 5);
    auto m = m0;
    // Code 0 leaves its side alone, so transforming the rows first and the columns afterwards must
    // equal the single call. That would fail if one side's code or dimension were used for the
    // other.
    LIB_TRANSCUB(6, -1, 10, -1, m);
    auto rows_only = m0;
    LIB_TRANSCUB(6, -1, 10, 0, rows_only);
    auto both = rows_only;
    LIB_TRANSCUB(6, 0, 10, -1, both);
    EXPECT_LT(max_diff(m, both), 1e-15);
    LIB_TRANSCUB(6, 1, 10, 1, m);
    EXPECT_LT(max_diff(m, m0), 1e-14);
}

TEST(TransCub, ACubicCrystalFieldWithSpinOrbitIsBlockDiagonalInRelcub) {
    // A cubic-invariant operator couples only states of one double-group
    // irrep (G6, G7, G8); inside one j multiplet, where each irrep occurs
    // once, it is diagonal.
    for (int l = 1; l <= 3; ++l) {
        SCOPED_TRACE(l);
        const int h = 2 * l + 1, n = 2 * h;
        std::vector<cplx> cf(static_cast<std::size_t>(n) * n, 0.0);
        // Energies of the cubic functions: p (all equal), d (t2g, eg), f (T1, T2, A2).
        const std::vector<std::vector<double>> level = {
            {}, {0.3, 0.3, 0.3}, {-0.4, -0.4, -0.4, 0.6, 0.6}, {0.2, 0.2, 0.2, -0.1, -0.1, -0.1, 0.9}};
        // The index k * (n + 1) is the diagonal element k. Both spins get the same energies, in
        // the order of the cubic functions.
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < h; ++c) cf[static_cast<std::size_t>((s * h + c) * (n + 1))] = level[l][c];
        // The field is written down in cubic functions but must be in the spherical basis before
        // the spin-orbit matrix is added; adding first would mix two bases.
        LIB_TRANSCUB(n, -1, n, -1, cf);  // cubic -> spherical
        auto h_total = test::add(cf, test::spin_orbit(l), 0.37);
        LIB_TRANSCUB(n, 4, n, 4, h_total);
        // The label has the form " G6-1(1/2)": characters 1 and 2 give the irrep, and the text
        // from character 5 gives j.
        const auto irrep = [&](int k) { return relativistic_label(l, k, 2).substr(1, 2); };
        const auto j = [&](int k) { return relativistic_label(l, k, 2).substr(5); };
        double forbidden = 0.0, allowed = 0.0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
                const double v = std::abs(at(h_total, n, a, b));
                // Elements between different j are allowed if the irreps agree, as for the G8
                // states of j = 3/2 and 5/2 in the d shell. Within one j the diagonal alone may
                // differ from zero.
                const bool may = irrep(a) == irrep(b) && (j(a) != j(b) || a == b);
                double& slot = may ? allowed : forbidden;
                slot = std::max(slot, v);
            }
        EXPECT_LT(forbidden, 1e-14);
        // Without this bound a matrix of zeros would pass the test for forbidden elements.
        EXPECT_GT(allowed, 0.1);
    }
}

TEST(TransCub, BeyondFStatesTheRelcubSideIsZero) {
    const int n = 18;
    auto m = test::random_hermitian(n, 9);
    // Dimension 18 is l = 4. Code 4 on the rows clears the whole matrix without a stop, even with
    // code 0 on the columns, whereas code 1 stops at this l in the next test.
    LIB_TRANSCUB(n, 4, n, 0, m);
    for (const auto& v : m) EXPECT_EQ(v, cplx(0.0));
}

TEST(TransCub, Stops) {
    // 400 elements hold the largest case, 18 * 18 = 324.
    std::vector<cplx> m(400, 0.0);
    EXPECT_EQ(stop_message([&] { LIB_TRANSCUB(7, 1, 6, 1, m); }), "<LIB_TRANSCUB>::2*(2*LL+1).NE.NDEGL");
    // Code -2 changes nothing, yet its dimension is still checked; code 0 is the one that takes
    // any dimension.
    EXPECT_EQ(stop_message([&] { LIB_TRANSCUB(6, 1, 9, -2, m); }), "<LIB_TRANSCUB>::2*(2*LR+1).NE.NDEGR");
    EXPECT_EQ(stop_message([&] { LIB_TRANSCUB(6, 5, 6, 0, m); }), "<LIB_TRANSCUB>:: Transformation not ready");
    EXPECT_EQ(stop_message([&] { LIB_TRANSCUB(6, 0, 6, -5, m); }), "<LIB_TRANSCUB>:: Transformation not ready");
    EXPECT_EQ(stop_message([&] { LIB_TRANSCUB(18, 1, 18, 1, m); }), "<LIB_TRANSCUB>:: Cubic harmonics need L<=3");
}

TEST(TransMat, CallerBases) {
    const int n = 6;
    const auto m0 = test::random_matrix(36, 11);
    // identity bases change nothing
    auto m = m0;
    // A positive code uses the first basis and a negative code the second, so the one not needed
    // may be empty.
    LIB_TRANSMAT(n, 5, n, 5, m, unit(n), {});
    LIB_TRANSMAT(n, -5, n, -5, m, {}, unit(n));
    EXPECT_LT(max_diff(m, m0), 1e-15);

    // a unitary basis (the cubic one) forward with tfwd, back with conj(tfwd)
    auto t = unit(n);
    LIB_TRANSCUB(n, 0, n, 1, t);  // columns: t(:, c) = sum_m S(c, m) e_m, a unitary matrix
    std::vector<cplx> tc(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) tc[i] = std::conj(t[i]);
    // Forward gives t^H M t. Backward with b gives conj(b) M b^T, and b = conj(t) turns this into
    // t M t^H, which undoes the forward step because t is unitary.
    LIB_TRANSMAT(n, 5, n, 5, m, t, tc);
    auto cubic = m0;
    LIB_TRANSCUB(n, 1, n, 1, cubic);  // the same change as the harmonics code
    EXPECT_LT(max_diff(m, cubic), 1e-14);
    LIB_TRANSMAT(n, -6, n, -6, m, t, tc);
    EXPECT_LT(max_diff(m, m0), 1e-14);

    // mixed signs: rows by tbwd and columns by tfwd (conj(b) M f), or rows
    // by tfwd and columns by tbwd (f^H M b^T)
    const auto f = test::random_matrix(36, 12), b = test::random_matrix(36, 13);
    for (const bool rows_back : {true, false}) {
        m = m0;
        if (rows_back)
            LIB_TRANSMAT(n, -6, n, 6, m, f, b);
        else
            LIB_TRANSMAT(n, 6, n, -6, m, f, b);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                cplx want = 0.0;
                for (int k = 0; k < n; ++k)
                    for (int q = 0; q < n; ++q)
                        want += rows_back ? std::conj(b[r + n * k]) * m0[k + n * q] * f[q + n * c]
                                          : std::conj(f[k + n * r]) * m0[k + n * q] * b[c + n * q];
                EXPECT_NEAR(std::abs(m[r + n * c] - want), 0.0, 1e-13) << rows_back;
            }
    }

    // A caller basis on one side cannot be combined with code 0 on the other; the next call shows
    // the same with the sides exchanged.
    EXPECT_EQ(stop_message([&] { LIB_TRANSMAT(n, 5, n, 0, m, f, b); }), "<LIB_TRANSMAT>:: Wrong Transformation");
    EXPECT_EQ(stop_message([&] { LIB_TRANSMAT(n, 0, n, 7, m, f, b); }), "<LIB_TRANSMAT>:: Wrong Transformation");
    m = m0;
    LIB_TRANSMAT(n, 0, n, 0, m, {}, {});
    EXPECT_EQ(m, m0);
}

TEST(TransBatch, EveryLayoutTransformsEachBlockAndNothingElse) {
    // lda and ldb exceed nd and differ from each other, so the padded layouts have elements
    // outside the blocks and a mix-up of the two strides would show. The row and column codes, 1
    // and 4, differ for the same reason.
    const int nd = 6, nb = 3, lda = 8, ldb = 7;
    // The block is taken by value, so the reference result leaves the caller's copy unchanged.
    auto single = [&](std::vector<cplx> block) {
        LIB_TRANSCUB(nd, 1, nd, 4, block);
        return block;
    };
    struct Layout {
        const char* name;
        std::size_t size;
        std::function<std::size_t(int, int, int)> at;
        std::function<void(std::vector<cplx>&, int)> run;
    };
    // The function at maps block i, row r and column c, from 0, to storage. In A the block index
    // runs fastest: (1, 2, 3) is 1 + 3 * (2 + 6 * 3) = 61. In B the blocks lie one after another:
    // the same element is 2 + 6 * (3 + 6 * 1) = 56.
    const std::vector<Layout> layouts = {
        {"A", std::size_t(nb * nd * nd), [&](int i, int r, int c) { return std::size_t(i + nb * (r + nd * c)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSCUBA(nd, 1, nd, 4, a, n); }},
        {"B", std::size_t(nb * nd * nd), [&](int i, int r, int c) { return std::size_t(r + nd * (c + nd * i)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSCUBB(nd, 1, nd, 4, a, n); }},
        {"D", std::size_t(nb * lda * ldb), [&](int i, int r, int c) { return std::size_t(i + nb * (r + lda * c)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSCUBD(nd, lda, 1, nd, ldb, 4, a, n); }},
        {"C", std::size_t(nb * lda * ldb), [&](int i, int r, int c) { return std::size_t(r + lda * (c + ldb * i)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSCUBC(nd, lda, 1, nd, ldb, 4, a, n); }},
        {"MA", std::size_t(nb * nd * nd), [&](int i, int r, int c) { return std::size_t(i + nb * (r + nd * c)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSMATA(nd, 1, nd, 4, a, {}, {}, n); }},
        {"MC", std::size_t(nb * lda * ldb), [&](int i, int r, int c) { return std::size_t(r + lda * (c + ldb * i)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSMATC(nd, lda, 1, nd, ldb, 4, a, {}, {}, n); }},
        {"MB", std::size_t(nb * nd * nd), [&](int i, int r, int c) { return std::size_t(r + nd * (c + nd * i)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSMATB(nd, 1, nd, 4, a, {}, {}, n); }},
        {"MD", std::size_t(nb * lda * ldb), [&](int i, int r, int c) { return std::size_t(i + nb * (r + lda * c)); },
         [&](std::vector<cplx>& a, int n) { LIB_TRANSMATD(nd, lda, 1, nd, ldb, 4, a, {}, {}, n); }},
    };
    for (const auto& lay : layouts) {
        SCOPED_TRACE(lay.name);
        const auto a0 = test::random_matrix(lay.size, 21);
        auto a = a0;
        // A count of 0 must leave the array untouched before the real run with nb blocks.
        lay.run(a, 0);
        EXPECT_EQ(a, a0);
        lay.run(a, nb);
        std::vector<bool> inside(lay.size, false);
        for (int i = 0; i < nb; ++i) {
            std::vector<cplx> block(nd * nd);
            for (int c = 0; c < nd; ++c)
                for (int r = 0; r < nd; ++r) {
                    block[r + nd * c] = a0[lay.at(i, r, c)];
                    inside[lay.at(i, r, c)] = true;
                }
            const auto want = single(block);
            for (int c = 0; c < nd; ++c)
                for (int r = 0; r < nd; ++r) EXPECT_NEAR(std::abs(a[lay.at(i, r, c)] - want[r + nd * c]), 0.0, 1e-14);
        }
        // In the padded layouts 3 * 8 * 7 = 168 elements hold 108 of the blocks; the other 60 must
        // stay exactly as they were.
        for (std::size_t k = 0; k < lay.size; ++k)
            if (!inside[k]) {
                EXPECT_EQ(a[k], a0[k]);
            }
    }

    // caller bases reach every block of a batch too
    const auto tf = test::random_matrix(static_cast<std::size_t>(nd * nd), 22), tb = test::random_matrix(static_cast<std::size_t>(nd * nd), 23);
    const auto a0 = test::random_matrix(static_cast<std::size_t>(nb * nd * nd), 24);
    auto a = a0;
    // Opposite signs make the rows use tb and the columns tf, so both bases are needed in every
    // block of 36 elements.
    LIB_TRANSMATB(nd, -5, nd, 5, a, tf, tb, nb);
    for (int i = 0; i < nb; ++i) {
        std::vector<cplx> block(a0.begin() + i * nd * nd, a0.begin() + (i + 1) * nd * nd);
        LIB_TRANSMAT(nd, -5, nd, 5, block, tf, tb);
        EXPECT_EQ(std::vector<cplx>(a.begin() + i * nd * nd, a.begin() + (i + 1) * nd * nd), block) << i;
    }
}

}  // namespace
}  // namespace harmonics
