/*
 * Rotates matrix blocks in orbital and spin indices as A S B, where A and B are each a rotation W
 * = R u taken plain, transposed, conjugated or adjoint. rotate_one serves blocks with one moment
 * on both sides and rotate_two blocks with separate row and column moments; the numbered entry
 * points only choose the pair of Factor operations. Both walk the spin blocks in the order that
 * spin_pair defines. LIB_LVECROT applies the adjoint rotation to a vector, and LIB_LBLKADJ forms
 * the adjoint of one orbital block. Nothing is kept between calls.
 */
#include "harmonics/local_rotation.h"

#include <stdexcept>
#include <vector>

namespace harmonics {

namespace {

// How a factor matrix X enters a product: X, X^T, conj(X) or X^H.
enum class Op { plain, transpose, conjugate, adjoint };

// Holds only the operation, so one object serves both the Orbital and the Spin accessor and no
// transformed copy of a matrix is built. Indices are swapped before the lookup, which works for
// the ranges -l..l and 1..2 alike.
struct Factor {
    Op op;
    // element (i, j) of op(X) for X given as an accessor x(i, j)
    template <typename X>
    cplx operator()(const X& x, int i, int j) const {
        switch (op) {
        case Op::plain: return x(i, j);
        case Op::transpose: return x(j, i);
        case Op::conjugate: return std::conj(x(i, j));
        case Op::adjoint: return std::conj(x(j, i));
        }
        // Reached only if op holds a value that is none of the enumerators.
        return 0.0;
    }
};

struct Orbital {  // block l of an l-blocked set, indices m = -l..l
    std::span<const cplx> rot;
    int l;
    cplx operator()(int m1, int m2) const { return rot[static_cast<std::size_t>(lblock_index(l, m1, m2))]; }
};

struct Spin {  // 2 x 2 by columns, indices 1..2
    std::span<const cplx, 4> u;
    // Element (2, 1) is at position 1 and (1, 2) at position 2.
    cplx operator()(int a, int b) const { return u[static_cast<std::size_t>((a - 1) + 2 * (b - 1))]; }
};

// Spin block (s1, s2) of kind k and spin s.
std::pair<int, int> spin_pair(int k, int s, int nsp) { return k == 1 ? std::pair{s, s} : std::pair{s, nsp + 1 - s}; }

// spin_pair and Spin rely on this range: with nsp = 3, spin 1 of kind 2 would pair with spin 3,
// past the 2 x 2 matrix.
void check_nsp(int nsp) {
    if (nsp < 1 || nsp > 2) throw std::invalid_argument("local rotation: the spin count must be 1 or 2");
}

// AOUT = A S B with A = fa(W), B = fb(W) on block l (one-moment forms).
void rotate_one(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                std::span<const cplx, 4> usp, int nlm, int nsp, int nsc, Factor fa, Factor fb) {
    // Comes before the checks, so a component count of zero or less leaves aout untouched whatever
    // the other arguments are.
    if (nsc <= 0) return;
    check_nsp(nsp);
    // The spin matrix needs no length test because its span has a fixed extent of 4.
    if (rotl.size() < static_cast<std::size_t>(lblock_length(l)) || nlm < lblock_length(l) ||
        aout.size() < spin_set_length(nlm, nsc) || ain.size() < spin_set_length(nlm, nsc))
        throw std::invalid_argument("local rotation: arrays too short");
    const Orbital r{rotl, l};
    const Spin u{usp};
    const int n = 2 * l + 1;
    auto elem = [&](int m1, int m2) { return lblock_index(l, m1, m2); };

    // The orbital part of every stored input block: Q = fa(R) S fb(R).
    std::vector<cplx> q(static_cast<std::size_t>(n * n * 2 * 2));
    // The spin stride is 2 whatever nsp is. For l = 1, qat(2, 1, 0, 1) is element 1 + 3*2 + 9*1 =
    // 16.
    auto qat = [&](int s, int k, int m1, int m2) -> cplx& {
        return q[static_cast<std::size_t>((m1 + l) + n * (m2 + l) + n * n * ((s - 1) + 2 * (k - 1)))];
    };
    std::vector<cplx> tmp(static_cast<std::size_t>(n * n));
    // All of q is complete before aout is first written. The spin step can therefore read a block
    // several times, and the result holds even if aout and ain are the same array.
    for (int k = 1; k <= nsc && k <= 2; ++k)
        for (int s = 1; s <= nsp; ++s) {
            // Forming S fb(R) first and applying fa(R) afterwards takes of order n^3 operations
            // per block, where the direct double sum over h and e would take n^4.
            for (int h = -l; h <= l; ++h)  // tmp = S fb(R)
                for (int m2 = -l; m2 <= l; ++m2) {
                    cplx sum = 0.0;
                    for (int e = -l; e <= l; ++e) sum += ain[spin_set_index(nlm, elem(h, e), s, k)] * fb(r, e, m2);
                    tmp[static_cast<std::size_t>((h + l) + n * (m2 + l))] = sum;
                }
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    cplx sum = 0.0;
                    for (int h = -l; h <= l; ++h) sum += fa(r, m1, h) * tmp[static_cast<std::size_t>((h + l) + n * (m2 + l))];
                    qat(s, k, m1, m2) = sum;
                }
        }

    for (int k = 1; k <= nsc && k <= 2; ++k)
        for (int s = 1; s <= nsp; ++s) {
            const auto [s1, s2] = spin_pair(k, s, nsp);
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    cplx sum = 0.0;
                    // With one component the result is the orbital rotation alone, and usp is not
                    // read.
                    if (nsc == 1) {
                        sum = qat(s, 1, m1, m2);
                    } else if (nsc == 2) {
                        // For nsp = 2 the pairs come as (1,1), (2,2), (1,2), (2,1), so each input
                        // spin block enters the sum once.
                        for (int kk = 1; kk <= 2; ++kk)
                            for (int t = 1; t <= nsp; ++t) {
                                const auto [t1, t2] = spin_pair(kk, t, nsp);
                                // Element (s1, s2) of fa(u) Q fb(u). For the output block (1, 2),
                                // the input block (2, 2) adds fa(u)(1,2) * Q(2,2) * fb(u)(2,2).
                                sum += fa(u, s1, t1) * qat(t, kk, m1, m2) * fb(u, t2, s2);
                            }
                    }
                    aout[spin_set_index(nlm, elem(m1, m2), s, k)] = sum;
                }
        }
}

// Two-moment forms: AOUT = A S B, A = fa(W1) (rows), B = fb(W2) (columns).
void rotate_two(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                int nsc, Factor fa, Factor fb) {
    if (nsc <= 0) return;
    check_nsp(nsp);
    const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1, ld = 2 * n1;
    // Both matrices are dense, 2*n1 rows by 2*n2 columns, so full storage is demanded even when
    // nsp or nsc is 1 and some spin blocks go unused.
    if (aout.size() < static_cast<std::size_t>(ld * 2 * n2) || ain.size() < static_cast<std::size_t>(ld * 2 * n2) ||
        rotl1.size() < static_cast<std::size_t>(lblock_length(l1)) || rotl2.size() < static_cast<std::size_t>(lblock_length(l2)))
        throw std::invalid_argument("local rotation: arrays too short");
    const Orbital r1{rotl1, l1}, r2{rotl2, l2};
    const Spin u1{usp1}, u2{usp2};
    // Row spins lie n1 apart and column spins ld * n2 apart. For l1 = 1, l2 = 0, idx(0, 2, 0, 2)
    // is 1 + 3 + 6*1 = 10, out of 12 elements.
    auto idx = [&](int m1, int s1, int m2, int s2) {
        return static_cast<std::size_t>((m1 + l1) + n1 * (s1 - 1) + ld * ((m2 + l2) + n2 * (s2 - 1)));
    };
    for (int k = 1; k <= nsc && k <= 2; ++k)
        for (int s = 1; s <= nsp; ++s) {
            // Plain names, not a structured binding: the lambda below takes
            // them by reference.
            const std::pair<int, int> spins = spin_pair(k, s, nsp);
            // Row and column spin of the output block. Blocks that no (k, s) reaches keep the
            // caller's values: with nsp = 2 and nsc = 1, (1, 2) and (2, 1) are not written.
            const int uo = spins.first, vo = spins.second;
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l2; m2 <= l2; ++m2) {
                    cplx sum = 0.0;
                    // Adds what input spin block (w, a) contributes to sum. The spin factor does
                    // not depend on h or e, so it is formed once, outside the orbital sums.
                    auto add_block = [&](int w, int a) {
                        const cplx spin = fa(u1, uo, w) * fb(u2, a, vo);
                        for (int h = -l1; h <= l1; ++h)
                            for (int e = -l2; e <= l2; ++e) sum += fa(r1, m1, h) * ain[idx(h, w, e, a)] * fb(r2, e, m2) * spin;
                    };
                    if (nsc == 1) {
                        // The one contributing block is weighted by the (s, s) elements of both
                        // spin matrices, so usp1 and usp2 matter here even with one component.
                        add_block(s, s);
                    } else {
                        for (int kk = 1; kk <= 2; ++kk)
                            for (int t = 1; t <= nsp; ++t) {
                                const auto [w, a] = spin_pair(kk, t, nsp);
                                add_block(w, a);
                            }
                    }
                    // Written while later elements still need ain, so unlike in rotate_one the two
                    // arrays must not overlap.
                    aout[idx(m1, uo, m2, vo)] = sum;
                }
        }
}

// For a unitary W, the pair (P, H) undoes (H, P), and (C, T) undoes (T, C).
constexpr Factor P{Op::plain}, T{Op::transpose}, C{Op::conjugate}, H{Op::adjoint};

}  // namespace

// W^T S conj(W).
void LIB_LBLKROT1(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc) {
    rotate_one(aout, ain, l, rotl, usp, nlm, nsp, nsc, T, C);
}
// W^H S W, undone by LIB_LBLKROT4 for a unitary W.
void LIB_LBLKROT2(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc) {
    rotate_one(aout, ain, l, rotl, usp, nlm, nsp, nsc, H, P);
}
// conj(W) S W^T, undoing LIB_LBLKROT1 for a unitary W.
void LIB_LBLKROT3(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc) {
    rotate_one(aout, ain, l, rotl, usp, nlm, nsp, nsc, C, T);
}
// W S W^H.
void LIB_LBLKROT4(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc) {
    rotate_one(aout, ain, l, rotl, usp, nlm, nsp, nsc, P, H);
}

// W1^H S W2. The numbering differs from the one-moment forms: this one corresponds to
// LIB_LBLKROT2.
void LIB_LLBLKROT1(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc) {
    rotate_two(aout, ain, l1, l2, rotl1, rotl2, usp1, usp2, nsp, nsc, H, P);
}
// W1 S W2^H, corresponding to LIB_LBLKROT4.
void LIB_LLBLKROT2(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc) {
    rotate_two(aout, ain, l1, l2, rotl1, rotl2, usp1, usp2, nsp, nsc, P, H);
}
// W1^T S conj(W2), corresponding to LIB_LBLKROT1.
void LIB_LLBLKROT3(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc) {
    rotate_two(aout, ain, l1, l2, rotl1, rotl2, usp1, usp2, nsp, nsc, T, C);
}

// Computes W^H v by summing over the first index of the conjugated matrices. Both vectors hold 2l
// + 1 values per spin, one spin after the other, so they need (2l + 1) * nsp elements. They must
// not overlap, because vin is still read after the first element of vout is written.
void LIB_LVECROT(std::span<cplx> vout, std::span<const cplx> vin, int l, std::span<const cplx> rotl,
                 std::span<const cplx, 4> usp, int nsp, int nsc) {
    check_nsp(nsp);
    const int n = 2 * l + 1;
    const Orbital r{rotl, l};
    const Spin u{usp};
    for (int s = 1; s <= nsp; ++s)
        for (int m = -l; m <= l; ++m) {
            cplx sum = 0.0;
            if (nsc == 2) {
                for (int t = 1; t <= nsp; ++t)
                    for (int h = -l; h <= l; ++h)
                        sum += std::conj(r(h, m) * u(t, s)) * vin[static_cast<std::size_t>((h + l) + n * (t - 1))];
            } else if (nsc == 1) {
                // One component keeps spin s and does not use usp.
                for (int h = -l; h <= l; ++h) sum += std::conj(r(h, m)) * vin[static_cast<std::size_t>((h + l) + n * (s - 1))];
            }
            vout[static_cast<std::size_t>((m + l) + n * (s - 1))] = sum;
        }
}

// Only the elements of block l are written. The two arrays must be distinct: in place, writing
// (m2, m1) would destroy a value that a later step still has to read.
void LIB_LBLKADJ(int l, std::span<const cplx> ain, std::span<cplx> aout) {
    for (int m1 = -l; m1 <= l; ++m1)
        for (int m2 = -l; m2 <= l; ++m2)
            aout[static_cast<std::size_t>(lblock_index(l, m2, m1))] = std::conj(ain[static_cast<std::size_t>(lblock_index(l, m1, m2))]);
}

}  // namespace harmonics
