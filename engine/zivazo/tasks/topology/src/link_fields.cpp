/*
 * Turns the overlap matrix of the current link into a complex number of modulus 1 and stores it in
 * the task's link arrays. The three TOP_ routines share one path: window_matrix cuts the window's
 * states out of the overlaps, LIB_CDET reduces that copy to its determinant, and link_value keeps
 * only the phase. The overlaps must already belong to the link being stored, since nothing here
 * computes them. A window that does not fit the selected bands, or a vanishing determinant, ends
 * the run.
 */
#include "topology/link_fields.h"

#include "engine/run_stop.h"

#include <cmath>

namespace topology {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The other spin of spin s: 2 and 1 swap, one spin stays itself.
int other_spin(int s, int nspin) { return s == nspin ? 1 : nspin; }

bool window_by_numbers(const TopologyTask& t) { return t.set.numlow != 0 && t.set.numtop != 0; }

// State numbers start at 1 with spin running fastest, and both limits are inclusive; without a
// window by numbers no state is outside.
bool outside_numbers(const TopologyTask& t, int state) {
    return window_by_numbers(t) && (state < t.set.numlow || state > t.set.numtop);
}

// Near -1 the sign of a tiny imaginary part would decide between a phase of +pi and -pi. Replacing
// it by +0 gives +pi every time, which matters to the circulations summed from std::arg.
double snapped(double x) {
    if (std::abs(x) <= 1e-7) x = 0.0;
    if (std::abs(x - 1.0) <= 1e-7) x = 1.0;
    if (std::abs(x + 1.0) <= 1e-7) x = -1.0;
    return x;
}

}  // namespace

// Gaussian elimination with column pivoting, in place, so the caller's matrix is destroyed. Each
// swap flips the sign, and a row with nothing left to pivot on means determinant 0; order 0 gives
// 1. For rows (0, 2) and (3, 4) the columns swap, p goes to -1 and then -2, and the last factor 3
// gives -6.
cplx LIB_CDET(std::span<cplx> a, int lda, int n) {
    auto A = [&](int i, int j) -> cplx& { return a[at(i - 1) + at(lda) * at(j - 1)]; };
    cplx p(1.0, 0.0);
    for (int i = 1; i <= n - 1; ++i) {
        int o = i;
        double best = std::abs(A(i, i));
        for (int c = i + 1; c <= n; ++c)
            if (std::abs(A(i, c)) > best) {
                best = std::abs(A(i, c));
                o = c;
            }
        if (best == 0.0) return {};
        if (o != i) {
            // Rows above i are finished and not read again, so the swap starts at row i.
            for (int r = i; r <= n; ++r) std::swap(A(r, i), A(r, o));
            p = -p;
        }
        p *= A(i, i);
        for (int r = i + 1; r <= n; ++r) {
            const cplx f = -A(r, i) / A(i, i);
            for (int c = i + 1; c <= n; ++c) A(r, c) += f * A(i, c);
        }
    }
    return n >= 1 ? p * A(n, n) : p;
}

std::vector<cplx> window_matrix(const TopologyTask& t, int k1, int k2, bool time_reversal, int& order) {
    const int nspin = t.nspin;
    order = window_by_numbers(t) ? t.set.numtop - t.set.numlow + 1 : t.ntwin * nspin;
    std::vector<cplx> w(at(std::max(order, 0)) * at(std::max(order, 0)));
    int row = 0;
    for (int s = 1; s <= nspin; ++s)
        for (int j = t.itbot; j <= t.ittop; ++j) {
            const int r = nspin * (j - 1) + s;
            // A negative k stands for the time-reversed point, whose states sit in the partner
            // spin's slot. With two spins, band 2 spin 1 is state 3 and its overlaps are taken
            // from state 4, so a window by numbers must not split such a pair.
            const int ru = time_reversal && k2 < 0 ? nspin * (j - 1) + other_spin(s, nspin) : r;
            if (outside_numbers(t, r)) continue;
            if (outside_numbers(t, ru)) engine::TERMINATE("<TOP_FLDTOP> :: Wrong lower/upper threshold");
            ++row;
            int col = 0;
            for (int sp = 1; sp <= nspin; ++sp)
                for (int jp = t.itbot; jp <= t.ittop; ++jp) {
                    const int c = nspin * (jp - 1) + sp;
                    const int cu = time_reversal && k1 < 0 ? nspin * (jp - 1) + other_spin(sp, nspin) : c;
                    if (outside_numbers(t, c)) continue;
                    ++col;
                    // The bounds test protects w until the counts are checked; a mismatch ends the
                    // run after the row or after the loops.
                    if (row <= order && col <= order) w[at(row - 1) + at(order) * at(col - 1)] = t.ovl(ru, cu);
                }
            if (col != order) engine::TERMINATE("<TOP_FLDTOP> :: Wrong lower/upper threshold");
        }
    // A window that selects fewer states than its order (numlow..numtop
    // reaching beyond the selected bands) would leave rows empty.
    if (row != order) engine::TERMINATE("<TOP_FLDTOP> :: Wrong lower/upper threshold");
    return w;
}

cplx link_value(cplx det, const TopologyTask& t, const char* routine) {
    // Where long double has a wider exponent range than double, a tiny determinant such as 1e-200
    // can be squared without vanishing.
    const long double m = std::sqrt(static_cast<long double>(det.real()) * det.real() +
                                    static_cast<long double>(det.imag()) * det.imag());
    if (m == 0.0L)
        engine::stop_in(routine,
                        {"Error in Link Field, determinant = 0",
                         "The link bands at k-point " + std::to_string(t.link_k1) + " have no overlap with those at k-point " +
                             std::to_string(t.link_k2) + (t.link_where.empty() ? std::string(".") : " (" + t.link_where + ")."),
                         "Choose a band window that is separated from the other bands, or a finer mesh."},
                        "Error in Link Field, determinant = 0");
    const cplx u(static_cast<double>(det.real() / m), static_cast<double>(det.imag() / m));
    return {snapped(u.real()), snapped(u.imag())};
}

void TOP_FLDTOP(TopologyTask& t, int k1, int k2, int dir, int b, int c, int surf) {
    int order = 0;
    std::vector<cplx> w = window_matrix(t, k1, k2, true, order);
    const cplx u = link_value(LIB_CDET(w, order, order), t, "TOP_FLDTOP");
    if (dir == 1) t.L1(b, c, surf) = u;
    else if (dir == 2) t.L2(b, c, surf) = u;
}

void TOP_FLDLNK(TopologyTask& t, int i1, int i2, int i3, int q) {
    int order = 0;
    // With time reversal off the two k arguments have no effect.
    std::vector<cplx> w = window_matrix(t, 1, 1, false, order);
    t.L3(i1, i2, i3, q) = link_value(LIB_CDET(w, order, order), t, "TOP_FLDLNK");
}

void TOP_SETTOP(TopologyTask& t, const EquivalentPoints& eq, int k, int g, int dir) {
    int order = 0;
    std::vector<cplx> w = window_matrix(t, 1, 1, false, order);
    const cplx u = link_value(LIB_CDET(w, order, order), t, "TOP_SETTOP");
    const std::array<int, 3> step{dir == 1 ? 1 : 0, dir == 2 ? 1 : 0, dir == 3 ? 1 : 0};
    for (int i3 = 0; i3 <= eq.n[2]; ++i3)
        for (int i2 = 0; i2 <= eq.n[1]; ++i2)
            for (int i1 = 0; i1 <= eq.n[0]; ++i1) {
                // The mesh includes both end planes, so a link starting on the far plane of its
                // own direction would leave it: with n = 4, i1 = 4 has no link for dir 1.
                if (i1 + step[0] > eq.n[0] || i2 + step[1] > eq.n[1] || i3 + step[2] > eq.n[2]) continue;
                if (eq.kmeshidx(i1, i2, i3) != k) continue;
                bool zero = false;
                for (int r = 1; r <= eq.nkqgrp && !zero; ++r) zero = eq.kqgtab(r, g) == 0;
                if (!zero) continue;
                const int p = eq.kqgtab(1, g);
                int found = 0;
                for (int r = 1; r <= eq.ngrpop && found == 0; ++r)
                    if (eq.grptab(r, p) == eq.kqgtab(g, g)) found = r;
                if (found == 0) engine::TERMINATE("<TOP_SETTOP> :: Group element search fails!");
                // The point carries the link of its irreducible point as the
                // Weyl link routine stores it.
                t.L3(i1, i2, i3, dir) = u;
            }
}

}  // namespace topology
