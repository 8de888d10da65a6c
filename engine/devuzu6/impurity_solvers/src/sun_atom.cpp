/*
 * Turns Matsubara sums over Green functions into the n+1 weights p[0..n] of an atom with n
 * degenerate states, and derives related quantities from those weights. Xhub and SUNATM_XHUB both
 * pass through one helper, which collects the share of each transition k to k+1, cuts tiny results
 * and normalises. Yhub and SUNATM_VMAT weight their transitions with the same factor C(n-1,k)
 * (p[k] + p[k+1]), while SUNATM_RATLOG and SUNATM_RATEXP turn two arrays into step ratios and
 * back. Tables are flat: C(m,k) sits at k + (n+1)m, and a Green function has the frequency as its
 * fast index.
 */
#include "impurity_solvers/sun_atom.h"

#include "engine/run_stop.h"
#include "numlib/cfinv.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace devuzu6 {

namespace {

using cplx = std::complex<double>;

// The shares of every transition, merged, cut and normalised.  gb is ga for
// the one-matrix form.
void shares_to_probabilities(int n, int nmsb, std::span<const double> omega, std::span<const double> s,
                             std::span<const double> a, double mu0, double temp, std::span<const double> binom,
                             std::span<const double> p_in, std::span<double> p_out, std::span<const cplx> ga,
                             std::span<const cplx> gb, std::string_view failure) {
    const std::size_t N = static_cast<std::size_t>(n), M1 = static_cast<std::size_t>(nmsb + 1);
    auto choose = [&](std::size_t m, std::size_t k) { return binom[k + (N + 1) * m]; };
    std::vector<double> hole(N + 1, 0.0), particle(N + 1, 0.0), q(N + 1, 0.0);
    for (std::size_t k = 0; k < N; ++k) {
        const double ek = mu0 + a[k], pair = p_in[k] + p_in[k + 1], b = choose(N - 1, k);
        // A negative nmsb would wrap to a huge M1 in the unsigned cast, so the signed test is what
        // keeps this loop from running.
        for (std::size_t m = 0; nmsb >= 0 && m < M1; ++m) {
            // Since ek is mu0 + a[k], the level terms cancel and zm is i omega up to rounding.
            const cplx zm = cplx(0.0, omega[m]) - mu0 - a[k] + ek;
            const double rm = (pair * b / zm).real();
            const double t = s[m] * (temp / b) * ((ga[m + M1 * k].real() - rm) + (gb[m + M1 * k].real() - rm));
            // What level k+1 gains, level k loses, so hole[k] + particle[k+1] stays equal to pair
            // whatever the Green functions hold.
            particle[k + 1] += t;
            hole[k] -= t;
        }
        hole[k] += pair * (1.0 - numlib::LIB_FERMI((mu0 - ek) + a[k], temp));
        particle[k + 1] += pair * numlib::LIB_FERMI(mu0 + a[k] - ek, temp);
    }
    q[0] = hole[0];
    q[N] = particle[N];
    // An inner level is reached from both neighbours, so its two estimates are averaged; the end
    // levels 0 and N have one transition and one estimate.
    for (std::size_t k = 1; k < N; ++k) q[k] = 0.5 * (hole[k] + particle[k]);
    double sum = 0.0;
    for (std::size_t k = 0; k <= N; ++k) {
        // Negative values from an unfinished frequency sum are cut here too. A value that is not a
        // number fails the comparison, stays in q and shows up in the sum.
        if (q[k] <= 1e-10) q[k] = 0.0;
        sum += choose(N, k) * q[k];
    }
    // A sum that is not a number would hand out probabilities that are none.
    if (!(std::abs(sum) >= 1e-10)) engine::TERMINATE(failure);
    // Each p_out[k] is the weight of a single state, so the sum of C(N,k) p_out[k] is 1: for N =
    // 2, q = (0.1, 0.2, 0.1) sums to 0.6 and gives (1/6, 1/3, 1/6).
    for (std::size_t k = 0; k <= N; ++k) p_out[k] = q[k] / sum;
}

}  // namespace

void Xhub(int n, int nmsb, std::span<const double> omega, std::span<const double> s, std::span<const double> a,
          double mu0, double temp, std::span<const double> binom, std::span<const double> p_in,
          std::span<double> p_out, std::span<const cplx> ga, std::span<const cplx> gb) {
    shares_to_probabilities(n, nmsb, omega, s, a, mu0, temp, binom, p_in, p_out, ga, gb, "Wrong sum rule in <Xhub>");
}

void Yhub(int n, int nmsb, std::span<const double> s, double temp, std::span<const double> binom,
          std::span<const double> p, std::span<double> y, std::span<const cplx> ga, std::span<const cplx> gb,
          std::span<const cplx> delta) {
    // The clamp makes a negative nmsb an empty frequency sum, which leaves y at zero.
    const std::size_t N = static_cast<std::size_t>(n), M1 = static_cast<std::size_t>(std::max(nmsb + 1, 0));
    double total = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
        double d = 0.0;
        for (std::size_t m = 0; m < M1; ++m) d += s[m] * ((ga[m + M1 * k] + gb[m + M1 * k]) * delta[m]).real();
        total += -temp * d;
    }
    // The total runs over all n transitions and is common to them; just the binomial and pair
    // weight depend on k.
    for (std::size_t k = 0; k < N; ++k) y[k] = total * binom[k + (N + 1) * (N - 1)] * (p[k] + p[k + 1]);
    y[N] = 0.0;
}

void SUNATM_XHUB(int n, int nmsb, std::span<const double> omega, std::span<const double> s,
                 std::span<const double> e, double mu, double temp, std::span<const double> binom,
                 std::span<double> p, std::span<const cplx> g) {
    // Here p is both the old set and the result, so the old values are copied to keep the input
    // apart from the output.
    const std::vector<double> old(p.begin(), p.end());
    shares_to_probabilities(n, nmsb, omega, s, e, mu, temp, binom, old, p, g, g, "Wrong sumrule in <Xhub>");
}

void SUNATM_RATLOG(int n, std::span<const double> a, std::span<const double> b, std::span<double> x,
                   std::span<double> r) {
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        // The last nonzero b before a zero gets ratio 0, and so does the zero itself, which avoids
        // the division.
        r[i] = b[i] != 0.0 ? b[i + 1] / b[i] : 0.0;
        // The logarithm keeps magnitudes only; a zero at either end of a step is stored as 0,
        // which SUNATM_RATEXP reads as a factor of 1.
        x[i] = a[i] != 0.0 && a[i + 1] != 0.0 ? std::log(std::abs(a[i + 1] / a[i])) : 0.0;
    }
    x[static_cast<std::size_t>(n)] = 0.0;
    r[static_cast<std::size_t>(n)] = 0.0;
}

void SUNATM_RATEXP(int n, std::span<double> a, std::span<double> b, std::span<const double> x,
                   std::span<const double> r) {
    // Rebuilding starts from a[0] and b[0], which the caller must set. Products accumulate, so
    // once b reaches zero the rest of it stays zero.
    double av = a[0], bv = b[0];
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        bv *= r[i];
        b[i + 1] = bv;
        av *= std::exp(x[i]);
        a[i + 1] = av;
    }
}

void SUNATM_VMAT(int n, std::complex<double> z, std::span<const double> e, double mu, std::span<const double> binom,
                 std::span<const double> p, std::span<const std::complex<double>> h,
                 std::span<std::complex<double>> v) {
    if (n < 1) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<std::complex<double>> a(N * N);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) a[i + N * j] = -h[i + N * j];
    // The diagonal is overwritten after the sign change, giving z - h - (e + mu) on it and -h
    // elsewhere; the inversion then replaces the matrix in place.
    for (std::size_t j = 0; j < N; ++j) a[j + N * j] = z - h[j + N * j] - (e[j] + mu);
    std::vector<int> ipiv(N);
    int info = 0;
    numlib::LIB_CFINV(n, a, n, ipiv, info);
    if (info != 0) engine::TERMINATE("<SUNATM_VMAT>: Inversion error");
    std::vector<double> w(N);
    for (std::size_t j = 0; j < N; ++j) w[j] = binom[j + (N + 1) * (N - 1)] * (p[j] + p[j + 1]);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i) v[i + N * j] = w[i] * w[j] * (a[i + N * j] * w[j]);
}

}  // namespace devuzu6
