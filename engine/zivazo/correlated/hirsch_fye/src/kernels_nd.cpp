// The non-diagonal and the diagonal kernel families: single-field flips with
// rank-2 (non-diagonal) or two rank-1 block (diagonal) updates of G.

#include "hirsch_fye/kernels.h"
#include "hirsch_fye/random.h"
#include "kernel_terms.h"

#include "engine/run_stop.h"
#include "engine/work_poll.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace hirsch_fye {

using detail::at;
using detail::Pairs;
using detail::z;

namespace {

// Random initial fields, slices outer, pairs in pair order; S is L x P.
std::vector<double> initial_fields(Ran2& gen, std::int32_t& seed, int L, const Pairs& p) {
    std::vector<double> S(z(L * p.P));
    for (int l = 0; l < L; ++l)
        for (int k = 0; k < p.P; ++k) {
            const double r = gen.next(seed);
            // A draw below 0.5 truncates to 0 and gives +1; one from 0.5 up to 1 gives -1. The
            // draws run pair by pair within a slice, although S is stored with the slice index
            // fastest.
            S[z(k * L + l)] = (static_cast<int>(2.0 * r) % 2) == 0 ? 1.0 : -1.0;
        }
    return S;
}

// Potential V(l, a) = dtau h(a) + first flavours +lambda S, second -lambda S,
// stored at index(l, a).
template <class Index>
std::vector<double> potential(int L, int M, const Pairs& p, std::span<const double> S, std::span<const double> h,
                              double dtau, Index index) {
    // The caller's index function fixes the storage order, so the same code serves the slice-major
    // layout l * M + a and the flavour-major layout a * L + l. It must match the order of the G0
    // that is later combined with V.
    std::vector<double> V(z(L * M), 0.0);
    for (int l = 0; l < L; ++l) {
        for (int k = 0; k < p.P; ++k) {
            const int a = p.first[z(k)], b = p.second[z(k)];
            const double v = p.lam(a, b) * S[z(k * L + l)];
            V[z(index(l, a))] += v;
            V[z(index(l, b))] -= v;
        }
        for (int a = 0; a < M; ++a) V[z(index(l, a))] += dtau * h[z(a)];
    }
    return V;
}

// G := [1 + (1 - G0)(exp(V) - 1)]^-1 G0.
void green_of_fields(int N, std::span<const double> V, std::span<const double> G0, std::span<double> G) {
    std::vector<double> A(z(N) * z(N)), Ainv(z(N) * z(N));
    for (int q = 0; q < N; ++q) {
        // The diagonal factor exp(V) - 1 scales column q. With V = 0 the matrix A is the identity
        // and G comes out equal to G0.
        const double x = std::exp(V[z(q)]) - 1.0;
        for (int p = 0; p < N; ++p)
            A[z(q) * z(N) + z(p)] = (p == q ? 1.0 : 0.0) + ((p == q ? 1.0 : 0.0) - at(G0, N, p, q)) * x;
    }
    detail::checked_inverse(A, Ainv, N, "initial Green matrix");
    // G must not share storage with G0, because the product reads G0 while it writes G.
    detail::product(N, Ainv.data(), G0.data(), G.data());
}

// n(a) per slice and the tables D (density) and Q (pair occupations),
// averaged over the slices; entry(l, a, b) reads G between flavours a and b
// of slice l.
template <class Entry>
void slice_tables(int L, int M, Entry entry, std::vector<double>& D, std::vector<double>& Q) {
    // Both tables are reset on entry, so callers can reuse the same vectors for each measurement.
    D.assign(z(M * M), 0.0);
    Q.assign(z(M * M), 0.0);
    std::vector<double> n(z(M));
    for (int l = 0; l < L; ++l) {
        for (int a = 0; a < M; ++a) n[z(a)] = 1.0 - entry(l, a, a);
        for (int a = 0; a < M; ++a)
            for (int b = 0; b < M; ++b) {
                // The product of densities is formed slice by slice, within one field
                // configuration. Averaging n first and multiplying afterwards would give a
                // different result.
                Q[z(b * M + a)] += a == b ? n[z(a)] : n[z(a)] * n[z(b)];
                D[z(b * M + a)] += a == b ? n[z(a)] : -entry(l, b, a);
            }
    }
    for (double& d : D) d /= L;
    for (double& q : Q) q /= L;
}

void divide(std::span<double> out, const std::vector<double>& sum, double sign_sum) {
    // The length comes from sum, so out must hold at least that many elements.
    for (std::size_t i = 0; i < sum.size(); ++i) out[i] = sum[i] / sign_sum;
}

}  // namespace

// Averages G over all slice pairs with the same time difference d = 0..L-1 and stores flavours (a,
// b) at T[(d * M + b) * M + a]. G must be in slice-major order, with row p * M + a.
void QMC_HFNGTAU(int M, int L, std::span<const double> G, std::span<double> T) {
    const int N = L * M;
    for (std::size_t i = 0; i < z(M * M * L); ++i) T[i] = 0.0;
    for (int p = 0; p < L; ++p)
        for (int q = 0; q < L; ++q)
            for (int b = 0; b < M; ++b)
                for (int a = 0; a < M; ++a) {
                    const double g = at(G, N, p * M + a, q * M + b);
                    // A negative difference is wrapped forward by L with a change of sign, the
                    // antiperiodic rule for fermions. For L = 4, p = 1 and q = 3 land in d = 2
                    // with a minus.
                    if (p >= q)
                        T[z(((p - q) * M + b) * M + a)] += g;
                    else
                        T[z(((L - (q - p)) * M + b) * M + a)] -= g;
                }
    // Each d collects L terms, L - d of them direct and d wrapped, so a single divisor fits all.
    for (std::size_t i = 0; i < z(M * M * L); ++i) T[i] /= L;
}

// Runs warm-up sweeps, then nswp sweeps with a measurement after every interval-th one, on a G
// that couples all flavours. G serves as the working matrix throughout and receives the average at
// the end. X must hold M^4 elements even without four_index, because it is then filled with zeros.
void QMC_HFNDIAG(int L, int M, int N, int nwup, int nswp, int interval, std::int32_t& seed, double beta,
                 std::span<const double> U, std::span<const double> h, std::span<const double> G0,
                 std::span<double> G, std::span<double> D, std::span<double> Q, bool four_index,
                 std::span<double> X) {
    Ran2& gen = family_generator(Family::nondiagonal);
    const double dtau = beta / L;
    {
        char line[40];
        std::snprintf(line, sizeof line, " deltau= %12.7f", dtau);
        engine::write_line(line);
    }
    const Pairs p = detail::make_pairs(M, L, beta, U);
    std::vector<double> S = initial_fields(gen, seed, L, p);
    const auto big = [M](int l, int a) { return l * M + a; };
    green_of_fields(N, potential(L, M, p, S, h, dtau, big), G0, G);
    // The sign is counted relative to the starting configuration; a common factor in all samples
    // cancels when the sums are divided by sign_sum.
    double sign = 1.0;

    const int T = L * p.P;
    std::vector<double> xi(z(N)), xj(z(N)), yi(z(N)), yj(z(N)), u(z(N)), w(z(N));
    const auto sweep = [&] {
        engine::poll_long_work();
        // A sweep is T attempts at randomly chosen sites, so one field may be tried twice and
        // another not at all. With M = 1 there are no pairs and the loop body does not run.
        for (int t = 0; t < T; ++t) {
            const double r1 = gen.next(seed);
            // The remainder keeps the site in range should the draw be exactly 1. With P = 3, site
            // 7 means slice 2, pair 1.
            const int site = static_cast<int>(r1 * T) % T;
            const int l = site / p.P, k = site % p.P;
            const double s = S[z(k * L + l)];
            const int a = p.first[z(k)], b = p.second[z(k)];
            // Flipping s changes V by -2 lambda s for the first flavour and by the opposite for
            // the second. With lambda = 0.5 and s = 1, x = -1, da = -0.632 and db = 1.718.
            const double x = 2.0 * p.lam(a, b) * (-s);
            const double da = std::exp(x) - 1.0, db = std::exp(-x) - 1.0;
            const int i = l * M + a, j = l * M + b;
            const double gij = at(G, N, i, j), gji = at(G, N, j, i);
            const double Ra = 1.0 + (1.0 - at(G, N, i, i)) * da;
            const double Rb = 1.0 + (1.0 - at(G, N, j, j)) * db;
            // Determinant of the 2 x 2 matrix 1 + (1 - G) Delta on rows i and j; the cross term
            // appears because G links the two flavours.
            const double R = Ra * Rb - gij * gji * da * db;
            const double r2 = gen.next(seed);
            // Accepts with probability min(1, |R|). Only the magnitude decides, and the sign of R
            // is carried over into sign below.
            if (!(r2 < std::fabs(R))) continue;
            S[z(k * L + l)] = -s;
            // The four coefficients are Delta times the inverse of that 2 x 2 matrix, written out
            // in closed form.
            const double c11 = da * Rb / R, c12 = da * db * gij / R, c21 = da * db * gji / R, c22 = db * Ra / R;
            // Columns and rows are copied first because the first dger changes all of G, while the
            // second must still use the old values. Rows of the column-major matrix are read with
            // stride N.
            cblas_dcopy(N, &G[z(i) * z(N)], 1, xi.data(), 1);
            cblas_dcopy(N, &G[z(j) * z(N)], 1, xj.data(), 1);
            // The columns needed are those of G - 1, hence the 1 taken off the diagonal element.
            xi[z(i)] -= 1.0;
            xj[z(j)] -= 1.0;
            cblas_dcopy(N, &G[z(i)], N, yi.data(), 1);
            cblas_dcopy(N, &G[z(j)], N, yj.data(), 1);
            for (int q = 0; q < N; ++q) {
                u[z(q)] = c11 * yi[z(q)] + c12 * yj[z(q)];
                w[z(q)] = c21 * yi[z(q)] + c22 * yj[z(q)];
            }
            cblas_dger(CblasColMajor, N, N, 1.0, xi.data(), 1, u.data(), 1, G.data(), N);
            cblas_dger(CblasColMajor, N, N, 1.0, xj.data(), 1, w.data(), 1, G.data(), N);
            if (R < 0.0) sign = -sign;
        }
    };

    for (int i = 1; i <= nwup; ++i) {
        if (i % 10 == 0) engine::write_line(" Doing warm-up sweep number: " + std::to_string(i));
        sweep();
    }
    engine::write_line(" Warm-up sweeps are now finished.");

    std::vector<double> Gsum(z(N) * z(N), 0.0), Dsum(z(M * M), 0.0), Psum(z(M * M), 0.0), Xsum(z(M * M * M * M), 0.0);
    std::vector<double> Dm, Qm, Gt(z(M * M * L));
    double sign_sum = 0.0;
    int blocks = 0;
    // A read-only view of the working G; it sees each update because it shares the storage.
    const std::span<const double> Gc(G.data(), G.size());
    for (int m = 1; m <= nswp; ++m) {
        if (m % 10 == 0) engine::write_line(" Doing measurement sweep number: " + std::to_string(m));
        sweep();
        // With nswp = 100 and interval = 10 there are 10 measurements. If nswp is smaller than
        // interval none takes place, and check_sign_sum throws.
        if (m % interval != 0) continue;
        ++blocks;
        {
            char line[48];
            std::snprintf(line, sizeof line, " Doing measurement number= %4d", blocks);
            engine::write_line(line);
        }
        for (std::size_t e = 0; e < Gsum.size(); ++e) Gsum[e] += sign * G[e];
        slice_tables(L, M, [&](int l, int a, int b) { return at(Gc, N, l * M + a, l * M + b); }, Dm, Qm);
        for (int e = 0; e < M * M; ++e) {
            Psum[z(e)] += sign * Qm[z(e)];
            Dsum[z(e)] += sign * Dm[z(e)];
        }
        if (four_index) {
            // The four-index terms are built from this configuration's time-averaged G, so the
            // table has to be refreshed at every measurement.
            QMC_HFNGTAU(M, L, Gc, Gt);
            const auto g = [&](int a, int b, int k) { return Gt[z((k * M + b) * M + a)]; };
            for (int t = 0; t < M; ++t)
                for (int c = 0; c < M; ++c)
                    for (int uu = 0; uu < M; ++uu)
                        for (int y = 0; y < M; ++y) {
                            double ex = g(uu, c, 0) * g(t, c, 0);
                            for (int k = 1; k < L; ++k) ex += g(uu, c, k) * g(t, c, L - k);
                            const double direct = ((y == uu ? 1.0 : 0.0) - g(y, uu, 0)) * ((c == t ? 1.0 : 0.0) - g(c, t, 0));
                            Xsum[z(((t * M + c) * M + uu) * M + y)] += sign * (direct - ex / L);
                        }
        }
        sign_sum += sign;
    }
    detail::check_sign_sum(sign_sum, blocks);
    divide(G, Gsum, sign_sum);
    divide(Q, Psum, sign_sum);
    divide(D, Dsum, sign_sum);
    divide(X, Xsum, sign_sum);
}

// Reorders A in place from slice-major to flavour-major and keeps only elements diagonal in
// flavour; all others become zero. With L = 3, flavour 1 of slice 0 moves from row 1 (M = 2) to
// row 1 * 3 + 0 = 3.
void QMC_HFDBLOCKS(int M, int L, int N, std::span<double> A) {
    // Source and target positions overlap, so the old contents are read from a copy.
    const std::vector<double> W(A.begin(), A.begin() + static_cast<long>(N) * N);
    for (std::size_t e = 0; e < W.size(); ++e) A[e] = 0.0;
    for (int a = 0; a < M; ++a)
        for (int q = 0; q < L; ++q)
            for (int p = 0; p < L; ++p)
                at(A, N, a * L + p, a * L + q) = W[z(static_cast<long>(q * M + a) * N + p * M + a)];
}

// Puts a flavour-major matrix back into slice-major order. It moves all elements, but those zeroed
// by QMC_HFDBLOCKS stay zero.
void QMC_HFDUNBLOCK(int M, int L, int N, std::span<double> A) {
    const std::vector<double> W(A.begin(), A.begin() + static_cast<long>(N) * N);
    for (int b = 0; b < M; ++b)
        for (int q = 0; q < L; ++q)
            for (int a = 0; a < M; ++a)
                for (int p = 0; p < L; ++p)
                    at(A, N, p * M + a, q * M + b) = W[z(static_cast<long>(b * L + q) * N + a * L + p)];
}

void QMC_HFDIAG(int L, int M, int N, int nwup, int nswp, int interval, std::int32_t& seed, double beta,
                std::span<const double> U, std::span<const double> h, std::span<double> G0, std::span<double> G,
                std::span<double> D, std::span<double> Q, bool four_index, std::span<double> X) {
    Ran2& gen = family_generator(Family::diagonal);
    const double dtau = beta / L;
    const Pairs p = detail::make_pairs(M, L, beta, U);
    // G0 is converted in place and is still in block order when this function returns. G, by
    // contrast, is converted back at the end.
    QMC_HFDBLOCKS(M, L, N, G0);
    std::vector<double> S = initial_fields(gen, seed, L, p);
    const auto blk = [L](int l, int a) { return a * L + l; };
    // With G0 block diagonal the Green matrix is block diagonal too, which allows the factored
    // ratio and the per-block updates below.
    green_of_fields(N, potential(L, M, p, S, h, dtau, blk), G0, G);
    double sign = 1.0;

    std::vector<double> x(z(L)), y(z(L));
    // Block of flavour c: G += (G - 1)[:, i] c G[i, :], both restricted to the block.
    const auto block_update = [&](int c, int i, double factor) {
        // i is an index into the full matrix, i - off the slice within the block. Row and column
        // are copied before dger overwrites them.
        const int off = c * L;
        cblas_dcopy(L, &G[z(i) * z(N) + z(off)], 1, x.data(), 1);
        x[z(i - off)] -= 1.0;
        cblas_dcopy(L, &G[z(off) * z(N) + z(i)], N, y.data(), 1);
        cblas_dger(CblasColMajor, L, L, factor, x.data(), 1, y.data(), 1, &G[z(off) * z(N) + z(off)], N);
    };
    const auto sweep = [&] {
        engine::poll_long_work();
        // Unlike the non-diagonal sweep, this one visits each field exactly once in fixed order,
        // with one draw per attempt.
        for (int k = 0; k < p.P; ++k)
            for (int l = 0; l < L; ++l) {
                const double s = S[z(k * L + l)];
                const int a = p.first[z(k)], b = p.second[z(k)];
                const double xx = 2.0 * p.lam(a, b) * (-s);
                const double da = std::exp(xx) - 1.0, db = std::exp(-xx) - 1.0;
                const int i = a * L + l, j = b * L + l;
                const double Ra = 1.0 + (1.0 - at(G, N, i, i)) * da;
                const double Rb = 1.0 + (1.0 - at(G, N, j, j)) * db;
                // No cross term is needed, since a and b always differ and G has no elements
                // between their blocks.
                const double R = Ra * Rb;
                const double r = gen.next(seed);
                if (!(r < std::fabs(R))) continue;
                S[z(k * L + l)] = -s;
                // Rb was taken from G before this update, yet remains valid for the next one,
                // because the first call touches only the block of a.
                block_update(a, i, da / Ra);
                block_update(b, j, db / Rb);
                if (R < 0.0) sign = -sign;
            }
    };

    engine::ProgressClock progress;
    for (int i = 1; i <= nwup; ++i) {
        sweep();
        if (progress.due()) engine::write_line(" Warm-up sweep " + std::to_string(i) + " of " + std::to_string(nwup));
    }
    engine::write_line(" Warm-up sweeps finished. Beginning measurement sweeps now.");

    std::vector<double> Gsum(z(N) * z(N), 0.0), Dsum(z(M * M), 0.0), Psum(z(M * M), 0.0), Xsum(z(M * M * M * M), 0.0);
    std::vector<double> Dm, Qm, Gb(z(N) * z(N)), T(z(M * M * L));
    double sign_sum = 0.0;
    int blocks = 0;
    const std::span<const double> Gc(G.data(), G.size());
    for (int m = 1; m <= nswp; ++m) {
        sweep();
        if (progress.due())
            engine::write_line(" Measurement sweep " + std::to_string(m) + " of " + std::to_string(nswp));
        if (m % interval != 0) continue;
        ++blocks;
        // Only the flavour blocks are summed; the rest of Gsum stays zero.
        for (int c = 0; c < M; ++c)
            for (int q = c * L; q < (c + 1) * L; ++q)
                for (int pp = c * L; pp < (c + 1) * L; ++pp) Gsum[z(q) * z(N) + z(pp)] += sign * at(Gc, N, pp, q);
        slice_tables(L, M, [&](int l, int a, int b) { return at(Gc, N, a * L + l, b * L + l); }, Dm, Qm);
        for (int e = 0; e < M * M; ++e) {
            Psum[z(e)] += sign * Qm[z(e)];
            Dsum[z(e)] += sign * Dm[z(e)];
        }
        if (four_index) {
            // QMC_HFNGTAU expects slice-major order, while the following sweeps need G in block
            // order. The conversion is therefore done on a copy.
            std::copy(G.begin(), G.begin() + static_cast<long>(N) * N, Gb.begin());
            QMC_HFDUNBLOCK(M, L, N, Gb);
            QMC_HFNGTAU(M, L, Gb, T);
            const auto g = [&](int a, int d) { return T[z((d * M + a) * M + a)]; };
            const auto x4 = [&](int m1, int k1, int j1, int i1) -> double& {
                return Xsum[z(((i1 * M + j1) * M + k1) * M + m1)];
            };
            for (int a = 0; a < M; ++a) {
                // Equal flavours put the direct and the exchange term of the loop below on one
                // element. Their shares at d = 0 combine to (1 - g0)^2 - g0^2 = 1 - 2 g0.
                double sum = 0.0;
                for (int d = 1; d < L; ++d) sum += (1.0 - g(a, 0)) * (1.0 - g(a, 0)) + g(a, d) * g(a, L - d);
                x4(a, a, a, a) += sign * (sum + 1.0 - 2.0 * g(a, 0)) / L;
            }
            for (int i1 = 0; i1 < M; ++i1)
                for (int k1 = 0; k1 < M; ++k1) {
                    if (i1 == k1) continue;
                    x4(k1, k1, i1, i1) += sign * (1.0 - g(i1, 0)) * (1.0 - g(k1, 0));
                    double sum = 0.0;
                    // The sum starts at d = 1 because d = 0 would ask for the entry L, one past
                    // the end of the table.
                    for (int d = 1; d < L; ++d) sum += g(k1, d) * g(i1, L - d);
                    x4(i1, k1, k1, i1) += sign * (sum - g(k1, 0) * g(i1, 0)) / L;
                }
        }
        sign_sum += sign;
    }
    detail::check_sign_sum(sign_sum, blocks);
    divide(G, Gsum, sign_sum);
    divide(Q, Psum, sign_sum);
    divide(D, Dsum, sign_sum);
    divide(X, Xsum, sign_sum);
    // Must come after the division, which works on the block-ordered sums; callers receive G in
    // slice-major order.
    QMC_HFDUNBLOCK(M, L, N, G);
}

}  // namespace hirsch_fye
