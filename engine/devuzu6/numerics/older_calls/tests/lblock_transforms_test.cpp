// LIB_LBLKTRA and LIB_LBLKTRB against the transform of the whole
// spin-orbital matrix, W M W^+ with W = conj(T_l) (x) X, built here from the
// slots; the rotation by pi about x; the round trip.

#include "older_calls/lblock_transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

// LDIM is the length of one spin slot: 1 value for the s block plus 3x3 = 9 for the p block, so p
// elements start at offset 1. L, N and LDIM have to change together.
constexpr int L = 1, N = 3, LDIM = 1 + 9;  // the s block, then the p block
const double R2 = std::sqrt(2.0);

// Offset of p element (i, j) in slot (s, c), with i and j from 0 but s and c from 1; i runs
// fastest, then j, s and c. at(2, 1, 0, 0) is 1 + 10 = 11, and at(2, 2, 2, 2) is 1 + 2 + 6 + 30 =
// 39, the last of the 40 values.
std::size_t at(int s, int c, int i, int j) { return static_cast<std::size_t>(1 + i + N * j + LDIM * ((s - 1) + 2 * (c - 1))); }

// A unitary 3x3 block (a rotation with phases) inside an l-blocked matrix.
std::vector<cplx> unitary_t() {
    const double a = 0.7, b = -0.4;
    const std::array<std::array<double, 3>, 3> rz{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
    const std::array<std::array<double, 3>, 3> rx{{{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}}};
    // One phase per row keeps the product unitary but makes it complex, so a lost conjugation of T
    // changes the result.
    const std::array<cplx, 3> phase{std::polar(1.0, 0.3), std::polar(1.0, -1.1), std::polar(1.0, 2.0)};
    std::vector<cplx> t(LDIM, 0.0);
    t[0] = 1.0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double v = 0.0;
            for (int k = 0; k < N; ++k) v += rz[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * rx[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
            t[static_cast<std::size_t>(1 + i + N * j)] = phase[static_cast<std::size_t>(i)] * v;
        }
    return t;
}

// Stored by columns as X(1,1), X(2,1), X(1,2), X(2,2). The columns are orthonormal, and the phases
// on the off-diagonal pair tell X(1,2) from X(2,1) and from its own conjugate.
std::array<cplx, 4> unitary_x() {
    const double th = 0.9, ph = 0.4;
    return {cplx(std::cos(th), 0.0), std::polar(std::sin(th), ph), -std::polar(std::sin(th), -ph), cplx(std::cos(th), 0.0)};
}

// The values have no Hermitian or spin symmetry, so exchanged indices or slots cannot pass
// unnoticed.
std::vector<cplx> sample_set() {
    std::vector<cplx> m(LDIM * 4);
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = cplx(std::sin(1.3 * k + 0.2), std::cos(0.7 * k));
    return m;
}

// The spin block (p1, p2) of a full set, unscaled.
cplx block(const std::vector<cplx>& m, int p1, int p2, int i, int j) {
    // Column c = 1 holds the spin-diagonal blocks as they are. Column c = 2 holds the off-diagonal
    // ones scaled: slot (1, 2) is sqrt(2) times block (2,1), and slot (2, 2) is -sqrt(2) times
    // block (1,2). Dividing the factor out gives the plain matrix that the reference sum needs.
    if (p1 == p2) return m[at(p1, 1, i, j)];
    if (p1 == 2) return m[at(1, 2, i, j)] / R2;
    return m[at(2, 2, i, j)] / -R2;
}

// Each output element is checked against a sum of 2*2*3*3 = 36 terms over the unscaled blocks, so
// the slot factors and signs are tested along with the two transforms.
TEST(OlderLBlockTransforms, ForwardIsTheWholeSpinOrbitalTransform) {
    const auto t = unitary_t();
    const auto x = unitary_x();
    const auto in = sample_set();
    std::vector<cplx> out(in.size(), 0.0);
    LIB_LBLKTRA(out, in, L, t, x, LDIM, 2, 2);
    auto T = [&](int i, int j) { return t[static_cast<std::size_t>(1 + i + N * j)]; };
    auto X = [&](int p, int q) { return x[static_cast<std::size_t>((p - 1) + 2 * (q - 1))]; };
    // W[(p,i),(q,g)] = X(p,q) conj(T(i,g)).
    auto W = [&](int p, int i, int q, int g) { return X(p, q) * std::conj(T(i, g)); };
    for (int p1 = 1; p1 <= 2; ++p1)
        for (int p2 = 1; p2 <= 2; ++p2)
            for (int k = 0; k < N; ++k)
                for (int j = 0; j < N; ++j) {
                    cplx ref = 0.0;
                    for (int q1 = 1; q1 <= 2; ++q1)
                        for (int q2 = 1; q2 <= 2; ++q2)
                            for (int g = 0; g < N; ++g)
                                for (int d = 0; d < N; ++d)
                                    ref += W(p1, k, q1, g) * block(in, q1, q2, g, d) * std::conj(W(p2, j, q2, d));
                    EXPECT_NEAR(std::abs(block(out, p1, p2, k, j) - ref), 0.0, 1e-13) << p1 << p2 << k << j;
                }
    EXPECT_EQ(out[0], cplx(0.0));  // the s block is not the block asked for
}

TEST(OlderLBlockTransforms, RotationByPiAboutXAndTheRoundTrip) {
    std::vector<cplx> unit(LDIM, 0.0);
    for (int i = 0; i < N; ++i) unit[static_cast<std::size_t>(1 + i + N * i)] = 1.0;
    // This is -i times the Pauli matrix sigma_x. In X M X^+ the factors -i and +i multiply to 1,
    // which leaves a plain exchange of spins 1 and 2.
    const std::array<cplx, 4> flip{0.0, cplx(0, -1), cplx(0, -1), 0.0};
    const auto in = sample_set();
    std::vector<cplx> out(in.size(), 0.0);
    LIB_LBLKTRA(out, in, L, unit, flip, LDIM, 2, 2);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            EXPECT_NEAR(std::abs(out[at(1, 1, i, j)] - in[at(2, 1, i, j)]), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(out[at(2, 1, i, j)] - in[at(1, 1, i, j)]), 0.0, 1e-15);
            // Blocks (1,2) and (2,1) change places, but their slots carry opposite signs, so each
            // slot of column 2 receives minus the other one.
            EXPECT_NEAR(std::abs(out[at(1, 2, i, j)] + in[at(2, 2, i, j)]), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(out[at(2, 2, i, j)] + in[at(1, 2, i, j)]), 0.0, 1e-15);
        }

    // There and back with the same unitary T and X: the full spin set, and
    // the spin-diagonal set with a spin transform that keeps spins apart.
    const auto t = unitary_t();
    // With nblk = 1 the spin-off-diagonal blocks are not carried, so an X that mixes spins could
    // not be undone; the second entry is therefore diagonal. The index 2 - nblk picks entry 0 for
    // the full set and entry 1 for the diagonal one.
    const std::array<std::array<cplx, 4>, 2> spins{unitary_x(), std::array<cplx, 4>{std::polar(1.0, 0.5), 0.0, 0.0, std::polar(1.0, -1.2)}};
    for (int nblk : {2, 1}) {
        const auto& x = spins[static_cast<std::size_t>(2 - nblk)];
        std::vector<cplx> there(in.size(), 0.0), back(in.size(), 0.0);
        LIB_LBLKTRA(there, in, L, t, x, LDIM, 2, nblk);
        LIB_LBLKTRB(back, there, L, t, x, LDIM, 2, nblk);
        for (int c = 1; c <= nblk; ++c)
            for (int s = 1; s <= 2; ++s)
                for (int i = 0; i < N; ++i)
                    for (int j = 0; j < N; ++j)
                        EXPECT_NEAR(std::abs(back[at(s, c, i, j)] - in[at(s, c, i, j)]), 0.0, 1e-13) << nblk;
    }
}

TEST(OlderLBlockTransforms, SpinDiagonalSlotsAndEmptyCounts) {
    std::vector<cplx> unit(LDIM, 0.0);
    for (int i = 0; i < N; ++i) unit[static_cast<std::size_t>(1 + i + N * i)] = 1.0;
    // Deliberately not unitary: with nblk = 1 only the diagonal of X may count, as |0.6+0.2i|^2 =
    // 0.40 for spin 1 and |0.1-0.7i|^2 = 0.50 for spin 2. The large off-diagonal values would
    // spoil the result if they were used.
    const std::array<cplx, 4> x{cplx(0.6, 0.2), cplx(5.0, 1.0), cplx(-3.0, 2.0), cplx(0.1, -0.7)};
    const auto in = sample_set();
    std::vector<cplx> out(in.size(), 0.0);
    LIB_LBLKTRA(out, in, L, unit, x, LDIM, 2, 1);
    for (int s = 1; s <= 2; ++s)
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                EXPECT_NEAR(std::abs(out[at(s, 1, i, j)] - std::norm(x[static_cast<std::size_t>(s == 1 ? 0 : 3)]) *
                                                            in[at(s, 1, i, j)]),
                            0.0, 1e-14);
    // A zero in either of the last two arguments must leave the output as it was, not even
    // cleared, hence the fill with 5.
    std::vector<cplx> untouched(in.size(), 5.0);
    LIB_LBLKTRA(untouched, in, L, unit, x, LDIM, 0, 2);
    LIB_LBLKTRB(untouched, in, L, unit, x, LDIM, 2, 0);
    EXPECT_EQ(untouched, std::vector<cplx>(in.size(), 5.0));
}

}  // namespace
}  // namespace devuzu6
