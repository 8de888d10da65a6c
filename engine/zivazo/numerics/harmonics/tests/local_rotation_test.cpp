/*
 * Compares the block rotation routines with plain matrix products of W = R (x) U, where R acts on
 * the orbital index m and U on the spin. The helpers move between two layouts: a packed spin set,
 * in which one l block sits among others, and a dense column-major matrix with the orbitals of
 * spin 1 ahead of those of spin 2. A table names, for each one-moment form, the variants of W to
 * the left and right of the input, so one loop can check them all. Further tests cover round
 * trips, collinear sets, two different moments, vectors and the adjoint of a block.
 */
#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace harmonics {
namespace {

using Form = std::function<void(std::span<cplx>, std::span<const cplx>, int, std::span<const cplx>,
                                std::span<const cplx, 4>, int, int, int)>;

// kNlm has room for blocks up to l = 3 although block 2 is the one rotated, so writes outside it
// can be noticed. kN = 5 is the number of orbitals, and kD = 10 doubles it for spin.
const int kL = 2, kNlm = lblock_length(3), kN = 2 * kL + 1, kD = 2 * kN;

// rotl is packed like one spin set, and usp is a 2 x 2 matrix stored by columns, so U(s1, s2)
// counted from 0 is usp[s1 + 2 * s2]. Both start as zeros; a unit rotation therefore needs its
// diagonals set by hand.
struct Rotation {
    std::vector<cplx> rotl = std::vector<cplx>(static_cast<std::size_t>(kNlm));
    std::array<cplx, 4> usp{};
};

// Fills block kL of R and the spin matrix U from the same axis and angle. The round trips below
// rely on both being unitary.
Rotation rotation(std::array<double, 3> axis, double phi) {
    Rotation r;
    LIB_LROTMAT(kL, axis, phi, 0.0, 1.0, r.rotl, kNlm);
    LIB_YROTMAT(axis, phi, 0.0, 1.0, r.usp);
    return r;
}

// The spin-doubled matrix of block kL of a spin-resolved set (nsp = nsc = 2).
std::vector<cplx> full(const std::vector<cplx>& set) {
    std::vector<cplx> f(static_cast<std::size_t>(kD * kD));
    for (int s1 = 1; s1 <= 2; ++s1)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int m1 = -kL; m1 <= kL; ++m1)
                for (int m2 = -kL; m2 <= kL; ++m2) {
                    // Slot k = 1 holds the spin-diagonal block and k = 2 the block that joins s1
                    // to the opposite spin, so (s1, s2) = (2, 1) is read at s = 2, k = 2.
                    const int k = s1 == s2 ? 1 : 2;
                    // Rows and columns count from 0 with m shifted by kL: m1 = 1 in spin 2 is row
                    // 3 + 5 = 8.
                    f[(m1 + kL) + kN * (s1 - 1) + kD * ((m2 + kL) + kN * (s2 - 1))] =
                        set[spin_set_index(kNlm, lblock_index(kL, m1, m2), s1, k)];
                }
    return f;
}

// W = R (x) U as a spin-doubled matrix.
std::vector<cplx> kron(const Rotation& r) {
    std::vector<cplx> w(static_cast<std::size_t>(kD * kD));
    for (int s1 = 0; s1 < 2; ++s1)
        for (int s2 = 0; s2 < 2; ++s2)
            for (int m1 = -kL; m1 <= kL; ++m1)
                for (int m2 = -kL; m2 <= kL; ++m2)
                    w[(m1 + kL) + kN * s1 + kD * ((m2 + kL) + kN * s2)] =
                        r.rotl[lblock_index(kL, m1, m2)] * r.usp[s1 + 2 * s2];
    return w;
}

// Transposing and conjugating are decided separately: 'H' does both and 'N' neither. The matrix is
// square, n x n, and stored by columns.
std::vector<cplx> op(const std::vector<cplx>& a, int n, char how) {  // 'T', 'C', 'H' or 'N'
    std::vector<cplx> b(a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const cplx v = (how == 'T' || how == 'H') ? a[j + n * i] : a[i + n * j];
            b[i + n * j] = (how == 'C' || how == 'H') ? std::conj(v) : v;
        }
    return b;
}

// The reverse of full: cuts a random Hermitian 10 x 10 matrix into its four spin sets. Elements
// outside block kL stay zero.
std::vector<cplx> hermitian_set(unsigned seed) {
    const auto h = test::random_hermitian(kD, seed);
    std::vector<cplx> set(spin_set_length(kNlm, 2), cplx(0.0));
    for (int s1 = 1; s1 <= 2; ++s1)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int m1 = -kL; m1 <= kL; ++m1)
                for (int m2 = -kL; m2 <= kL; ++m2)
                    set[spin_set_index(kNlm, lblock_index(kL, m1, m2), s1, s1 == s2 ? 1 : 2)] =
                        h[(m1 + kL) + kN * (s1 - 1) + kD * ((m2 + kL) + kN * (s2 - 1))];
    return set;
}

// left and right name the op applied to W on the two sides of the input: out = op(W, left) * in *
// op(W, right).
struct NamedForm {
    const char* name;
    Form form;
    char left, right;
};
// In each row the right factor is the adjoint of the left one, for example (W^T)^H = conj(W) in
// the first. That keeps Hermitian input Hermitian and lets another row of the table undo the
// rotation. The round-trip test picks rows by position, so their order matters.
const std::vector<NamedForm> kForms = {
    {"1", LIB_LBLKROT1, 'T', 'C'}, {"2", LIB_LBLKROT2, 'H', 'N'}, {"3", LIB_LBLKROT3, 'C', 'T'}, {"4", LIB_LBLKROT4, 'N', 'H'}};

TEST(LocalRotation, EachFormIsItsProductOfKroneckerMatrices) {
    const auto r = rotation({0.3, -0.8, 0.5}, 1.1);
    const auto w = kron(r);
    const auto in = hermitian_set(3);
    for (const auto& f : kForms) {
        SCOPED_TRACE(f.name);
        std::vector<cplx> out(in.size(), cplx(0.0));
        f.form(out, in, kL, r.rotl, r.usp, kNlm, 2, 2);
        const auto want = test::matmul(test::matmul(op(w, kD, f.left), full(in), kD), op(w, kD, f.right), kD);
        EXPECT_LT(test::max_diff(full(out), want), 1e-14);
        const auto o = full(out);
        EXPECT_LT(test::max_diff(o, op(o, kD, 'H')), 1e-14);  // Hermitian stays Hermitian
    }
}

TEST(LocalRotation, InversePairsRestoreAndOtherBlocksStay) {
    const auto r = rotation({-0.1, 0.4, 0.9}, 2.3);
    const auto in = hermitian_set(5);
    // Positions in kForms, counted from 0. Rows 0 and 2 cancel because conj(W) W^T = 1, rows 1 and
    // 3 because W W^H = 1, and both pairs do so in either order.
    for (auto [fwd, bwd] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{3, 1}, std::pair{1, 3}}) {
        std::vector<cplx> mid(in.size(), cplx(4.0)), back(in.size(), cplx(4.0));
        kForms[fwd].form(mid, in, kL, r.rotl, r.usp, kNlm, 2, 2);
        kForms[bwd].form(back, mid, kL, r.rotl, r.usp, kNlm, 2, 2);
        EXPECT_LT(test::max_diff(full(back), full(in)), 1e-14);
        for (int e = 0; e < kNlm; ++e)
            if (e < lblock_offset(kL) || e >= lblock_offset(kL + 1)) {
                // Checked on spin set (2, 2): outside block 2, which covers elements 10 to 34, the
                // 4.0 filled in above must still be there.
                EXPECT_EQ(back[spin_set_index(kNlm, e, 2, 2)], cplx(4.0));
            }
    }
    // unit rotation: a copy of block kL
    Rotation unit;
    for (int m = -kL; m <= kL; ++m) unit.rotl[lblock_index(kL, m, m)] = 1.0;
    unit.usp = {1.0, 0.0, 0.0, 1.0};
    for (const auto& f : kForms) {
        std::vector<cplx> out(in.size(), cplx(0.0));
        f.form(out, in, kL, unit.rotl, unit.usp, kNlm, 2, 2);
        EXPECT_LT(test::max_diff(full(out), full(in)), 1e-15);
    }
}

TEST(LocalRotation, CollinearSetsIgnoreTheSpinMatrixAndFullSetsMixSpins) {
    const auto r = rotation({0.6, 0.2, -0.3}, 0.9);
    const auto in = hermitian_set(8);
    Rotation no_spin = r;
    no_spin.usp = {1.0, 0.0, 0.0, 1.0};
    std::vector<cplx> a(in.size(), cplx(0.0)), b(in.size(), cplx(0.0));
    // The final argument nsc = 1 keeps the two spins apart, so two different spin matrices must
    // give exactly equal results.
    LIB_LBLKROT4(a, in, kL, r.rotl, r.usp, kNlm, 2, 1);
    LIB_LBLKROT4(b, in, kL, no_spin.rotl, no_spin.usp, kNlm, 2, 1);
    EXPECT_EQ(a, b);

    std::vector<cplx> only_up(in.size(), cplx(0.0));
    // Copies the block of spin 1 with itself and leaves the other three sets zero. The rotation
    // axis has x and y parts, so U has off-diagonal elements and must spread weight into those
    // three sets.
    for (int e = lblock_offset(kL); e < lblock_offset(kL + 1); ++e) only_up[spin_set_index(kNlm, e, 1, 1)] = in[spin_set_index(kNlm, e, 1, 1)];
    std::vector<cplx> out(in.size(), cplx(0.0));
    LIB_LBLKROT4(out, only_up, kL, r.rotl, r.usp, kNlm, 2, 2);
    for (auto [s, k] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        double largest = 0.0;
        for (int e = lblock_offset(kL); e < lblock_offset(kL + 1); ++e) largest = std::max(largest, std::abs(out[spin_set_index(kNlm, e, s, k)]));
        EXPECT_GT(largest, 1e-3);
    }
}

TEST(LocalRotation, TwoMomentFormsAndVectors) {
    // l1 and l2 differ, which makes S a 6 x 10 matrix, so swapped moments or dimensions would
    // show.
    const int l1 = 1, l2 = 2, n1 = 3, n2 = 5, d1 = 6, d2 = 10;
    std::vector<cplx> rot1(static_cast<std::size_t>(kNlm)), rot2(rot1);
    const std::array<double, 3> ax = {0.5, 0.5, -0.2};
    LIB_LROTMAT(l1, ax, 0.7, 0.0, 1.0, rot1, kNlm);
    LIB_LROTMAT(l2, ax, 0.7, 0.0, 1.0, rot2, kNlm);
    std::array<cplx, 4> u1{}, u2{};
    LIB_YROTMAT(ax, 0.7, 0.0, 1.0, u1);
    // The second spin matrix gets an axis and an angle of its own, so that using u1 in place of u2
    // changes the result.
    LIB_YROTMAT(std::array<double, 3>{0.0, 1.0, 0.0}, 0.3, 0.0, 1.0, u2);
    // Same product as kron, but for any l and a separately given spin matrix; l = 1 gives a 6 x 6
    // result.
    auto kron2 = [](const std::vector<cplx>& rot, int l, const std::array<cplx, 4>& u) {
        const int n = 2 * l + 1, d = 2 * n;
        std::vector<cplx> w(static_cast<std::size_t>(d * d));
        for (int s1 = 0; s1 < 2; ++s1)
            for (int s2 = 0; s2 < 2; ++s2)
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2) w[(m1 + l) + n * s1 + d * ((m2 + l) + n * s2)] = rot[lblock_index(l, m1, m2)] * u[s1 + 2 * s2];
        return w;
    };
    const auto w1 = kron2(rot1, l1, u1), w2 = kron2(rot2, l2, u2);
    const auto s = test::random_matrix(static_cast<std::size_t>(d1 * d2), 31);
    // Rectangular product of an r x k and a k x c matrix, stored by columns. It is needed because
    // S is not square.
    auto mul = [](const std::vector<cplx>& a, const std::vector<cplx>& b, int r, int k, int c) {
        std::vector<cplx> out(static_cast<std::size_t>(r * c), 0.0);
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j)
                for (int q = 0; q < k; ++q) out[i + r * j] += a[i + r * q] * b[q + k * j];
        return out;
    };
    struct Case {
        void (*form)(std::span<cplx>, std::span<const cplx>, int, int, std::span<const cplx>, std::span<const cplx>,
                     std::span<const cplx, 4>, std::span<const cplx, 4>, int, int);
        char left, right;
    };
    for (const auto& c : {Case{LIB_LLBLKROT1, 'H', 'N'}, Case{LIB_LLBLKROT2, 'N', 'H'}, Case{LIB_LLBLKROT3, 'T', 'C'}}) {
        std::vector<cplx> out(s.size(), 0.0);
        c.form(out, s, l1, l2, rot1, rot2, u1, u2, 2, 2);
        // Sizes from left to right are 6 x 6, 6 x 10 and 10 x 10, so the inner product is formed
        // with d1 and the outer one with d2 as the summed dimension.
        const auto want = mul(mul(op(w1, d1, c.left), s, d1, d1, d2), op(w2, d2, c.right), d1, d2, d2);
        EXPECT_LT(test::max_diff(out, want), 1e-14);
    }
    // collinear: only the diagonal spin blocks, each with its spin factors
    std::vector<cplx> out(s.size(), cplx(9.0));
    LIB_LLBLKROT2(out, s, l1, l2, rot1, rot2, u1, u2, 2, 1);
    for (int sp = 0; sp < 2; ++sp)
        for (int m1 = 0; m1 < n1; ++m1)
            for (int m2 = 0; m2 < n2; ++m2) {
                cplx want = 0.0;
                // Within one spin this is R1 S R2^H; m1 - 1 and m2 - 2 turn the counters from 0
                // back into m = -l..l.
                for (int h = 0; h < n1; ++h)
                    for (int e = 0; e < n2; ++e)
                        want += rot1[lblock_index(1, m1 - 1, h - 1)] * s[h + n1 * sp + d1 * (e + n2 * sp)] *
                                std::conj(rot2[lblock_index(2, m2 - 2, e - 2)]);
                // 3 * sp is 0 or 3, the diagonal elements of a 2 x 2 matrix stored by columns.
                // Unlike in the one-moment collinear case, the spin matrices do not drop out here.
                want *= u1[3 * sp] * std::conj(u2[3 * sp]);
                EXPECT_NEAR(std::abs(out[m1 + n1 * sp + d1 * (m2 + n2 * sp)] - want), 0.0, 1e-14);
                EXPECT_EQ(out[m1 + n1 * sp + d1 * (m2 + n2 * (1 - sp))], cplx(9.0));  // off-diagonal spin blocks stay
            }

    // vectors: W^H v
    const auto r = rotation({0.3, -0.8, 0.5}, 1.1);
    const auto w = kron(r);
    const auto v = test::random_matrix(static_cast<std::size_t>(kD), 41);
    std::vector<cplx> vo(v.size());
    LIB_LVECROT(vo, v, kL, r.rotl, r.usp, 2, 2);
    const auto wh = op(w, kD, 'H');
    for (int i = 0; i < kD; ++i) {
        cplx want = 0.0;
        for (int k = 0; k < kD; ++k) want += wh[i + kD * k] * v[k];
        EXPECT_NEAR(std::abs(vo[i] - want), 0.0, 1e-14);
    }
    // vo still holds the previous result, so the zeros show that nsc = 3 clears the vector instead
    // of leaving it alone.
    LIB_LVECROT(vo, v, kL, r.rotl, r.usp, 2, 3);
    for (const auto& x : vo) EXPECT_EQ(x, cplx(0.0));
}

TEST(LocalRotation, AdjointOfABlock) {
    const auto a = test::random_matrix(static_cast<std::size_t>(kNlm), 51);
    std::vector<cplx> b(a.size(), cplx(2.0)), c(a.size(), cplx(3.0));
    // Taking the adjoint twice gives the block back. b and c carry different markers: if the
    // routine copied more than its block, elements of c outside it would turn from 3.0 into 2.0.
    LIB_LBLKADJ(kL, a, b);
    LIB_LBLKADJ(kL, b, c);
    for (int e = 0; e < kNlm; ++e) {
        const bool in_block = e >= lblock_offset(kL) && e < lblock_offset(kL + 1);
        EXPECT_EQ(c[e], in_block ? a[e] : cplx(3.0));
    }
    // A plain copy would pass the round trip as well; this element pins down both the exchange of
    // the two m values and the conjugation.
    EXPECT_EQ(b[lblock_index(kL, 1, -2)], std::conj(a[lblock_index(kL, -2, 1)]));
}

}  // namespace
}  // namespace harmonics
