// The first-variant kernel family: slice moves with rank-M updates.

#include "hirsch_fye/kernels.h"
#include "hirsch_fye/random.h"
#include "kernel_terms.h"

#include "engine/run_stop.h"
#include "engine/work_poll.h"

#include "numlib/dense_solvers.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace hirsch_fye {

using detail::at;
using detail::Pairs;
using detail::z;

namespace {

// One draw: +1 when u >= 0.5, -1 otherwise.
int field_value(Ran2& gen, std::int32_t& seed) { return gen.next(seed) >= 0.5 ? 1 : -1; }

// exp(+V) and exp(-V) (diagonals only) of one slice's field list (P + 1
// entries, entry 0 unused).
void slice_exponentials(const Pairs& p, const int* fields, double* ep, double* em) {
    // ep first collects the exponents themselves. It is turned into exponentials only after the
    // last pair, because one flavour takes a contribution from each pair it belongs to.
    for (int a = 0; a < p.M; ++a) ep[a] = 0.0;
    for (int k = 0; k < p.P; ++k) {
        const int a = p.first[z(k)], b = p.second[z(k)];
        const double v = p.lam(a, b) * fields[k + 1];
        ep[a] += v;
        ep[b] -= v;
    }
    for (int a = 0; a < p.M; ++a) {
        // em must be computed before the next line overwrites the exponent in ep[a].
        em[a] = std::exp(-ep[a]);
        ep[a] = std::exp(ep[a]);
    }
}

// Work space for replacing all fields of one slice. ratio leaves delta and R behind and update
// consumes them, so update must follow a ratio call for the same slice with G unchanged in
// between.
struct SliceMove {
    int M, N;
    std::vector<double> delta, R, Rw, K, B, T, X;
    SliceMove(int m, int n)
        : M(m), N(n), delta(z(m)), R(z(m * m)), Rw(z(m * m)), K(z(m * m)), B(z(m * m)), T(z(m) * z(n)),
          X(z(n) * z(m)) {}

    // Delta = exp(Vnew - Vold) - 1; R = 1 + (1 - G_ss) Delta; returns det R.
    double ratio(int slice, const double* ep_new, const double* em_old, std::span<const double> G) {
        const int off = slice * M;
        // em_old[a] * ep_new[a] is exp(Vnew - Vold), so a flavour whose potential does not change
        // gets delta = 0 and its column of R is a unit column.
        for (int a = 0; a < M; ++a) delta[z(a)] = em_old[a] * ep_new[a] - 1.0;
        for (int q = 0; q < M; ++q)
            for (int r = 0; r < M; ++r)
                R[z(q * M + r)] = (r == q ? 1.0 : 0.0) + ((r == q ? 1.0 : 0.0) - at(G, N, off + r, off + q)) * delta[z(q)];
        // The determinant is taken on the copy Rw, so that R stays intact for the inverse in
        // update.
        Rw = R;
        double det = 0.0;
        numlib::LIB_DET(Rw, M, M, det);
        return det;
    }

    // G := G + (G - 1)[:, slice] Delta R^-1 G[slice, :].
    void update(int slice, std::span<double> G) {
        const int off = slice * M;
        detail::checked_inverse(R, K, M, "slice ratio matrix");
        // Delta multiplies from the left and therefore scales the rows of R^-1.
        for (int q = 0; q < M; ++q)
            for (int r = 0; r < M; ++r) B[z(q * M + r)] = delta[z(r)] * K[z(q * M + r)];
        // T (M x N) and X (N x M) are both built from the old G before the final product adds to G
        // in place.
        cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, M, N, M, 1.0, B.data(), M, &G[z(off)], N, 0.0, T.data(),
                    M);
        for (int c = 0; c < M; ++c) {
            cblas_dcopy(N, &G[z(off + c) * z(N)], 1, &X[z(c) * z(N)], 1);
            X[z(c) * z(N) + z(off + c)] -= 1.0;
        }
        cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, N, N, M, 1.0, X.data(), N, T.data(), M, 1.0, G.data(), N);
    }
};

}  // namespace

void QMC_HFZUN(int L, int M, int N, int nwup, int nswp, int nsmp, std::int32_t& seed, double beta,
               std::span<const double> U, std::span<const double> G0, double& sign, std::span<double> G,
               std::span<double> D, std::span<double> Q) {
    Ran2& gen = family_generator(Family::first_variant);
    const Pairs p = detail::make_pairs(M, L, beta, U);
    const int W = p.P + 1;
    // Each slice has W = P + 1 entries. Slot 0 is drawn like the others although
    // slice_exponentials skips it, so removing it would shift the random sequence.
    std::vector<int> S(z(L * W));
    for (int l = 0; l < L; ++l)
        for (int k = 0; k < W; ++k) S[z(l * W + k)] = field_value(gen, seed);

    std::copy(G0.begin(), G0.begin() + static_cast<long>(N) * N, G.begin());
    sign = 1.0;
    SliceMove move(M, N);
    std::vector<double> ep(z(M)), em(z(M)), ones(z(M), 1.0), emstore(z(M * L));
    // G0 belongs to zero potential. The slices are switched on one at a time, with ones standing
    // for exp(-0) as the old exponential, and the sign picks up each negative determinant on the
    // way.
    for (int m = 0; m < L; ++m) {
        slice_exponentials(p, &S[z(m * W)], ep.data(), em.data());
        if (move.ratio(m, ep.data(), ones.data(), G) < 0.0) sign = -sign;
        move.update(m, G);
        // emstore keeps exp(-V) of the current fields per slice; it is the old exponential that
        // the next proposal for that slice needs.
        std::copy(em.begin(), em.end(), emstore.begin() + m * M);
    }

    std::vector<int> fresh(z(W));
    const auto sweeps = [&](int count) {
        for (int c = 0; c < count; ++c) {
            engine::poll_long_work();
            for (int l = 0; l < L; ++l) {
                // A proposal redraws the whole slice: W field draws, then one acceptance draw,
                // whether or not the move is accepted.
                for (int k = 0; k < W; ++k) fresh[z(k)] = field_value(gen, seed);
                slice_exponentials(p, fresh.data(), ep.data(), em.data());
                const double det = move.ratio(l, ep.data(), &emstore[z(l * M)], G);
                const double u = gen.next(seed);
                // Accepts with probability min(1, |det|): 0.3 passes for u up to 0.3, while 1.7
                // passes for every u up to 1. The negated test also rejects a NaN determinant.
                if (!(u <= std::fabs(det))) continue;
                move.update(l, G);
                // S, emstore, G and sign describe the same configuration and must change together
                // on acceptance.
                std::copy(fresh.begin(), fresh.end(), S.begin() + l * W);
                std::copy(em.begin(), em.end(), emstore.begin() + l * M);
                if (det < 0.0) sign = -sign;
            }
        }
    };
    engine::ProgressClock progress;
    for (int i = 1; i <= nwup; ++i) {
        sweeps(1);
        if (progress.due()) engine::write_line(" Warm-up sweep " + std::to_string(i) + " of " + std::to_string(nwup));
    }

    std::vector<double> Gsum(z(N) * z(N), 0.0);
    for (int e = 0; e < M * M; ++e) D[z(e)] = Q[z(e)] = 0.0;
    double sign_sum = 0.0;
    for (int i = 0; i < nswp; ++i) {
        sweeps(nsmp);
        if (progress.due())
            engine::write_line(" Measurement " + std::to_string(i + 1) + " of " + std::to_string(nswp));
        const double s = sign;
        sign_sum += s;
        // Each sample enters with the sign of its configuration; the division by sign_sum after
        // the loop turns the sums into signed averages.
        for (std::size_t e = 0; e < Gsum.size(); ++e) Gsum[e] += s * G[e];
        for (int y = 0; y < M; ++y)
            for (int x = 0; x < M; ++x) {
                double td = 0.0, tq = 0.0;
                for (int l = 0; l < L; ++l) {
                    const double nx = 1.0 - at(G, N, l * M + x, l * M + x);
                    const double ny = 1.0 - at(G, N, l * M + y, l * M + y);
                    // On the diagonal both tables take the density 1 - G. Off the diagonal D takes
                    // -G(y,x) within the slice and Q the product of the two densities.
                    td += x == y ? nx : -at(G, N, l * M + y, l * M + x);
                    tq += x == y ? nx : nx * ny;
                }
                D[z(y * M + x)] += s * td / L;
                Q[z(y * M + x)] += s * tq / L;
            }
    }
    detail::check_sign_sum(sign_sum, nswp);
    // Until here G was the Green matrix of the last configuration; from now on it holds the
    // average.
    for (std::size_t e = 0; e < Gsum.size(); ++e) G[e] = Gsum[e] / sign_sum;
    for (int e = 0; e < M * M; ++e) {
        D[z(e)] /= sign_sum;
        Q[z(e)] /= sign_sum;
    }
    // Returns the mean sign: 8 positive and 2 negative samples give 6 / 10 = 0.6.
    sign = sign_sum / nswp;
}

}  // namespace hirsch_fye
