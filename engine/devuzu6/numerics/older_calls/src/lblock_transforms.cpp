/*
 * Carries the block of one l between two frames by a direct sum over orbital and spin indices.
 * Both entry points call one routine, transform, whose direction flag selects which factors are
 * conjugated and transposed. It checks the sizes first, then computes each target slot from the
 * source slots, taking out the factor a source is stored with and putting in the target's. Nothing
 * is kept between calls.
 */
#include "older_calls/lblock_transforms.h"

#include "engine/run_stop.h"

#include <string>

namespace devuzu6 {

namespace {

constexpr double SQRT2 = 1.4142135623730951;

// Where an element of M with row spin p1 and column spin p2 is stored, and its scale.
struct Slot {
    int p1, p2;     // spin pair, 1-based
    double factor;  // the block is stored times this
};

// For nsp = 2, slot (1, 2) gives the pair (2, 1) with +sqrt 2. For nsp = 1, slot (1, 2) gives the
// pair (1, 1) unscaled.
Slot slot_of(int s, int c, int nsp) {
    if (c == 1) return {s, s, 1.0};
    if (nsp == 2) return s == 1 ? Slot{2, 1, SQRT2} : Slot{1, 2, -SQRT2};
    return {nsp + 1 - s, s, 1.0};
}

// Elements of the l-blocked matrix before the block of l.
long block_start(int l) { return static_cast<long>(l) * (2L * l - 1) * (2L * l + 1) / 3; }

// Expects nblk > 0, which transform ensures, as a negative value would wrap in the cast. For l = 2
// the block starts at 10 and ends at 10 + 25 = 35, so ldim and T need at least 35 elements.
void check_sizes(const char* name, std::size_t out, std::size_t in, std::size_t t, int l, int ldim, int nsp,
                 int nblk) {
    const long n = 2L * l + 1;
    const long end = block_start(l) + n * n;
    const auto set = static_cast<std::size_t>(ldim) * 2 * static_cast<std::size_t>(nblk);
    if (l < 0 || nsp > 2 || nblk > 2 || end > ldim || out < set || in < set || t < static_cast<std::size_t>(end))
        engine::TERMINATE("<" + std::string(name) + "> block of l=" + std::to_string(l) + " with LDIM=" +
                          std::to_string(ldim) + ", NSP=" + std::to_string(nsp) + ", NBLK=" + std::to_string(nblk) +
                          " does not fit the arrays");
}

// `forward`: LIB_LBLKTRA, else LIB_LBLKTRB.
void transform(const char* name, bool forward, std::span<cplx> out, std::span<const cplx> in, int l,
               std::span<const cplx> t, std::span<const cplx, 4> x, int ldim, int nsp, int nblk) {
    if (nsp <= 0 || nblk <= 0) return;
    check_sizes(name, out.size(), in.size(), t.size(), l, ldim, nsp, nblk);
    const int n = 2 * l + 1;
    const long start = block_start(l);
    auto T = [&](int i, int j) { return t[static_cast<std::size_t>(start + i + static_cast<long>(n) * j)]; };
    auto X = [&](int p, int q) { return x[static_cast<std::size_t>((p - 1) + 2 * (q - 1))]; };
    auto at = [&](int s, int c, int i, int j) {
        // Slots lie 2 apart in c even when nsp = 1, so column 2 starts at 2 ldim.
        return static_cast<std::size_t>(start + i + static_cast<long>(n) * j +
                                        static_cast<long>(ldim) * ((s - 1) + 2L * (c - 1)));
    };
    for (int c = 1; c <= nblk; ++c) {
        for (int s = 1; s <= nsp; ++s) {
            const Slot to = slot_of(s, c, nsp);
            for (int k = 0; k < n; ++k) {
                for (int j = 0; j < n; ++j) {
                    cplx sum = 0.0;
                    for (int c2 = 1; c2 <= nblk; ++c2) {
                        for (int s2 = 1; s2 <= nsp; ++s2) {
                            // Without the off-diagonal slots each spin maps onto itself, and its
                            // spin weight is |X(s, s)|^2.
                            if (nblk == 1 && s2 != s) continue;
                            const Slot from = slot_of(s2, c2, nsp);
                            const cplx spin = forward ? X(to.p1, from.p1) * std::conj(X(to.p2, from.p2))
                                                      : std::conj(X(from.p1, to.p1)) * X(from.p2, to.p2);
                            for (int d = 0; d < n; ++d) {
                                for (int g = 0; g < n; ++g) {
                                    const cplx m = in[at(s2, c2, g, d)];
                                    const cplx term = forward ? m * std::conj(T(k, g)) * to.factor * T(j, d)
                                                              : m * T(g, k) * to.factor * std::conj(T(d, j));
                                    // Dividing by from.factor recovers the bare element; to.factor
                                    // is already in the term.
                                    sum += term / from.factor * spin;
                                }
                            }
                        }
                    }
                    // Overwrites rather than adds. `in` is still read for later elements, so
                    // sharing storage would mix new values into the sums.
                    out[at(s, c, k, j)] = sum;
                }
            }
        }
    }
}

}  // namespace

void LIB_LBLKTRA(std::span<cplx> out, std::span<const cplx> in, int l, std::span<const cplx> t,
                 std::span<const cplx, 4> x, int ldim, int nsp, int nblk) {
    transform("LIB_LBLKTRA", true, out, in, l, t, x, ldim, nsp, nblk);
}

// Undoes LIB_LBLKTRA for unitary T and X when nsp = nblk = 2; with nblk = 1 an X with off-diagonal
// elements loses weight both ways.
void LIB_LBLKTRB(std::span<cplx> out, std::span<const cplx> in, int l, std::span<const cplx> t,
                 std::span<const cplx, 4> x, int ldim, int nsp, int nblk) {
    transform("LIB_LBLKTRB", false, out, in, l, t, x, ldim, nsp, nblk);
}

}  // namespace devuzu6
