// Balancing and unitary Hessenberg reduction of a complex general matrix.

#include "numlib/eispack_complex.h"

#include "double_pairs.h"
#include "eispack_index.h"
#include "eispack_qr.h"

#include <cmath>
#include <utility>

namespace numlib {

using detail::Matrix1;
using detail::Vector1;
using detail::both;
using detail::DoublePair;
using detail::load_pair;
using detail::load_quad;
using detail::Quad;
using detail::store_quad;
using detail::store_pair;

namespace {

// A power of two, so scaling by it changes only the exponent and adds no rounding error as long as
// nothing overflows or underflows.
constexpr double kRadix = 16.0;

// Exchanges row and column j with row and column m (rows 1..l of the
// columns, columns k..n of the rows) and records j in scale(m).
void exchange(const Matrix1& ar, const Matrix1& ai, const Vector1& scale, int n, int j, int m,
              int k, int l) {
    // Recorded before the early return, so a row that is already in place still leaves its own
    // index in scale(m).
    scale(m) = j;
    if (j == m) return;
    for (int i = 1; i <= l; ++i) {
        std::swap(ar(i, j), ar(i, m));
        std::swap(ai(i, j), ai(i, m));
    }
    for (int i = k; i <= n; ++i) {
        std::swap(ar(j, i), ar(m, i));
        std::swap(ai(j, i), ai(m, i));
    }
}

}  // namespace

void EIG_CBAL(int nm, int n, std::span<double> ar_in, std::span<double> ai_in, int& low, int& igh,
              std::span<double> scale_in) {
    const Matrix1 ar(ar_in, nm), ai(ai_in, nm);
    const Vector1 scale(scale_in);
    const double b2 = kRadix * kRadix;
    // k and l bound the active block. Rows below l and columns left of k have been isolated and
    // are not searched again.
    int k = 1;
    int l = n;

    // Rows isolating an eigenvalue are pushed down.
    bool found = true;
    while (found && l >= 1) {
        found = false;
        for (int j = l; j >= 1; --j) {
            bool isolated = true;
            // Row j is isolated when its off-diagonal elements in columns 1..l are all zero; its
            // diagonal element is then an eigenvalue.
            for (int i = 1; i <= l && isolated; ++i)
                if (i != j && (ar(j, i) != 0.0 || ai(j, i) != 0.0)) isolated = false;
            if (!isolated) continue;
            exchange(ar, ai, scale, n, j, l, k, l);
            // All rows were isolated, so the permuted matrix is triangular. There is nothing to
            // scale, and low and igh both come back as 1.
            if (l == 1) {
                low = k;
                igh = l;
                return;
            }
            --l;
            found = true;
            // Shrinking l drops a column from the test, which can isolate a row that failed
            // before, so the scan starts over from the new l.
            break;
        }
    }
    // Columns isolating an eigenvalue are pushed left.
    found = true;
    while (found) {
        found = false;
        for (int j = k; j <= l; ++j) {
            bool isolated = true;
            // Rows 1..k-1 are left out: they belong to roots already isolated, and nonzeros there
            // do not couple column j to the active block.
            for (int i = k; i <= l && isolated; ++i)
                if (i != j && (ar(i, j) != 0.0 || ai(i, j) != 0.0)) isolated = false;
            if (!isolated) continue;
            exchange(ar, ai, scale, n, j, k, k, l);
            ++k;
            found = true;
            break;
        }
    }

    // Only k..l hold scale factors; the positions outside keep the exchange indices, and a back
    // transformation has to tell the two apart by low and igh.
    for (int i = k; i <= l; ++i) scale(i) = 1.0;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = k; i <= l; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = k; j <= l; ++j) {
                // The diagonal is skipped because a similarity scaling leaves it unchanged.
                if (j == i) continue;
                c += std::abs(ar(j, i)) + std::abs(ai(j, i));
                r += std::abs(ar(i, j)) + std::abs(ai(i, j));
            }
            if (c == 0.0 || r == 0.0) continue;  // guards against underflow
            // A non-finite norm (a NaN or infinite element, or a sum that
            // overflowed) cannot be balanced: the scaling loops below would
            // never leave an infinite c, and a NaN fails the convergence test
            // on every sweep.  Such a row keeps its scale.
            if (!std::isfinite(c + r)) continue;
            double g = r / kRadix;
            double f = 1.0;
            const double s = c + r;
            // c grows by 256 when f grows by 16, because r stays fixed while really shrinking by
            // f. With c = 1 and r = 1000, g is 62.5, so one pass gives f = 16 and c = 256.
            while (c < g) {
                f *= kRadix;
                c *= b2;
            }
            if (!std::isfinite(c)) continue;  // r so large that c overflowed on its way up
            g = r * kRadix;
            while (c >= g) {
                f /= kRadix;
                c /= b2;
            }
            // (c + r) / f is the sum of the norms after scaling: in the example above 1256 / 16 =
            // 78.5 against 1001 before. Requiring a gain of more than 5 percent keeps the sweeps
            // from going on over trifles.
            if ((c + r) / f >= 0.95 * s) continue;
            g = 1.0 / f;
            scale(i) *= f;
            changed = true;
            // Row i is divided by f and column i multiplied by it, which together preserve the
            // eigenvalues. The ranges reach past the active block, to column n and up to row 1, so
            // that the coupling to the isolated parts is scaled too.
            for (int j = k; j <= n; ++j) {
                ar(i, j) *= g;
                ai(i, j) *= g;
            }
            for (int j = 1; j <= l; ++j) {
                ar(j, i) *= f;
                ai(j, i) *= f;
            }
        }
    }
    low = k;
    igh = l;
}

namespace {

// The reduction; kQuads: the reflections four rows a register where four
// remain, else two.
template <bool kQuads>
[[gnu::always_inline]] inline void corth_body(int nm, int n, int low, int igh, std::span<double> ar_in,
                                              std::span<double> ai_in, std::span<double> ortr_in,
                                              std::span<double> orti_in) {
    const Matrix1 ar(ar_in, nm), ai(ai_in, nm);
    const Vector1 ortr(ortr_in), orti(orti_in);
    // Step m clears column m-1 below row m with one reflection; the vector u is built in ortr and
    // orti, elements m..igh.
    for (int m = low + 1; m <= igh - 1; ++m) {
        double h = 0.0;
        ortr(m) = 0.0;
        orti(m) = 0.0;
        double scale = 0.0;
        for (int i = m; i <= igh; ++i) scale += std::abs(ar(i, m - 1)) + std::abs(ai(i, m - 1));
        // The column is already clear. ortr(m) and orti(m) stay zero and no reflection is applied.
        if (scale == 0.0) continue;
        for (int i = igh; i >= m; --i) {
            // Dividing by the sum of the moduli keeps the squares in h from overflowing or
            // vanishing.
            ortr(i) = ar(i, m - 1) / scale;
            orti(i) = ai(i, m - 1) / scale;
            h += ortr(i) * ortr(i) + orti(i) * orti(i);
        }
        double g = std::sqrt(h);
        const double f = EIG_PYTHAG(ortr(m), orti(m));
        if (f != 0.0) {
            // With u's first element lengthened below, h becomes half of |u|^2, the divisor the
            // reflection needs. A column (3, 4) has scale 7, g = 5/7 and f = 3/7, so h goes from
            // 25/49 to 40/49, g becomes 5/3 and u is (8/7, 4/7).
            h += f * g;
            g = g / f;
            ortr(m) = (1.0 + g) * ortr(m);
            orti(m) = (1.0 + g) * orti(m);
        } else {
            // A zero leading element has no phase to keep, so u gets the real norm g there.
            // Putting scale into the matrix makes the closing product -g * scale yield the
            // unscaled norm with a minus sign.
            ortr(m) = g;
            ar(m, m - 1) = scale;
        }
        // (I - u u^H / h) A
        for (int j = m; j <= n; ++j) {
            double fr = 0.0, fi = 0.0;
            // fr + i*fi is u^H times column j. The sum runs from igh down to m; changing that
            // order would change the rounding.
            for (int i = igh; i >= m; --i) {
                fr += ortr(i) * ar(i, j) + orti(i) * ai(i, j);
                fi += ortr(i) * ai(i, j) - orti(i) * ar(i, j);
            }
            fr /= h;
            fi /= h;
            // Two rows a pair of lanes, each lane the operations of one row.
            const DoublePair vfr = both(fr), vfi = both(fi);
            // The three loops share i, each taking up where the last stopped: with quads and rows
            // 3..9, one register takes 3..6, a pair takes 7 and 8, and the last loop takes 9.
            int i = m;
            if constexpr (kQuads) {
                const Quad qfr = {fr, fr, fr, fr}, qfi = {fi, fi, fi, fi};
                for (; i + 3 <= igh; i += 4) {
                    Quad ur, ui, xr, xi;
                    load_quad(ur, &ortr(i));
                    load_quad(ui, &orti(i));
                    load_quad(xr, &ar(i, j));
                    load_quad(xi, &ai(i, j));
                    store_quad(&ar(i, j), xr - qfr * ur + qfi * ui);
                    store_quad(&ai(i, j), xi - qfr * ui - qfi * ur);
                }
            }
            for (; i + 1 <= igh; i += 2) {
                const DoublePair ur = load_pair(&ortr(i)), ui = load_pair(&orti(i));
                const DoublePair xr = load_pair(&ar(i, j)), xi = load_pair(&ai(i, j));
                store_pair(&ar(i, j), xr - vfr * ur + vfi * ui);
                store_pair(&ai(i, j), xi - vfr * ui - vfi * ur);
            }
            for (; i <= igh; ++i) {
                ar(i, j) = ar(i, j) - fr * ortr(i) + fi * orti(i);
                ai(i, j) = ai(i, j) - fr * orti(i) - fi * ortr(i);
            }
        }
        // ... (I - u u^H / h), two rows (side by side in a column) a pair.
        int first = 1;
        if constexpr (kQuads)
            for (; first + 3 <= igh; first += 4) {
                // Each lane is one row and gathers its own product of that row with u, so the
                // columns are walked in the same order as in the one-row loop.
                const int i = first;
                Quad fr = {0.0, 0.0, 0.0, 0.0}, fi = fr;
                for (int j = igh; j >= m; --j) {
                    const double cr = ortr(j), ci = orti(j);
                    const Quad ur = {cr, cr, cr, cr}, ui = {ci, ci, ci, ci};
                    Quad xr, xi;
                    load_quad(xr, &ar(i, j));
                    load_quad(xi, &ai(i, j));
                    fr += ur * xr - ui * xi;
                    fi += ur * xi + ui * xr;
                }
                const Quad qh = {h, h, h, h};
                fr /= qh;
                fi /= qh;
                for (int j = m; j <= igh; ++j) {
                    const double cr = ortr(j), ci = orti(j);
                    const Quad ur = {cr, cr, cr, cr}, ui = {ci, ci, ci, ci};
                    Quad xr, xi;
                    load_quad(xr, &ar(i, j));
                    load_quad(xi, &ai(i, j));
                    // The row product times conj(u) is subtracted, which is why the signs of ui
                    // differ from those in the update from the left.
                    store_quad(&ar(i, j), xr - fr * ur - fi * ui);
                    store_quad(&ai(i, j), xi + fr * ui - fi * ur);
                }
            }
        for (; first + 1 <= igh; first += 2) {
            const int i = first;
            DoublePair fr = both(0.0), fi = both(0.0);
            for (int j = igh; j >= m; --j) {
                const DoublePair ur = both(ortr(j)), ui = both(orti(j));
                const DoublePair xr = load_pair(&ar(i, j)), xi = load_pair(&ai(i, j));
                fr += ur * xr - ui * xi;
                fi += ur * xi + ui * xr;
            }
            fr /= both(h);
            fi /= both(h);
            for (int j = m; j <= igh; ++j) {
                const DoublePair ur = both(ortr(j)), ui = both(orti(j));
                const DoublePair xr = load_pair(&ar(i, j)), xi = load_pair(&ai(i, j));
                store_pair(&ar(i, j), xr - fr * ur - fi * ui);
                store_pair(&ai(i, j), xi + fr * ui - fi * ur);
            }
        }
        // At most one row is left here, when igh is odd.
        for (int i = first; i <= igh; ++i) {
            double fr = 0.0, fi = 0.0;
            for (int j = igh; j >= m; --j) {
                fr += ortr(j) * ar(i, j) - orti(j) * ai(i, j);
                fi += ortr(j) * ai(i, j) + orti(j) * ar(i, j);
            }
            fr /= h;
            fi /= h;
            for (int j = m; j <= igh; ++j) {
                ar(i, j) = ar(i, j) - fr * ortr(j) - fi * orti(j);
                ai(i, j) = ai(i, j) + fr * orti(j) - fi * ortr(j);
            }
        }
        // Brings the first element of u back to the scale of the matrix. The other elements still
        // stand unscaled in column m-1 below row m, since neither product touches that column;
        // they are not zeroed.
        ortr(m) *= scale;
        orti(m) *= scale;
        // Sets the new sub-diagonal element directly: for the column (3, 4), -(5/3) * 3 = -5.
        ar(m, m - 1) = -g * ar(m, m - 1);
        ai(m, m - 1) = -g * ai(m, m - 1);
    }
}

// The body is forced inline so that it is compiled here with AVX enabled; it may be called only on
// a processor that has it.
__attribute__((target("avx"))) void corth_avx(int nm, int n, int low, int igh, std::span<double> ar,
                                              std::span<double> ai, std::span<double> ortr, std::span<double> orti) {
    corth_body<true>(nm, n, low, igh, ar, ai, ortr, orti);
}

void corth_plain(int nm, int n, int low, int igh, std::span<double> ar, std::span<double> ai,
                 std::span<double> ortr, std::span<double> orti) {
    corth_body<false>(nm, n, low, igh, ar, ai, ortr, orti);
}

}  // namespace

namespace detail {

// wide must be false where AVX is absent. Taking it as an argument lets a caller run either build
// on the same machine.
void corth(int nm, int n, int low, int igh, std::span<double> ar, std::span<double> ai, std::span<double> ortr,
           std::span<double> orti, bool wide) {
    if (wide)
        corth_avx(nm, n, low, igh, ar, ai, ortr, orti);
    else
        corth_plain(nm, n, low, igh, ar, ai, ortr, orti);
}

}  // namespace detail

void EIG_CORTH(int nm, int n, int low, int igh, std::span<double> ar, std::span<double> ai,
               std::span<double> ortr, std::span<double> orti) {
    detail::corth(nm, n, low, igh, ar, ai, ortr, orti, kernels::has_avx());
}

}  // namespace numlib
