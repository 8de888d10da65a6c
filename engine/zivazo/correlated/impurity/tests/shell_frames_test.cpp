// A shell's data path: assembly and disassembly of the spin-orbital
// matrix, rotations into a local frame and back, representation changes
// and their inverses, the averaging over equal labels and the Hermitian
// part.
#include "impurity/shell_frames.h"

#include "harmonics/lblock.h"
#include "numlib/cfinv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using impurity::AtomSlice;
using impurity::cplx;
using impurity::ShellMatrix;

// Random numbers fill the entire slice, including the blocks below l. The seeded generators of the
// callers make each run repeat the same values.
AtomSlice random_slice(int l, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    AtomSlice x(harmonics::lblock_length(l));
    for (auto& v : x.data()) v = cplx(u(gen), u(gen));
    return x;
}

ShellMatrix random_matrix(int n, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ShellMatrix m(n);
    for (auto& v : m.data()) v = cplx(u(gen), u(gen));
    return m;
}

// The largest deviation is taken over the block of l alone, from its offset up to that of l + 1.
// The lower blocks are left out because a fresh slice filled by disassemble need not match them.
double block_difference(const AtomSlice& a, const AtomSlice& b, int l, int nspin, int norbs) {
    double d = 0.0;
    for (int p = 1; p <= norbs; ++p)
        for (int s = 1; s <= nspin; ++s)
            for (int e = harmonics::lblock_offset(l); e < harmonics::lblock_offset(l + 1); ++e)
                d = std::max(d, std::abs(a(e, s, p) - b(e, s, p)));
    return d;
}

impurity::ShellFrame frame(int l, int nspin, int norbs, double angle = 0.0) {
    zivazo::hub::Frame f;
    // An angle of zero keeps the default frame, for which the tests can demand exact equality. Any
    // other angle turns on both the sys and the spn flag about a skew axis.
    if (angle != 0.0) {
        f.sys = f.spn = 1.0;
        f.axis = {0.3, -0.5, 0.8};
        f.angle = angle;
    }
    return impurity::build_frame(l, f, harmonics::lblock_length(l), nspin, norbs);
}

TEST(ShellFrames, AssemblyRoundTrips) {
    std::mt19937 gen(7);
    // The matrix joins two spins of 2l + 1 = 5 orbitals: positions 1 to 5 are spin 1 and 6 to 10
    // are spin 2.
    const int l = 2, n = 10;
    {  // spin-orbit: everything comes back
        const auto f = frame(l, 2, 2);
        const AtomSlice x = random_slice(l, gen);
        ShellMatrix a(n);
        impurity::assemble(x, f, a);
        AtomSlice y(x.nlm());
        impurity::disassemble(a, f, y);
        // Exact equality is asked for because the elements are merely moved, without arithmetic
        // that could round.
        EXPECT_EQ(block_difference(x, y, l, 2, 2), 0.0);
    }
    {  // no spin-orbit: the spin-flip blocks are dropped, not added anywhere
        const auto f = frame(l, 2, 1);
        ShellMatrix a = random_matrix(n, gen);
        AtomSlice y(harmonics::lblock_length(l));
        impurity::disassemble(a, f, y);
        ShellMatrix back(n);
        impurity::assemble(y, f, back);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                // Element (3, 7) joins the two spins and must come back as zero, while (7, 9) lies
                // within spin 2 and must return unchanged.
                const bool same_spin = (i <= 5) == (j <= 5);
                EXPECT_EQ(back(i, j), same_spin ? a(i, j) : cplx(0.0));
            }
    }
    {  // one spin: both spin blocks from spin 1; back, their mean
        const auto f = frame(l, 1, 1);
        ShellMatrix a = random_matrix(n, gen);
        AtomSlice y(harmonics::lblock_length(l));
        impurity::disassemble(a, f, y);
        // For l = 2, m = -2 and m = 1 are positions 1 and 4, and five further on, 6 and 9, in the
        // second spin. The slice keeps half the sum of the two elements.
        EXPECT_LT(std::abs(y(harmonics::lblock_index(l, -2, 1), 1, 1) - 0.5 * (a(1, 4) + a(6, 9))), 1e-15);
        ShellMatrix back(n);
        impurity::assemble(y, f, back, 0.5);
        // The two spin blocks are compared with each other, so the check holds whatever the factor
        // 0.5 does to their size.
        EXPECT_EQ(back(6, 9), back(1, 4));
    }
}

TEST(ShellFrames, RotationIntoALocalFrameAndBack) {
    std::mt19937 gen(11);
    for (int norbs : {1, 2}) {
        const auto f = frame(2, 2, norbs, 0.7);
        const AtomSlice x = random_slice(2, gen);
        const AtomSlice back = impurity::rotate_out(impurity::rotate_in(x, f), f);
        EXPECT_LT(block_difference(x, back, 2, 2, norbs), 1e-13) << norbs;
        // Without this lower bound the round trip would also pass if both rotations did nothing.
        EXPECT_GT(block_difference(x, impurity::rotate_in(x, f), 2, 2, norbs), 1e-3);
    }
}

TEST(ShellFrames, RepresentationChangesAreUndone) {
    std::mt19937 gen(3);
    const int l = 1, n = 6;
    std::vector<impurity::TransformationPair> pairs;
    for (int code = 1; code <= 4; ++code) pairs.push_back(impurity::fixed_pair(l, code));
    // A unitary basis (diagonal system) and a general invertible one (custom).
    ShellMatrix q = random_matrix(n, gen);
    // Each column loses its parts along the earlier, already normalised ones and is then
    // normalised itself, so the order of the columns matters. The result is unitary.
    for (int j = 1; j <= n; ++j) {  // Gram-Schmidt
        for (int k = 1; k < j; ++k) {
            cplx dot{};
            for (int i = 1; i <= n; ++i) dot += std::conj(q(i, k)) * q(i, j);
            for (int i = 1; i <= n; ++i) q(i, j) -= dot * q(i, k);
        }
        double norm = 0.0;
        for (int i = 1; i <= n; ++i) norm += std::norm(q(i, j));
        for (int i = 1; i <= n; ++i) q(i, j) /= std::sqrt(norm);
    }
    ShellMatrix conjq(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) conjq(i, j) = std::conj(q(i, j));
    // The inverse of a unitary matrix is its conjugate transpose, so conjq holds the inverse with
    // rows and columns exchanged. The general matrix further down needs a true inverse instead.
    pairs.push_back(impurity::matrix_pair(q, conjq, false));
    // The custom system's matrix C and its inverse, as the csys reader keeps them.
    const ShellMatrix c = random_matrix(n, gen);
    // The inversion works in place, so it gets a copy and c stays intact for the pair.
    ShellMatrix ci = c;
    std::vector<int> piv(static_cast<std::size_t>(n));
    int info = 0;
    numlib::LIB_CFINV(n, ci.data(), n, piv, info);
    ASSERT_EQ(info, 0);
    pairs.push_back(impurity::matrix_pair(c, ci, true));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // The code follows from the place in the vector: 1 to 4 are the fixed pairs, 5 the unitary
        // and 6 the general one. A pair pushed in another order would be used under the wrong
        // code.
        const int code = static_cast<int>(k) + 1;
        const ShellMatrix m = random_matrix(n, gen);
        ShellMatrix x = m;
        impurity::change_representation(code, pairs[k], x, true);
        // Code 2 is exempt from the requirement that the change must alter the matrix; its round
        // trip is still checked.
        if (code != 2) {
            EXPECT_GT(std::abs(x(1, 2) - m(1, 2)), 1e-6) << code;
        }
        impurity::change_representation(code, pairs[k], x, false);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(x(i, j) - m(i, j)), 1e-12) << code;
    }
}

TEST(ShellFrames, LabelsAverageOnlyTheirDiagonal) {
    ShellMatrix m(10);
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 10; ++i) m(i, j) = cplx(i, j);
    // Positions 1 to 3 share a label and get the mean (1 + 2 + 3) / 3 = 2; positions 4 and 5 get
    // 4.5. The other labels occur once, so their entries keep their values.
    impurity::average_labels(m, {{1, 1, 1, 2, 2, 6, 7, 8, 9, 10}});
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(m(i, i), cplx(2.0, 2.0));
    for (int i = 4; i <= 5; ++i) EXPECT_EQ(m(i, i), cplx(4.5, 4.5));
    for (int i = 6; i <= 10; ++i) EXPECT_EQ(m(i, i), cplx(i, i));
    // Orbitals 1 and 2 have the same label, yet the element between them must not be averaged.
    EXPECT_EQ(m(1, 2), cplx(1, 2));

    ShellMatrix h(2);
    h(1, 2) = cplx(1.0, 1.0);
    h(2, 1) = cplx(3.0, 1.0);
    h(1, 1) = cplx(1.0, 0.5);
    impurity::hermitise(h);
    // Half of (1 + i) plus the conjugate of (3 + i) is 2: the imaginary parts cancel. On the
    // diagonal the same rule drops the imaginary part.
    EXPECT_EQ(h(1, 2), cplx(2.0, 0.0));
    EXPECT_EQ(h(2, 1), cplx(2.0, 0.0));
    EXPECT_EQ(h(1, 1), cplx(1.0, 0.0));
}

}  // namespace
