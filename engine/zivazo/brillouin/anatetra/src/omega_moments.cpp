#include "anatetra/omega_moments.h"

#include "anatetra/log_cut.h"
#include "anatetra/moment_table.h"
#include "anatetra/powers.h"
#include "anatetra/term_select.h"
#include "kernels/list_directed.h"
#include "numkernels/simplex.h"
#include "numlib/helpers.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace anatetra {

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kLogTarget = -32.23619130191664;  // ln(1e-14)

// bin(i, k) = binomial(k, i) for 0 <= i <= k <= S.
// Powers of one base, z^k = p(k).
struct Powers {
    std::vector<cplx> p;
    Powers(cplx z, int n) : p(powers(z, n)) {}
    cplx operator()(int k) const { return p[std::size_t(k)]; }
};

struct Binomials {
    int S;
    std::vector<double> b;
    explicit Binomials(int size) : S(size), b(std::size_t((size + 1) * (size + 1))) { numlib::LIB_BINOMTAB(b, size); }
    double operator()(int i, int k) const { return b[std::size_t(i + (S + 1) * k)]; }
};

struct Context {
    int N, M, flag;
    double tol2, eps;
    int& kase;
    int& error;
    std::span<cplx> A, B;
    cplx& a(int n, int m) { return A[std::size_t(n + (N + 1) * m)]; }
    cplx& b(int n, int m) { return B[std::size_t(n + (N + 1) * m)]; }
};

// The moment over T of x^n y^m f(x) for the f whose moments on [0, 1] are
// L(k): int_0^(1-x) y^m dy = (1 - x)^(m+1)/(m + 1), expanded.
cplx base_term(const Binomials& bin, const std::vector<cplx>& L, int n, int m) {
    cplx s = 0.0;
    for (int i = 0; i <= m + 1; ++i)
        s += ((m + 1 - i) % 2 == 0 ? 1.0 : -1.0) * bin(i, m + 1) / double(m + 1) * L[std::size_t(n + m + 1 - i)];
    return s;
}

// Simpson's rule in x over the term selector's moments in y on [0, 1 - x]
// of 1/(a + z3 y) (sub 'R') or log(a + z3 y) (sub 'Q'), a = z1 + z2 x.
void quadrature(Context& c, cplx z1, cplx z2, cplx z3, char sub, double tol) {
    constexpr int kPoints = 1001;
    constexpr double h = 0.001;
    const int N = c.N, M = c.M;
    std::vector<cplx> G(std::size_t(kPoints * (N + 1) * (M + 1))), G2(c.flag == 1 ? G.size() : 0);
    std::vector<cplx> C1(std::size_t(M + 1)), C2(C1.size());
    auto at = [&](int i, int n, int m) { return std::size_t(i + kPoints * (n + (N + 1) * m)); };
    for (int i = 0; i < kPoints; ++i) {
        const double x = i * h;
        int k = 0;
        TET_TERMSEL(C1, C2, z1 + x * z2, z3, 0.0, 0.0, 0.0, 1.0 - x, c.flag, c.tol2, tol, sub, M, 'T', k, c.error);
        if (c.error != 0) return;
        for (int m = 0; m <= M; ++m) {
            double xn = 1.0;
            for (int n = 0; n <= N; ++n) {
                G[at(i, n, m)] = xn * C1[std::size_t(m)];
                if (c.flag == 1) G2[at(i, n, m)] = xn * C2[std::size_t(m)];
                xn *= x;
            }
        }
    }
    for (int m = 0; m <= M; ++m)
        for (int n = 0; n <= N; ++n) {
            c.a(n, m) = radial::csimpson_total(h, std::span<const cplx>(G).subspan(at(0, n, m), kPoints));
            if (c.flag == 1)
                c.b(n, m) = radial::csimpson_total(h, std::span<const cplx>(G2).subspan(at(0, n, m), kPoints));
        }
}

void closed_form(Context& c, cplx z1, cplx z2, cplx z3) {
    const int N = c.N, M = c.M;
    const bool tiny = std::abs(z1) <= c.eps;
    const double r2 = tiny ? 0.2 : std::abs(z2 / z1), r3 = tiny ? 0.2 : std::abs(z3 / z1);

    // z1 = 0: with x = r (1 - t), y = r t the integrand separates,
    //   Omega(n, m) = 1/(n + m + 1) int_0^1 (1 - t)^n t^m / (z2 + (z3 - z2) t) dt,
    // one set of edge moments (the reduction took log(z2 x) through its cut
    // checks and came out wrong).
    if (tiny && std::max(std::abs(z2), std::abs(z3)) > c.eps) {
        const int L = N + M;
        std::vector<cplx> R1(std::size_t(L + 1)), R2(R1.size());
        int k = 0;
        TET_TERMSEL(R1, R2, z2, z3 - z2, 0.0, 0.0, 0.0, 1.0, c.flag, c.tol2, c.eps, 'R', L, 'T', k, c.error);
        if (c.error != 0) return;
        const Binomials bin(N);
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                cplx s1 = 0.0, s2 = 0.0;
                for (int j = 0; j <= n; ++j) {
                    const double w = (j % 2 == 0 ? 1.0 : -1.0) * bin(j, n) / double(n + m + 1);
                    s1 += w * R1[std::size_t(m + j)];
                    s2 += w * R2[std::size_t(m + j)];
                }
                c.a(n, m) = s1;
                if (c.flag == 1) c.b(n, m) = s2;
            }
        return;
    }

    // The reduction of case 1 below expands y^m in powers of (z1 + z2 x)/z3
    // and loses about (2 (|z1| + |z2|)/|z3|)^m of the working precision to
    // cancellation: at the orders 14..15 the log-over-linear series asks for,
    // slopes 0.2 of z1 cost everything.  The double power series has no such
    // loss (each term is bounded by max(r2, r3)^k times the moment), so it
    // is taken wherever it converges fast enough and the reduction would lose
    // more than 1e-13.
    const double rho = std::max(r2, r3);
    const double loss = (std::max(N, M) + 1) * std::log(2.0 * (1.0 + 1.0 / std::max(rho, 1e-300)) + 2.0);
    if (rho <= 0.1 || (!tiny && rho <= 0.7 && loss > std::log(1e4))) {
        const int K = std::max(1, int(std::lround(kLogTarget / std::log(std::max(rho, 1e-14)))));
        // p! q!/(p + q + 2)! = 1/((p + q + 2)(p + q + 1) binomial(p + q, p)).
        const Binomials bin(N + M + 2 * K + 1);
        auto Tm = [&](int p, int q) { return 1.0 / ((p + q + 2.0) * (p + q + 1.0) * bin(p, p + q)); };
        const cplx s2 = z2 / z1, s3 = z3 / z1;
        std::vector<cplx> p2(std::size_t(K + 1), 1.0), p3(p2);
        for (int k = 1; k <= K; ++k) {
            p2[std::size_t(k)] = p2[std::size_t(k - 1)] * s2;
            p3[std::size_t(k)] = p3[std::size_t(k - 1)] * s3;
        }
        // The coefficients of the expansion and the moments, each formed
        // once for all (n, m) of the table.
        std::vector<cplx> coef(std::size_t((K + 1) * (K + 2) / 2));
        for (int k = 0; k <= K; ++k)
            for (int j = 0; j <= k; ++j)
                coef[std::size_t(k * (k + 1) / 2 + j)] = bin(j, k) * p2[std::size_t(j)] * p3[std::size_t(k - j)];
        const int P = N + K + 1, Q = M + K + 1;
        std::vector<double> mom(std::size_t(P * Q));
        for (int q = 0; q < Q; ++q)
            for (int p = 0; p < P; ++p) mom[std::size_t(p + P * q)] = Tm(p, q);
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                cplx sum = 0.0;
                for (int k = 0; k <= K; ++k) {
                    cplx inner = 0.0;
                    for (int j = 0; j <= k; ++j)
                        inner += coef[std::size_t(k * (k + 1) / 2 + j)] * mom[std::size_t(n + j + P * (m + k - j))];
                    sum += (k % 2 == 0 ? 1.0 : -1.0) * inner;
                }
                c.a(n, m) = sum / z1;
            }
        return;
    }

    // 1/(a + z3 y) = sum_k (-z3 y)^k / a^(k+1) with a = z1 + z2 x, when z3
    // is small against a on the whole edge; where a comes near 0 the series
    // does not converge and the reduction below, which holds for any z3,
    // takes over.
    const double ratio3 = std::abs(z3) / std::abs(z1 + z2 * std::clamp(-(z1 / z2).real(), 0.0, 1.0));
    if (r3 <= 0.1 && ratio3 <= 0.1) {
        const double ratio = ratio3;
        const int K = std::min(12, std::max(1, int(std::lround(kLogTarget / std::log(std::max(ratio, 1e-14))))));
        const Binomials bin(K + M + 1);
        const int P = N + M + K + 1, Q = K + 1;
        std::vector<cplx> F(std::size_t((P + 1) * (Q + 1))), F2(F.size());
        TET_MOMTAB(F, F2, z1, z2, 0.0, 1.0, c.flag, c.tol2, c.eps, 'R', P, Q, 'T', c.kase, c.error);
        if (c.error != 0) return;
        const Powers pz1(z1, Q), pz3(z3, K);
        auto f = [&](int p, int q) { return F[std::size_t(p + (P + 1) * q)] * pz1(q); };
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                cplx sum = 0.0;
                for (int k = 0; k <= K; ++k) {
                    const int e = m + k + 1;
                    cplx inner = 0.0;
                    for (int i = 0; i <= e; ++i)
                        inner += ((e - i) % 2 == 0 ? 1.0 : -1.0) * bin(i, e) * f(n + e - i, k + 1);
                    sum += (k % 2 == 0 ? 1.0 : -1.0) * pz3(k) / pz1(k + 1) / double(e) * inner;
                }
                c.a(n, m) = sum;
            }
        return;
    }

    const Binomials bin(M + 1);
    const int L = N + M + 1;
    std::vector<cplx> R1(std::size_t(L + 1)), R2(R1.size());
    if (std::abs(z3) <= c.tol2) {
        c.kase = 3;
        int k = 0;
        TET_TERMSEL(R1, R2, z1, z2, 0.0, 0.0, 0.0, 1.0, c.flag, c.tol2, c.eps, 'R', L, 'T', k, c.error);
        if (c.error != 0) return;
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                c.a(n, m) = base_term(bin, R1, n, m);
                if (c.flag == 1) c.b(n, m) = base_term(bin, R2, n, m);
            }
        return;
    }

    // The reduction divides by the slope of the variable it integrates first;
    // the larger slope keeps (|z1| + |z2|)/|z3| smallest.  The table is
    // symmetric under exchanging (x, n, z2) and (y, m, z3).
    if (std::abs(z2) > std::abs(z3)) {
        const std::size_t size = std::size_t((N + 1) * (M + 1));
        std::vector<cplx> At(size), Bt(size);
        Context t{M, N, c.flag, c.tol2, c.eps, c.kase, c.error, At, Bt};
        closed_form(t, z1, z3, z2);
        if (c.error != 0) return;
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                c.a(n, m) = t.a(m, n);
                if (c.flag == 1) c.b(n, m) = t.b(m, n);
            }
        return;
    }

    // The inner integral over y is log(b/a)/z3 plus a polynomial.
    c.kase = 1;
    std::vector<cplx> Lb(R1.size()), Lb2(R1.size()), La(R1.size()), La2(R1.size()), W3(R1.size());
    const cplx b0 = z1 + z3, b1 = z2 - z3;
    int k = 0;
    TET_TERMSEL(Lb, Lb2, b0, b1, 0.0, 0.0, 0.0, 1.0, c.flag, c.tol2, c.eps, 'Q', L, 'T', k, c.error);
    if (c.error != 0) return;
    TET_TERMSEL(La, La2, z1, z2, 0.0, 0.0, 0.0, 1.0, c.flag, c.tol2, c.eps, 'Q', L, 'T', k, c.error);
    if (c.error != 0) return;
    struct Cut {
        cplx P0, P1, Q0, Q1;
        std::string_view kind;  // its length known where it is written
        double sign;
    };
    for (const Cut& cut : {Cut{b0, b1, z1, z2, "WLOG", 1.0}, Cut{b0, b1, 0.0, 0.0, "PLOG", -1.0},
                           Cut{z1, z2, 0.0, 0.0, "PLOG", 1.0}}) {
        CutCrossing out;
        TET_LOGCUT(cut.P0, cut.P1, cut.Q0, cut.Q1, 0.0, 1.0, c.tol2, c.eps, cut.kind, out);
        c.error = out.diag;
        if (c.error != 0) return;
        for (int j = 0; j < out.count; ++j) {
            if (out.direction[std::size_t(j)] == 0) continue;
            const double s = out.b[std::size_t(j)], e = out.r[std::size_t(j)];
            for (int kk = 0; kk <= L; ++kk)
                W3[std::size_t(kk)] += cut.sign * cplx(0.0, 2.0 * kPi * out.direction[std::size_t(j)]) *
                                        ((std::pow(e, kk + 1) - std::pow(s, kk + 1)) / double(kk + 1));
        }
    }
    const cplx u = z1 / z3, v = z2 / z3;
    const Powers pu(u, M + 1), pv(v, M + 1), pmu(-u, M + 1);
    auto diff = [&](int kk) { return Lb[std::size_t(kk)] - La[std::size_t(kk)] - W3[std::size_t(kk)]; };
    auto diff2 = [&](int kk) { return Lb2[std::size_t(kk)] - La2[std::size_t(kk)]; };
    const double sgn[2] = {1.0, -1.0};
    if (std::abs(v) > c.tol2) {
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                for (int j = 0; j <= m; ++j) {
                    const cplx cm = sgn[m % 2] * bin(j, m) * pu(j) * pv(m - j) / z3;
                    c.a(n, m) += cm * diff(n + m - j);
                    if (c.flag == 1) c.b(n, m) += cm * diff2(n + m - j);
                }
                for (int j = 0; j <= m - 1; ++j)
                    for (int i = 0; i <= j; ++i)
                        for (int l = 0; l <= m - j; ++l) {
                            const cplx t = sgn[j % 2] / (double(m - j) * z3) * bin(i, j) * pu(i) * pv(j - i) * sgn[(m - j - l) % 2] * bin(l, m - j) /
                                           double(n + m - i - l + 1);
                            c.a(n, m) += t;
                            if (c.flag == 1) c.b(n, m) += t;
                        }
            }
        return;
    }
    c.kase = 2;
    for (int m = 0; m <= M; ++m)
        for (int n = 0; n <= N; ++n) {
            const cplx cm = pmu(m) / z3;
            c.a(n, m) += cm * diff(n);
            if (c.flag == 1) c.b(n, m) += cm * diff2(n);
            for (int j = 0; j <= m - 1; ++j)
                for (int l = 0; l <= m - j; ++l)
                    c.a(n, m) += sgn[j % 2] * pu(j) / (double(m - j) * z3) * sgn[(m - j - l) % 2] *
                                 bin(l, m - j) / double(n + m - j - l + 1);
        }
}

}  // namespace

void TET_OMEGARES(cplx z1, cplx z2, cplx z3, std::span<cplx> A, std::span<cplx> B, int N, int M, int flag,
                  double tol2, double eps, char method, int& kase, int& error) {
    kase = 0;
    error = 0;
    if (N < 0 || M < 0) return;
    const std::size_t size = std::size_t((N + 1) * (M + 1));
    std::fill(A.begin(), A.begin() + std::ptrdiff_t(size), cplx(0.0));
    if (B.size() >= size) std::fill(B.begin(), B.begin() + std::ptrdiff_t(size), cplx(0.0));
    std::vector<cplx> Bw(B.size() >= size ? 0 : size);
    Context c{N, M, flag, tol2, eps, kase, error, A, B.size() >= size ? B : std::span<cplx>(Bw)};
    double w = 1.0;
    if (eps < std::abs(z1)) {
        w = 1.0 / std::abs(z1);
        z1 *= w;
        z2 *= w;
        z3 *= w;
    }
    if (std::abs(z1 - 1.0) <= eps) z1 = 1.0;
    if (method == 'W')
        closed_form(c, z1, z2, z3);
    else if (method == 'N')
        quadrature(c, z1, z2, z3, 'R', eps);
    if (error != 0) {
        std::fill(A.begin(), A.begin() + std::ptrdiff_t(size), cplx(0.0));
        if (B.size() >= size) std::fill(B.begin(), B.begin() + std::ptrdiff_t(size), cplx(0.0));
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        A[i] *= w;
        if (i < B.size()) B[i] *= w;
    }
}

namespace {

void log_closed_form(Context& c, cplx z1, cplx z2, cplx z3) {
    constexpr double tz = 1e-14;
    const int N = c.N, M = c.M;
    const bool tiny = std::abs(z1) <= tz;
    const double r2 = tiny ? 0.2 : std::abs(z2 / z1), r3 = tiny ? 0.2 : std::abs(z3 / z1);
    const double sgn[2] = {1.0, -1.0};

    if (r2 <= 0.1 && r3 <= 0.1) {
        // log(z1 + z2 x + z3 y) = log z1 - sum_k (-(z2 x + z3 y)/z1)^k / k.
        const int K = std::max(1, int(std::lround(kLogTarget / std::log(std::max({r2, r3, 1e-14})))));
        const Binomials bin(N + M + 2 * K + 1);
        auto Tm = [&](int p, int q) { return 1.0 / ((p + q + 2.0) * (p + q + 1.0) * bin(p, p + q)); };
        const cplx s2 = z2 / z1, s3 = z3 / z1, L1 = std::log(z1);
        const Powers ps2(s2, K), ps3(s3, K);
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                cplx sum = 0.0;
                for (int k = 1; k <= K; ++k) {
                    cplx inner = 0.0;
                    for (int j = 0; j <= k; ++j)
                        inner += bin(j, k) * ps2(j) * ps3(k - j) * Tm(n + j, m + k - j);
                    sum += sgn[k % 2] / double(k) * inner;
                }
                c.a(n, m) = L1 * Tm(n, m) - sum;
            }
        return;
    }

    const int L = N + M + 1;
    std::vector<cplx> La(std::size_t(L + 1)), La2(La.size()), Lb(La.size()), Lb2(La.size());
    int k0 = 0;
    auto log_moments = [&](cplx a0, cplx a1, std::vector<cplx>& R, std::vector<cplx>& R2) {
        TET_TERMSEL(R, R2, a0, a1, 0.0, 0.0, 0.0, 1.0, c.flag, c.tol2, tz, 'Q', L, 'T', k0, c.error);
        return c.error == 0;
    };
    const Binomials bin(M + 1);
    auto set_base = [&](const std::vector<cplx>& R, const std::vector<cplx>& R2) {
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                c.a(n, m) = base_term(bin, R, n, m);
                if (c.flag == 1) c.b(n, m) = base_term(bin, R2, n, m);
            }
    };

    // The base term log a(x), then the series of log(1 + z3 y/a), when z3 is
    // small against a on the whole edge; otherwise the reduction below.
    const double ratio3 = std::abs(z3) / std::abs(z1 + z2 * std::clamp(-(z1 / z2).real(), 0.0, 1.0));
    if (r3 <= 0.1 && ratio3 <= 0.1) {
        if (!log_moments(z1, z2, La, La2)) return;
        set_base(La, La2);
        const double ratio = ratio3;
        const int K = std::min(12, std::max(1, int(std::lround(kLogTarget / std::log(std::max(ratio, 1e-14))))));
        const Binomials binK(K + M + 2);
        const int P = N + M + K + 2, Q = K + 1;
        std::vector<cplx> F(std::size_t((P + 1) * (Q + 1))), F2(F.size());
        TET_MOMTAB(F, F2, z1, z2, 0.0, 1.0, c.flag, c.tol2, tz, 'R', P, Q, 'T', c.kase, c.error);
        if (c.error != 0) return;
        const Powers pz3(z3, K);
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n)
                for (int k = 1; k <= K; ++k) {
                    const int e = m + k + 1;
                    cplx s = 0.0, s2 = 0.0;
                    for (int i = 0; i <= e; ++i) {
                        const double w = sgn[(e - i) % 2] * binK(i, e);
                        s += w * F[std::size_t(n + e - i + (P + 1) * k)];
                        s2 += w * F2[std::size_t(n + e - i + (P + 1) * k)];
                    }
                    const cplx f = sgn[k % 2] * pz3(k) / (double(k) * double(e));
                    c.a(n, m) -= f * s;
                    if (c.flag == 1) c.b(n, m) -= f * s2;
                }
        return;
    }

    if (std::abs(z3) <= c.tol2) {
        c.kase = 3;
        if (!log_moments(z1, z2, La, La2)) return;
        set_base(La, La2);
        return;
    }

    // By parts in y: (1 - x)^(m+1)/(m + 1) log b(x) minus z3/(m + 1) times a
    // resolvent moment of order m + 1, reduced as for the first family.
    c.kase = 1;
    if (!log_moments(z1 + z3, z2 - z3, Lb, Lb2)) return;
    if (!log_moments(z1, z2, La, La2)) return;
    set_base(Lb, Lb2);
    const Binomials bin1(M + 2);
    const cplx u = z1 / z3, v = z2 / z3;
    const Powers pu(u, M + 1), pv(v, M + 1), pmu(-u, M + 1);
    if (std::abs(v) > c.tol2) {
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n <= N; ++n) {
                for (int j = 0; j <= m + 1; ++j) {
                    const int kk = n + m + 1 - j;
                    const cplx f = sgn[(m + 1) % 2] * bin1(j, m + 1) / double(m + 1) * pu(j) * pv(m + 1 - j);
                    c.a(n, m) -= f * (Lb[std::size_t(kk)] - La[std::size_t(kk)]);
                    if (c.flag == 1) c.b(n, m) -= f * (Lb2[std::size_t(kk)] - La2[std::size_t(kk)]);
                }
                for (int g = 0; g <= m; ++g)
                    for (int l = 0; l <= m - g; ++l)
                        for (int d = 0; d <= g + 1; ++d) {
                            const cplx t = -1.0 / double(m + 1) * sgn[(m - g) % 2] / double(g + 1) * bin1(l, m - g) *
                                           pu(l) * pv(m - g - l) * sgn[(g + 1 - d) % 2] *
                                           bin1(d, g + 1) / double(n + m - l - d + 2);
                            c.a(n, m) += t;
                            if (c.flag == 1) c.b(n, m) += t;
                        }
            }
        return;
    }
    c.kase = 2;
    for (int m = 0; m <= M; ++m)
        for (int n = 0; n <= N; ++n) {
            const cplx f = sgn[(m + 1) % 2] / double(m + 1) * pu(m + 1);
            c.a(n, m) -= f * (Lb[std::size_t(n)] - La[std::size_t(n)]);
            if (c.flag == 1) c.b(n, m) -= f * (Lb2[std::size_t(n)] - La2[std::size_t(n)]);
            for (int t = 0; t <= m; ++t)
                for (int d = 0; d <= t + 1; ++d)
                    c.a(n, m) += -1.0 / double(m + 1) * pmu(m - t) / double(t + 1) * sgn[(t + 1 - d) % 2] *
                                 bin1(d, t + 1) / double(n + t - d + 2);
        }
}

}  // namespace

void TET_OMEGALOG(cplx z1, cplx z2, cplx z3, std::span<cplx> A, std::span<cplx> B, int N, int M, int flag,
                  double tol2, char method, int& kase, int& error) {
    kase = 0;
    error = 0;
    if (N < 0 || M < 0) return;
    const std::size_t size = std::size_t((N + 1) * (M + 1));
    std::fill(A.begin(), A.begin() + std::ptrdiff_t(size), cplx(0.0));
    if (B.size() >= size) std::fill(B.begin(), B.begin() + std::ptrdiff_t(size), cplx(0.0));
    std::vector<cplx> Bw(B.size() >= size ? 0 : size);
    Context c{N, M, flag, tol2, 1e-14, kase, error, A, B.size() >= size ? B : std::span<cplx>(Bw)};
    if (std::abs(z1 - 1.0) <= 1e-14) z1 = 1.0;
    // The logarithm has no cut inside T only if Im keeps one sign there.
    const double y1 = z1.imag();
    const std::array<double, 4> corners{y1, y1 + z2.imag() + z3.imag(), y1 + z3.imag(), y1 + z2.imag()};
    const bool below = std::all_of(corners.begin(), corners.end(), [](double y) { return y <= 0.0; });
    const bool above = std::all_of(corners.begin(), corners.end(), [](double y) { return y >= 0.0; });
    if (!below && !above) {
        error = 101;
        return;
    }
    if (method == 'W')
        log_closed_form(c, z1, z2, z3);
    else if (method == 'N')
        quadrature(c, z1, z2, z3, 'Q', 1e-14);
}

namespace {

// The grid walk shared by the two moment diagnostics: three values
// r e^(i phi), the moduli 0.5 + 0.625 k (k = 0..3) of the first and
// s0 + k ds of the others, the phases 2 pi j/n - pi (j = 0..n, exactly pi at j = n) with
// n = n1 for the first and 6 for the others.  Each triple is moved off
// degeneracies by ANA_SIMPLEX (code '6', 1e-10), ratios z2/z1, z3/z1 and
// imaginary parts of at most 1e-8 become zero, and a triple whose linear
// function vanishes on an edge of the triangle (-z1/z2 or -z1/z3 real in
// [0, 1]) is skipped.  For each other point: its six indices, two values
// read (and not used; the walk stops where the input ends), both methods,
// and every moment when one differs by more than 1e-3; at the end the cases
// 0..3 met.
using Moments = std::function<void(cplx, cplx, cplx, char, std::vector<cplx>&, int&, int&)>;

void moment_sweep(std::istream& in, std::ostream& out, double s0, double ds, int n1, const Moments& moments) {
    constexpr double kPi = 3.141592653589793;
    constexpr int N = 14, M = 14;
    const std::size_t size = std::size_t(N + 1) * std::size_t(M + 1);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kernels::ListDirectedReader reader(text);
    auto phase = [](int j, int n) { return j == n ? kPi : 2.0 * kPi * double(j) / double(n) - kPi; };
    std::array<bool, 4> met{};
    std::vector<cplx> W(size), Nq(size);
    const std::array<int, 6> counts{4, n1 + 1, 4, 7, 4, 7};
    std::array<int, 6> idx{};
    for (bool more = true; more;) {
        std::array<cplx, 6> v{std::polar(0.5 + 0.625 * idx[0], phase(idx[1], n1)),
                              std::polar(s0 + ds * idx[2], phase(idx[3], 6)), std::polar(s0 + ds * idx[4], phase(idx[5], 6)),
                              1.0, 0.0, 0.0};
        numkernels::ANA_SIMPLEX(v, '6', 1e-10);
        cplx z1 = v[0], z2 = v[1], z3 = v[2];
        if (std::abs(z2 / z1) <= 1e-8) z2 = 0.0;
        if (std::abs(z3 / z1) <= 1e-8) z3 = 0.0;
        for (cplx* z : {&z1, &z2, &z3})
            if (std::abs(z->imag()) <= 1e-8) z->imag(0.0);
        auto on_edge = [&](cplx zs) {
            if (zs == cplx(0.0)) return false;
            const cplx q = -z1 / zs;
            return std::abs(q.imag()) <= 1e-8 && q.real() >= 0.0 && q.real() <= 1.0;
        };
        if (!on_edge(z2) && !on_edge(z3)) {
            std::string line;
            for (const int i : idx) line += kernels::list_directed_int(i);
            out << line << '\n';
            double unused = 0.0;
            if (reader.next_double(unused) != kernels::ListStatus::ok ||
                reader.next_double(unused) != kernels::ListStatus::ok)
                break;
            int kw = 0, ew = 0, kn = 0, en = 0;
            moments(z1, z2, z3, 'W', W, kw, ew);
            if (ew != 101) {
                moments(z1, z2, z3, 'N', Nq, kn, en);
                if (kw >= 0 && kw <= 3) met[std::size_t(kw)] = true;
                bool differs = false;
                for (std::size_t k = 0; k < size; ++k) differs = differs || std::abs(W[k] - Nq[k]) > 0.001;
                if (differs) {
                    std::string report;
                    for (int n = 0; n <= N; ++n)
                        for (int m = 0; m <= M; ++m) {
                            const std::size_t k = std::size_t(n) + std::size_t(N + 1) * std::size_t(m);
                            report += " Integral Omega(N,M)";
                            report += kernels::list_directed_int(n);
                            report += kernels::list_directed_int(m);
                            report += "\n Analytical  =";
                            kernels::append_list_directed_complex(report, W[k]);
                            report += "\n Simpson Rule=";
                            kernels::append_list_directed_complex(report, Nq[k]);
                            report += '\n';
                        }
                    out << report;
                }
            }
        }
        int d = 5;
        while (d >= 0 && ++idx[std::size_t(d)] == counts[std::size_t(d)]) idx[std::size_t(d--)] = 0;
        more = d >= 0;
    }
    for (int k = 0; k <= 3; ++k)
        out << " Degeneracy case " << kernels::list_directed_int(k)
            << (met[std::size_t(k)] ? " checked!" : " not detected in parameter set") << '\n';
}

}  // namespace

void TET_OMRESTEST(std::istream& in, std::ostream& out) {
    moment_sweep(in, out, 0.1, 0.35, 4,
                 [](cplx z1, cplx z2, cplx z3, char method, std::vector<cplx>& A, int& kase, int& error) {
                     std::vector<cplx> B(A.size());
                     TET_OMEGARES(z1, z2, z3, A, B, 14, 14, 0, 1e-8, 1e-14, method, kase, error);
                 });
}

void TET_OMLOGTEST(std::istream& in, std::ostream& out) {
    moment_sweep(in, out, 0.0, 0.375, 6,
                 [](cplx z1, cplx z2, cplx z3, char method, std::vector<cplx>& A, int& kase, int& error) {
                     std::vector<cplx> B(A.size());
                     TET_OMEGALOG(z1, z2, z3, A, B, 14, 14, 0, 1e-8, method, kase, error);
                 });
}

}  // namespace anatetra
