// A correlated shell's change of form: l-block unpacking with the storage
// factors, the solver-basis pairs of every code (round trips, the custom
// pair's return matrix, refusals), the interaction tensor and the bare
// propagator.
#include "impurity_model/shell_basis.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "numlib/cfinv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

// d shell: m runs over 2 * kL + 1 = 5 values, and the two spins give kN = 10 spin-orbitals. Rows
// and columns count from 1, spin up first, so m sits at m + 3 for up and m + 8 for down.
constexpr int kL = 2, kN = 10;

// The last member is the shell label; RefusedBases looks for this same text in the printed report,
// so the two must change together.
ShellForm form(int nspin, int norbs) { return {kL, nspin, norbs, "atom 1, l = 2"}; }

// A slice with distinct values in the d block of every spin and block.
AtomSlice filled_slice(double seed) {
    AtomSlice x(harmonics::lblock_length(kL));
    // The d block has no Hermitian symmetry: swapping m1 and m2 changes the values. A round trip
    // that returns it therefore holds for a general matrix, not just for a Hermitian one.
    for (int o = 1; o <= 2; ++o)
        for (int s = 1; s <= 2; ++s)
            for (int m2 = -kL; m2 <= kL; ++m2)
                for (int m1 = -kL; m1 <= kL; ++m1)
                    x(harmonics::lblock_index(kL, m1, m2), s, o) =
                        cplx(seed * (m1 + 3 * m2 + 0.5 * s + 0.25 * o), std::sin(seed * (m1 - m2 + 2 * s - o)));
    return x;
}

// A general (non-unitary) invertible matrix and a unitary one.
ShellMatrix general_matrix() {
    ShellMatrix t(kN);
    // Invertible by diagonal dominance: each diagonal entry has modulus of at least 2.1, while the
    // nine others of a row have at most sqrt(0.1^2 + 0.05^2) = 0.112 each, about 1.0 together.
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) t(i, j) = cplx(i == j ? 2.0 + 0.1 * i : 0.1 * std::sin(i + 2.0 * j), 0.05 * std::cos(3.0 * i - j));
    return t;
}
// Taken by value because the inversion overwrites its argument; the caller's matrix stays as it
// was. A nonzero info fails the running test but does not end it.
ShellMatrix inverse(ShellMatrix a) {
    std::vector<int> ipiv(kN);
    int info = 0;
    numlib::LIB_CFINV(kN, a.data(), kN, ipiv, info);
    EXPECT_EQ(info, 0);
    return a;
}
ShellMatrix unitary_matrix() {
    // exp(iH) of a Hermitian H through its Cayley form (1 + iH)(1 - iH)^-1.
    ShellMatrix h(kN), p(kN), q(kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= j; ++i) {
            h(i, j) = cplx(0.3 * std::cos(i + j), i == j ? 0.0 : 0.2 * std::sin(i - 2.0 * j));
            h(j, i) = std::conj(h(i, j));
        }
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            p(i, j) = (i == j ? 1.0 : 0.0) + cplx(0.0, 1.0) * h(i, j);
            q(i, j) = (i == j ? 1.0 : 0.0) - cplx(0.0, 1.0) * h(i, j);
        }
    // 1 - iH can always be inverted: H has real eigenvalues x, so those of 1 - iH have modulus
    // sqrt(1 + x^2) >= 1. The product with 1 + iH has eigenvalues (1 + ix) / (1 - ix) of modulus
    // 1, hence is unitary.
    const ShellMatrix qi = inverse(q);
    ShellMatrix u(kN);
    for (int j = 1; j <= kN; ++j)
        for (int k = 1; k <= kN; ++k)
            for (int i = 1; i <= kN; ++i) u(i, j) += p(i, k) * qi(k, j);
    return u;
}
// Conjugates element by element without transposing. For a unitary z this is the transpose of its
// inverse, the second matrix that the kCrdDiagonal pair is given.
ShellMatrix conjugate(const ShellMatrix& a) {
    ShellMatrix c(kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) c(i, j) = std::conj(a(i, j));
    return c;
}

AtomSlice packed(const ShellMatrix& a, const ShellForm& f) {
    AtomSlice x(harmonics::lblock_length(kL));
    pack_lblock(a, f, x);
    return x;
}

// Follows one stored element, m1 = -1 and m2 = 2, through all four spin blocks. It lands in row 2
// (up) or 7 (down) and column 5 (up) or 10 (down). The last argument 0.5 scales every element.
TEST(ShellBasis, UnpackingDividesTheSpinFlipStorageFactorsAndOneSpinFillsBothBlocks) {
    const AtomSlice x = filled_slice(0.7);
    ShellMatrix a(kN);
    unpack_lblock(x, form(2, 2), a, 0.5);
    const int e = harmonics::lblock_index(kL, -1, 2);
    EXPECT_EQ(a(2, 5), 0.5 * x(e, 1, 1));                      // up, m -1 / up, m 2
    EXPECT_EQ(a(7, 10), 0.5 * x(e, 2, 1));                     // down / down
    EXPECT_NEAR(std::abs(a(2, 10) - 0.5 * x(e, 1, 2) / std::sqrt(2.0)), 0.0, 1e-15);   // up / down
    // The down / up block carries a minus sign besides the square root, so the sum, not the
    // difference, has to vanish.
    EXPECT_NEAR(std::abs(a(7, 5) + 0.5 * x(e, 2, 2) / std::sqrt(2.0)), 0.0, 1e-15);    // down / up
    // The matrix is reused on purpose: a(2, 10) still holds the spin-flip value from above, so the
    // zero expected below shows that unpacking clears those blocks.
    unpack_lblock(x, form(1, 1), a);
    EXPECT_EQ(a(7, 10), x(e, 1, 1));
    EXPECT_EQ(a(2, 10), cplx(0.0));
    // Packing with one spin keeps the second spin block.
    a(7, 10) = 42.0;
    AtomSlice back(harmonics::lblock_length(kL));
    pack_lblock(a, form(1, 1), back);
    EXPECT_EQ(back(e, 1, 1), cplx(42.0));
}

// Unpack, forward, return, pack: the l-block comes back for every code whose
// pair has T S^T = 1 (with two spins and spin-orbit coupling).
TEST(ShellBasis, ForwardAndReturnUndoEachOtherForEveryCode) {
    const ShellForm f = form(2, 2);
    const ShellMatrix z = unitary_matrix(), t = general_matrix();
    const AtomSlice zlev = packed(z, f), zlevc = packed(conjugate(z), f);
    const AtomSlice tcsys = packed(t, f), tcsysi = packed(inverse(t), f);
    const AtomSlice x = filled_slice(0.3);
    for (int code : {kCrdCubic, kCrdSpherical, kCrdSpinor, kCrdDiagonal, kCrdCustom}) {
        // The diagonal code takes the unitary matrix with its conjugate, the custom code the
        // general matrix with its inverse. The remaining codes are handed the latter pair too.
        const AtomSlice* first = code == kCrdDiagonal ? &zlev : &tcsys;
        const AtomSlice* second = code == kCrdDiagonal ? &zlevc : &tcsysi;
        const SolverBasis b = build_solver_basis(code, f, first, second);
        ShellMatrix a(kN);
        unpack_lblock(x, f, a);
        const ShellMatrix original = a;
        to_solver_basis(b, a);
        // Without this check a forward and return step that both did nothing would pass the round
        // trip. The spherical code is left out because the unpacked matrix is already in that
        // basis.
        if (code != kCrdSpherical) {
            double moved = 0.0;
            for (int j = 1; j <= kN; ++j)
                for (int i = 1; i <= kN; ++i) moved = std::max(moved, std::abs(a(i, j) - original(i, j)));
            EXPECT_GT(moved, 1e-3) << "code " << code;
        }
        from_solver_basis(b, a);
        AtomSlice back(harmonics::lblock_length(kL));
        pack_lblock(a, f, back);
        for (int o = 1; o <= 2; ++o)
            for (int s = 1; s <= 2; ++s)
                for (int e = harmonics::lblock_offset(kL); e < harmonics::lblock_length(kL); ++e)
                    EXPECT_LT(std::abs(back(e, s, o) - x(e, s, o)), 1e-12) << "code " << code << " element " << e;
    }
}

// For l = 0 the basis change is a bare permutation of two states, so exact comparison works. The
// off-diagonal element moves from (1, 2) to (2, 1) with its value 0.2i unchanged, which also fixes
// the relative phase of the two states.
TEST(ShellBasis, SpinorBasisOfAnSShellSwapsTheSpins) {
    const SolverBasis b = build_solver_basis(kCrdSpinor, {0, 2, 2, "atom 1, l = 0"});
    ShellMatrix m(2);
    m(1, 1) = 0.3;
    m(2, 2) = -0.1;
    m(1, 2) = cplx(0.0, 0.2);
    to_solver_basis(b, m);
    EXPECT_EQ(m(1, 1), cplx(-0.1));
    EXPECT_EQ(m(2, 2), cplx(0.3));
    EXPECT_EQ(m(2, 1), cplx(0.0, 0.2));
}

TEST(ShellBasis, RefusedBases) {
    const ShellForm f = form(2, 2);
    const ShellMatrix t = general_matrix();
    // The stored "inverse" is T itself: no return matrix.
    const AtomSlice tcsys = packed(t, f);
    struct Row {
        int code;
        ShellForm f;
        const AtomSlice* second;
        const char* message;
    };
    // Each row breaks one condition: two spins without the spin-flip blocks, a second matrix that
    // is not the inverse of the first, and a code outside the known set.
    const Row rows[] = {
        {kCrdSpinor, form(2, 1), nullptr, "<VUR_IMPMOD>:: Spinor basis needs spin-orbit coupling"},
        {kCrdCustom, f, &tcsys, "<VUR_IMPMOD>:: Return matrix is not the inverse of the forward matrix"},
        {7, f, nullptr, "<VUR_IMPMOD>:: Coordinate system not recognized"},
    };
    for (const auto& r : rows) {
        const auto stop = engine::testing::run_until_stop([&] { build_solver_basis(r.code, r.f, &tcsys, r.second); });
        EXPECT_TRUE(stop.stopped) << r.message;
        EXPECT_EQ(stop.message, r.message);
        EXPECT_NE(stop.printed.find("atom 1, l = 2"), std::string::npos) << stop.printed;
    }
}

// Spherical basis: U4 is the orbital interaction on equal spins of the first
// and third, second and fourth positions.  For a bare F0 interaction U4 is
// F0 d_ac d_bd in every unitary basis.
TEST(ShellBasis, InteractionTensor) {
    const int nm = 2 * kL + 1;
    std::vector<double> uorb(static_cast<std::size_t>(nm * nm * nm * nm));
    // Values without any permutation symmetry, so a tensor built with two orbital indices
    // exchanged would not match.
    for (std::size_t i = 0; i < uorb.size(); ++i) uorb[i] = std::sin(0.37 * static_cast<double>(i));
    // Offset into the tensor for positions counted from 1, first index fastest: at(2, 1, 2, 1) = 1
    // + 10 * (0 + 10 * (1 + 10 * 0)) = 101. The orbital array uses the same order with 5 in place
    // of 10.
    auto at = [](int a, int b, int c, int d) { return static_cast<std::size_t>((a - 1) + kN * ((b - 1) + kN * ((c - 1) + kN * (d - 1)))); };
    auto uo = [&](int m1, int m2, int m3, int m4) {
        return uorb[static_cast<std::size_t>((m1 + kL) + nm * ((m2 + kL) + nm * ((m3 + kL) + nm * (m4 + kL))))];
    };
    const auto u4 = interaction_tensor(build_solver_basis(kCrdSpherical, form(2, 2)), kL, uorb);
    auto pos = [](int s, int m) { return (s - 1) * 5 + m + kL + 1; };
    for (int s = 1; s <= 2; ++s)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int m1 = -kL; m1 <= kL; ++m1)
                for (int m2 = -kL; m2 <= kL; ++m2)
                    for (int m3 = -kL; m3 <= kL; ++m3)
                        for (int m4 = -kL; m4 <= kL; ++m4) {
                            EXPECT_NEAR(u4[at(pos(s, m1), pos(s2, m2), pos(s, m3), pos(s2, m4))], uo(m1, m2, m3, m4), 1e-14);
                            // 3 - s is the opposite spin, so the first and third positions differ
                            // in spin and the element must be exactly zero.
                            EXPECT_EQ(u4[at(pos(s, m1), pos(s2, m2), pos(3 - s, m3), pos(s2, m4))], 0.0);
                        }

    const double f0 = 0.55;
    std::vector<double> bare(uorb.size(), 0.0);
    // Sets only the elements with m3 = m1 and m4 = m2, the product of two unit matrices that a
    // unitary change of basis leaves as it is.
    for (int m1 = -kL; m1 <= kL; ++m1)
        for (int m2 = -kL; m2 <= kL; ++m2)
            bare[static_cast<std::size_t>((m1 + kL) + nm * ((m2 + kL) + nm * ((m1 + kL) + nm * (m2 + kL))))] = f0;
    for (int code : {kCrdCubic, kCrdSpinor}) {
        const auto v = interaction_tensor(build_solver_basis(code, form(2, 2)), kL, bare);
        for (int d = 1; d <= kN; ++d)
            for (int c = 1; c <= kN; ++c)
                for (int b = 1; b <= kN; ++b)
                    for (int a = 1; a <= kN; ++a)
                        EXPECT_NEAR(v[at(a, b, c, d)], a == c && b == d ? f0 : 0.0, 1e-14) << "code " << code;
    }
}

TEST(ShellBasis, BarePropagator) {
    const SolverBasis b = build_solver_basis(kCrdSpherical, form(2, 2));
    ShellMatrix oinv(kN), eimp(kN);
    // With a unit oinv and a diagonal eimp the propagator is 1 / (z - eimp(i, i)). At i = 6 the
    // level is 0.1, the real part of z, so only the imaginary part 0.03 keeps the element finite,
    // at about -33.3i.
    for (int i = 1; i <= kN; ++i) {
        oinv(i, i) = 1.0;
        eimp(i, i) = -0.2 + 0.05 * i;
    }
    const cplx z(0.1, 0.03);
    const ShellMatrix g = bare_propagator(b, z, oinv, eimp);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i)
            EXPECT_LT(std::abs(g(i, j) - (i == j ? 1.0 / (z - eimp(i, i)) : 0.0)), 1e-14) << i << "," << j;
    // In a general basis g0 is the inverse of T^H (z oinv - eimp) T.
    const ShellMatrix z0 = unitary_matrix();
    const ShellForm f = form(2, 2);
    const AtomSlice zlev = packed(z0, f), zlevc = packed(conjugate(z0), f);
    const SolverBasis d = build_solver_basis(kCrdDiagonal, f, &zlev, &zlevc);
    const ShellMatrix gd = bare_propagator(d, z, oinv, eimp);
    // The matrix is built in the original basis and then transformed, and its product with the
    // propagator is compared with 1, so the test needs no second inversion.
    ShellMatrix k(kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) k(i, j) = z * oinv(i, j) - eimp(i, j);
    to_solver_basis(d, k);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            cplx sum = 0.0;
            for (int q = 1; q <= kN; ++q) sum += gd(i, q) * k(q, j);
            EXPECT_LT(std::abs(sum - (i == j ? 1.0 : 0.0)), 1e-12);
        }
    // Zero oinv and eimp make z oinv - eimp the zero matrix, which has no inverse whatever z is.
    const auto stop = engine::testing::run_until_stop([&] { bare_propagator(b, z, ShellMatrix(kN), ShellMatrix(kN)); });
    EXPECT_EQ(stop.message, "<VUR_IMPMOD>:: Error in inversion program");
}

}  // namespace
}  // namespace devuzu6
