/*
 * Takes a bare Green function on nw Matsubara frequencies through a Hirsch-Fye Monte Carlo run on
 * L time slices and returns the interacting function, the self-energy and its two leading tail
 * coefficients. Both public entries forward to one shared routine, which inverts G0, goes to
 * imaginary time, calls a kernel, returns to frequency and applies the Dyson equation. The entries
 * differ in whether the level reaches the kernel separately or stays inside G0. G0 is modified on
 * the way, so a caller that needs the input again must keep a copy. The random seeds outlive a
 * call.
 */
#include "qmc_fits/solver_bodies.h"

#include "engine/run_stop.h"
#include "hirsch_fye/kernels.h"
#include "hirsch_fye/random.h"
#include "hirsch_fye/transforms.h"
#include "models/class_averages.h"
#include "numlib/cfinv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qmc_fits {
namespace {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// Selects the kernel family, its seed, the treatment of the level and the prefix of stop messages.
enum class Body { moq, zun };


// Callers rely on this not returning: after the zero tests they go straight on to divide by the
// tested value.
[[noreturn]] void stop(Body b, std::string_view run, const std::string& what) {
    engine::TERMINATE(std::string(b == Body::moq ? "<QMC_MOQSOLV>:: " : "<QMC_ZUNSOLV>:: ") + std::string(run) + ": " +
                      what);
}

// In-place inverse of one n x n frequency slice; a singular slice stops the run.
void invert(std::vector<cplx>& m, int n, Body b, std::string_view run, int k) {
    std::vector<int> ipiv(z(n));
    int info = 0;
    numlib::LIB_CFINV(n, m, n, ipiv, info);
    if (info != 0) stop(b, run, "singular matrix at Matsubara frequency " + std::to_string(k + 1));
}

void solve(Body body, int L, int n, int nw, int nwup, int nswp, int nsmp, std::span<const int> classes,
           std::span<const double> U, double beta, std::span<const cplx> eloc, double mu, std::span<const double> u,
           std::span<cplx> G0, std::span<cplx> Sigma, std::span<cplx> Gw, std::span<double> D, std::span<double> m0,
           std::span<double> m1, bool diagonal, std::string_view run) {
    const int N = L * n;
    // Frequency or time runs fastest, then row a, then column b: with nw = 10 and n = 2, F(3,1,0)
    // is 13 and F(3,0,1) is 23. The n x n slices use b * n + a instead, so data is copied between
    // the two layouts.
    const auto F = [nw, n](int k, int a, int b) { return z(k + static_cast<long>(nw) * (a + n * b)); };
    const auto Tt = [L, n](int t, int a, int b) { return z(t + static_cast<long>(L) * (a + n * b)); };
    std::vector<double> w(z(nw)), h(z(n), 0.0);
    // Fermionic frequencies in ascending order, symmetric about zero for even nw: nw = 4 gives -3,
    // -1, 1, 3 times pi / beta.
    for (int k = 0; k < nw; ++k) w[z(k)] = (2.0 * (k + 1) - 1.0 - nw) * std::numbers::pi / beta;
    // The zun entry passes empty eloc and u, so they may be read only under this test; h stays
    // zero there.
    if (body == Body::moq)
        for (int a = 0; a < n; ++a) h[z(a)] = -(eloc[z(a * n + a)].real() - mu) - 0.5 * u[z(a)];
    if (!diagonal) engine::write_line(" input not diagonal, program to be tested");
    // Equivalent states are averaged before the inversion, so X and the kernel input start from
    // the same symmetrised function.
    models::VUR_DEGAVR(G0, classes, n, nw, 1);

    // W = G0^-1 - diag(h): the inverse bare function without the level (the
    // kernel gets the level through h); X = G0^-1 is the caller's, for the
    // Dyson equation and the moments, so both bodies give the same Sigma.
    std::vector<cplx> X(z(nw) * z(n) * z(n), 0.0), slice(z(n * n));
    for (int k = 0; k < nw; ++k) {
        if (diagonal) {
            for (int a = 0; a < n; ++a) {
                if (G0[F(k, a, a)] == 0.0) stop(body, run, "zero bare Green function at Matsubara frequency " + std::to_string(k + 1));
                X[F(k, a, a)] = 1.0 / G0[F(k, a, a)];
            }
        } else {
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) slice[z(b * n + a)] = G0[F(k, a, b)];
            invert(slice, n, body, run, k);
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) X[F(k, a, b)] = slice[z(b * n + a)];
        }
        // With the caller's G0^-1 = i nu + mu - E - u/2 - Delta, taking off h cancels mu, the
        // diagonal of E and u/2. G0 is then overwritten with the inverse of what remains, which is
        // why later steps use X and not G0.
        if (body == Body::moq) {
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) slice[z(b * n + a)] = X[F(k, a, b)] - (a == b ? h[z(a)] : 0.0);
            invert(slice, n, body, run, k);
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) G0[F(k, a, b)] = slice[z(b * n + a)];
        }
    }

    // Imaginary time.  The transform gives G(tau) = -<T c(tau) c+>; the
    // kernels work with g = <T c(tau) c+>, so B0 takes -G.
    std::vector<cplx> table(z(L) * z(n) * z(n), 0.0), col(z(nw)), tcol(z(L));
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            if (diagonal && a != b) continue;
            for (int k = 0; k < nw; ++k) col[z(k)] = G0[F(k, a, b)];
            hirsch_fye::QMC_TAUFOUR(L, nw, beta, col, tcol, a == b ? 1 : 0);
            for (int t = 0; t < L; ++t) table[Tt(t, a, b)] = tcol[z(t)];
        }
    std::vector<double> B0(z(N) * z(N)), B(z(N) * z(N)), Q(z(n * n)), X4(z(n * n * n * n));
    // Column lp * n + b is the earlier operator's slice and state, row l * n + a the other's. For
    // l < lp the time difference is negative, and antiperiodicity over beta flips the sign: with L
    // = 4, l = 1, lp = 3 the entry is +table at slice 2.
    for (int lp = 0; lp < L; ++lp)
        for (int b = 0; b < n; ++b)
            for (int l = 0; l < L; ++l)
                for (int a = 0; a < n; ++a)
                    B0[z(static_cast<long>(lp * n + b) * N + l * n + a)] =
                        l >= lp ? -table[Tt(l - lp, a, b)].real() : table[Tt(L + l - lp, a, b)].real();

    // One seed per body, set once per process and not per call, so neither body's runs depend on
    // the other's seed.
    static std::int32_t moq_seed = hirsch_fye::kFirstSeed;
    static std::int32_t zun_seed = hirsch_fye::kFirstSeed;
    try {
        if (body == Body::zun) {
            double sign = 0.0;
            hirsch_fye::QMC_HFZUN(L, n, N, nwup, nswp, nsmp, zun_seed, beta, U, B0, sign, B, D, Q);
        } else if (diagonal) {
            engine::write_line(" Using diagonal QMC subroutine");
            hirsch_fye::QMC_HFDIAG(L, n, N, nwup, nswp, nsmp, moq_seed, beta, U, h, B0, B, D, Q, false, X4);
        } else {
            engine::write_line(" Using non-diagonal QMC subroutine");
            hirsch_fye::QMC_HFNDIAG(L, n, N, nwup, nswp, nsmp, moq_seed, beta, U, h, B0, B, D, Q, false, X4);
        }
    } catch (const hirsch_fye::KernelFailure& e) {
        stop(body, run, e.what());
    }

    std::vector<double> occ(z(n));
    double total = 0.0;
    for (int a = 0; a < n; ++a) {
        // Taken before class averaging, so the log shows the occupation of each orbital as
        // measured.
        occ[z(a)] = D[z(a * n + a)];
        total += occ[z(a)];
        std::ostringstream line;
        line << " orbital " << a + 1 << " : " << occ[z(a)];
        engine::write_line(line.str());
    }
    {
        std::ostringstream line;
        line << " total occupation  : " << total;
        engine::write_line(line.str());
    }

    std::fill(table.begin(), table.end(), cplx(0.0));
    // Averages over time translations. Each separation collects L entries: for L = 4 and
    // separation 1 these are (1,0), (2,1), (3,2) and the wrapped (0,3) with its sign reversed,
    // hence the division by L. The table now has the sign of g, opposite to its earlier use.
    for (int lp = 0; lp < L; ++lp)
        for (int b = 0; b < n; ++b)
            for (int l = 0; l < L; ++l)
                for (int a = 0; a < n; ++a) {
                    const double g = B[z(static_cast<long>(lp * n + b) * N + l * n + a)];
                    if (l >= lp)
                        table[Tt(l - lp, a, b)] += g;
                    else
                        table[Tt(L + l - lp, a, b)] -= g;
                }
    for (cplx& v : table) v /= static_cast<double>(L);
    models::QMC_DEGAVR(occ, classes, n);
    models::QMC_DEGAVR2(Q, classes, n);
    models::QMC_DEGAVR2(D, classes, n);
    models::VUR_DEGAVR(table, classes, n, L, 1);

    std::fill(Gw.begin(), Gw.begin() + static_cast<long>(nw) * n * n, cplx(0.0));
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            if (diagonal && a != b) continue;
            for (int t = 0; t < L; ++t) tcol[z(t)] = table[Tt(t, a, b)];
            // Off-diagonal elements keep both coefficients at zero; only diagonal ones get them
            // from the Hartree step.
            double c1 = 0.0, c2 = 0.0;
            if (a == b) {
                for (int k = 0; k < nw; ++k) col[z(k)] = X[F(k, a, a)];
                hirsch_fye::QMC_HARTREE(n, nw, col, U, occ, Q, w, c1, c2, a + 1);
                m0[z(a)] = c1;
                m1[z(a)] = c2;
            }
            hirsch_fye::QMC_MOMFOUR(L, nw, beta, tcol, col, a == b ? 1 : 0, c1, c2);
            for (int k = 0; k < nw; ++k) Gw[F(k, a, b)] = col[z(k)];
        }
    models::QMC_DEGAVR(m0, classes, n);
    models::QMC_DEGAVR(m1, classes, n);
    models::VUR_DEGAVR(Gw, classes, n, nw, 1);

    std::fill(Sigma.begin(), Sigma.begin() + static_cast<long>(nw) * n * n, cplx(0.0));
    for (int k = 0; k < nw; ++k) {
        if (diagonal) {
            for (int a = 0; a < n; ++a) {
                if (Gw[F(k, a, a)] == 0.0) stop(body, run, "zero Green function at Matsubara frequency " + std::to_string(k + 1));
                // Uses the inverse that still contains the level and u/2, so Sigma is measured
                // from u/2, and the caller adds that half back.
                Sigma[F(k, a, a)] = X[F(k, a, a)] - 1.0 / Gw[F(k, a, a)];
            }
            continue;
        }
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) slice[z(b * n + a)] = Gw[F(k, a, b)];
        invert(slice, n, body, run, k);
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) Sigma[F(k, a, b)] = X[F(k, a, b)] - slice[z(b * n + a)];
    }

    // Tail of Sigma as m0 + m1 / (i nu), from class-averaged occupations and pair averages. With
    // two states, U = 4 between them and the other's occupation 0.75, m0 is 4 * 0.25 = 1, the
    // Hartree shift 3 less the half 2; if Q there is also 0.75, m1 is 16 * (0.75 - 0.5625) = 3.
    for (int a = 0; a < n; ++a) {
        double s0 = 0.0, s1 = 0.0;
        for (int b = 0; b < n; ++b) {
            s0 += U[z(b * n + a)] * (occ[z(b)] - 0.5);
            for (int c = 0; c < n; ++c)
                s1 += U[z(b * n + a)] * U[z(c * n + a)] * (Q[z(c * n + b)] - occ[z(b)] * occ[z(c)]);
        }
        m0[z(a)] = s0;
        m1[z(a)] = s1;
    }
}

}  // namespace

// eloc is an n x n matrix of which the real diagonal is read, and u holds one value per state. G0
// must already include the level, mu and u/2, since they are subtracted again inside.
void QMC_MOQSOLV(int L, int n, int nw, int nwup, int nswp, int nsmp, std::span<const int> classes,
                 std::span<const double> U, double beta, std::span<const cplx> eloc, double mu,
                 std::span<const double> u, std::span<cplx> G0, std::span<cplx> Sigma, std::span<cplx> Gw,
                 std::span<double> D, std::span<double> m0, std::span<double> m1, bool diagonal,
                 std::string_view run) {
    solve(Body::moq, L, n, nw, nwup, nswp, nsmp, classes, U, beta, eloc, mu, u, G0, Sigma, Gw, D, m0, m1, diagonal,
          run);
}

// No level arguments: G0 carries the level into the kernel, and on return it is changed only by
// class averaging.
void QMC_ZUNSOLV(int L, int n, int nw, int nwup, int nswp, int nsmp, std::span<const int> classes,
                 std::span<const double> U, double beta, std::span<cplx> G0, std::span<cplx> Sigma,
                 std::span<cplx> Gw, std::span<double> D, std::span<double> m0, std::span<double> m1, bool diagonal,
                 std::string_view run) {
    solve(Body::zun, L, n, nw, nwup, nswp, nsmp, classes, U, beta, {}, 0.0, {}, G0, Sigma, Gw, D, m0, m1, diagonal,
          run);
}

}  // namespace qmc_fits
