/*
 * Tabulates the moments T(n, m), the integral of x^n (A + B x)^-m from x0 to x1, for n = 0..N and
 * m = 0..M, stored with n running fastest. TET_MOMTAB picks analytic formulas or Simpson
 * quadrature, fills a work table and copies it out, zeroed on failure. The analytic route splits
 * on the sizes of A and B/A. TET_MOMTABTEST prints both routes side by side for pairs read from a
 * stream.
 */
#include "anatetra/moment_table.h"

#include "anatetra/term_select.h"
#include "kernels/list_directed.h"
#include "numlib/helpers.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace anatetra {

namespace {
using cplx = std::complex<double>;

// Integral of x^n; n may be negative but not -1, where the divisor is zero. The caller takes the
// log form there.
double power_moment(double x0, double x1, int n) {
    return (std::pow(x1, n + 1) - std::pow(x0, n + 1)) / double(n + 1);
}
}  // namespace

// Failure is set here but not cleared, so the caller must zero it first. An early return can leave
// the table partly filled.
void TET_MOMTABCF(double x0, double x1, cplx A, cplx B, std::span<cplx> tab, int N, int M, int flag, double tol2,
                  double eps, int& method, int& failure) {
    const std::size_t ld = std::size_t(N + 1);
    auto T = [&](int n, int m) -> cplx& { return tab[std::size_t(n) + ld * std::size_t(m)]; };
    if (std::abs(A) <= eps) {
        method = 0;
        if (std::abs(B) <= eps) {
            failure = 1;
            return;
        }
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                // With A negligible the integrand is B^-m x^(n-m). For n = 2, m = 3 the power is
                // -1, giving B^-3 log(x1/x0); a negative power cannot start or end at x = 0.
                const int k = n - m;
                if (k < 0 && (x0 == 0.0 || x1 == 0.0)) {
                    failure = 1;
                    return;
                }
                const cplx f = std::pow(B, -m);
                T(n, m) = k == -1 ? f * std::log(x1 / x0) : f * power_moment(x0, x1, k);
            }
        return;
    }
    method = 1;
    for (int n = 0; n <= N; ++n) T(n, 0) = power_moment(x0, x1, n);
    if (M < 1) return;
    std::vector<cplx> R1(ld), R2(ld);
    TET_TERMSEL(R1, R2, A, B, 0.0, 0.0, x0, x1, flag, tol2, eps, 'R', N, 'T', method, failure);
    if (failure != 0) return;
    for (int n = 0; n <= N; ++n) T(n, 1) = R1[std::size_t(n)];
    if (M < 2) return;
    const cplx rho = B / A;
    // The closed form below scales by (A/B)^(n+1), so a small ratio would make huge factors
    // cancel: 0.01 at n = 5 gives 1e12. The series avoids that but needs |rho x| < 1, so at 0.7
    // the endpoints must stay below about 1.43 in magnitude.
    if (std::abs(rho) <= 0.7) {
        method = 2;
        // Makes |rho|^K about 1e-14; |rho| = 0.5 gives 46.5, rounded to 47.
        const int K = rho == 0.0 ? 1 : std::max(1, int(std::lround(-32.23619130191664 / std::log(std::abs(rho)))));
        for (int m = 2; m <= M; ++m) {
            double mf = 1.0;  // (m - 1)!
            for (int i = 2; i < m; ++i) mf *= i;
            const cplx Am = std::pow(A, -m) / mf;
            for (int n = 0; n <= N; ++n) {
                cplx s = 0.0, r0 = 1.0, r1 = 1.0;  // (-rho x0)^k, (-rho x1)^k
                double x0n = std::pow(x0, n + 1), x1n = std::pow(x1, n + 1);
                // K counts rho^k only; the coefficients grow as k^(m-1), so
                // for m > 2 the sum goes on until a term is negligible
                // against it (K alone leaves 1e-10 at m = 6, |rho| = 0.45).
                for (int k = 0; k <= 100000; ++k) {
                    // Divided by (m - 1)!, this is the binomial series coefficient: m = 3, k = 2
                    // gives 3 * 4 / 2 = 6.
                    double c = 1.0;  // (k + 1)(k + 2)...(k + m - 1)
                    for (int i = 1; i < m; ++i) c *= double(k + i);
                    const cplx term = c * (x1n * r1 - x0n * r0) / double(n + 1 + k);
                    s += term;
                    // The minimum K matters because terms can vanish early: with x0 = -x1, those
                    // with n + 1 + k even are zero.
                    if (k >= K && std::norm(term) <= 1e-34 * std::norm(s)) break;  // |term| <= 1e-17 |s|
                    r0 *= -rho * x0;
                    r1 *= -rho * x1;
                }
                T(n, m) = Am * s;
            }
        }
        return;
    }
    // x = (A/B)(1/w - 1) with w = A/(A + B x): the moments become sums of
    // powers of w, and log w where the power is -1.
    const cplx w0 = A / (A + B * x0), w1 = A / (A + B * x1);
    // One log of the quotient stays on the right branch for complex A and B; a difference of two
    // logs could be off by 2 pi i.
    const cplx L = std::log((A + B * x1) / (A + B * x0));
    std::vector<double> binom(ld * ld);
    numlib::LIB_BINOMTAB(binom, N);
    for (int m = 2; m <= M; ++m)
        for (int n = 0; n <= N; ++n) {
            cplx s = 0.0;
            for (int j = 0; j <= n; ++j) {
                // Power of w left after expanding (1 - w)^n. For n = 3, m = 2 it is j - 3, so j =
                // 2 takes the log.
                const int p = m - n - 2 + j;
                const cplx I = p == -1 ? -L : (std::pow(w1, p + 1) - std::pow(w0, p + 1)) / double(p + 1);
                s += binom[std::size_t(j) + ld * std::size_t(n)] * (j % 2 == 0 ? 1.0 : -1.0) * I;
            }
            T(n, m) = -std::pow(A, n + 1 - m) * std::pow(B, -n - 1) * s;
        }
}

void TET_MOMTAB(std::span<cplx> tabA, std::span<cplx> tabB, cplx A, cplx B, double x0, double x1, int flag,
                double tol2, double eps, char kind, int N, int M, char mode, int& method, int& failure) {
    method = 0;
    failure = 0;
    if (std::abs(A - 1.0) <= eps) A = 1.0;
    const std::size_t size = std::size_t(N + 1) * std::size_t(M + 1);
    std::vector<cplx> work(size), second(size);
    if (kind == 'R' && mode == 'T') {
        TET_MOMTABCF(x0, x1, A, B, work, N, M, flag, tol2, eps, method, failure);
    } else if (kind == 'R' && mode == 'N') {
        // An odd point count gives Simpson's rule an even number of intervals, here 1000.
        constexpr int kPoints = 1001;
        const double h = (x1 - x0) / double(kPoints - 1);
        std::vector<cplx> f(kPoints);
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                for (int k = 0; k < kPoints; ++k) {
                    const double x = x0 + k * h;
                    f[std::size_t(k)] = std::pow(x, n) * std::pow(A + B * x, -m);
                }
                work[std::size_t(n) + std::size_t(N + 1) * std::size_t(m)] = radial::csimpson_total(h, f);
            }
    }
    // Discards a partly filled table, so callers see zeros and not a mix.
    if (failure != 0) {
        std::fill(work.begin(), work.end(), cplx(0.0));
        std::fill(second.begin(), second.end(), cplx(0.0));
    }
    std::copy(work.begin(), work.end(), tabA.begin());
    // tabA must hold the full size; a shorter tabB is left untouched.
    if (tabB.size() >= size) std::copy(second.begin(), second.end(), tabB.begin());
}

void TET_MOMTABTEST(std::istream& in, std::ostream& out) {
    constexpr int N = 37, M = 12;
    const std::size_t size = std::size_t(N + 1) * std::size_t(M + 1);
    std::vector<cplx> t(size), t2(size), s(size), s2(size);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kernels::ListDirectedReader reader(text);
    for (;;) {
        cplx A, B;
        // Reading ends at the first value that fails to parse or is absent, so an A without its B
        // is dropped.
        if (reader.next_complex(A) != kernels::ListStatus::ok) return;
        if (reader.next_complex(B) != kernels::ListStatus::ok) return;
        int method = 0, ft = 0, fs = 0;
        TET_MOMTAB(t, t2, A, B, 0.0, 1.0, 0, 1e-8, 1e-14, 'R', N, M, 'T', method, ft);
        TET_MOMTAB(s, s2, A, B, 0.0, 1.0, 0, 1e-8, 1e-14, 'R', N, M, 'N', method, fs);
        // A failed case still prints its block, with zeros. A = 0 does this here, since x0 = 0
        // rules out n < m.
        if (ft != 0) out << " T Result Failed!\n";
        if (fs != 0) out << " S Result Failed!\n";
        std::string block;
        for (int n = 0; n <= N; ++n)
            for (int m = 0; m <= M; ++m) {
                const std::size_t k = std::size_t(n) + std::size_t(N + 1) * std::size_t(m);
                block += " Integral     R\n X-Moment    =";
                block += kernels::list_directed_int(n);
                block += kernels::list_directed_int(m);
                block += "\n Integral Type  =";
                kernels::append_list_directed_complex(block, t[k]);
                block += "\n Integral Simp  =";
                kernels::append_list_directed_complex(block, s[k]);
                block += '\n';
            }
        out << block;
    }
}

}  // namespace anatetra
