/*
 * Integrates 1/(u v), and the same integrand times x, y and z, over the unit tetrahedron, with u =
 * A - D1 x - D2 y - D3 z and v = B - F1 x - F2 y - F3 z. TET_RESCORE forms A and B, then uses a
 * double power series when the slopes of both factors are small beside their constants, and
 * closed_form otherwise. closed_form integrates over x by hand and leaves logarithms on two
 * triangular faces; if neither factor depends on x it passes on to planar, which also integrates
 * over y. Case number and status travel through references in Core, and a nonzero status ends the
 * evaluation at once.
 */
#include "anatetra/resolvent_core.h"

#include "anatetra/log_triangle.h"
#include "anatetra/powers.h"
#include "anatetra/term_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace anatetra {

namespace {

using cplx = std::complex<double>;
using Moments4 = std::array<cplx, 4>;
constexpr double kE = 2.718281828459045;  // log e = 1: face integrals of 1/W

// The series tables, built once (thread-safe static initialisation):
// binomials to 44 and the tetrahedron moments p! q! r!/(p + q + r + 3)!.
struct SeriesTables {
    // bin[k][n] is n over k, lower index first. Entries with k > n stay zero, so swapped indices
    // give a silent zero, not an error.
    std::array<std::array<double, 45>, 45> bin{};
    std::vector<double> mom;  // 22^3
    SeriesTables() : mom(22 * 22 * 22) {
        // Factorials to 66 suffice because the largest moment has p = q = r = 21, whose
        // denominator is (63 + 3)!.
        std::array<double, 67> f{};
        f[0] = 1.0;
        for (int i = 1; i < 67; ++i) f[std::size_t(i)] = f[std::size_t(i - 1)] * i;
        for (int n = 0; n <= 44; ++n)
            for (int k = 0; k <= n; ++k)
                bin[std::size_t(k)][std::size_t(n)] = f[std::size_t(n)] / (f[std::size_t(k)] * f[std::size_t(n - k)]);
        for (int p = 0; p < 22; ++p)
            for (int q = 0; q < 22; ++q)
                for (int r = 0; r < 22; ++r)
                    mom[std::size_t(p + 22 * (q + 22 * r))] =
                        f[std::size_t(p)] * f[std::size_t(q)] * f[std::size_t(r)] / f[std::size_t(p + q + r + 3)];
    }
    double m(int p, int q, int r) const { return mom[std::size_t(p + 22 * (q + 22 * r))]; }
};
const SeriesTables& tables() {
    static const SeriesTables t;
    return t;
}

// Smallest order K with r^K near 1e-10, by rounding: r = 0.1 gives 10 and r = 0.01 gives 5. The
// floor on r keeps the logarithm finite for zero slopes, which get order 1. Raising the upper
// limit of 10 needs larger tables.
int series_order(double r) {
    const int K = int(std::lround(-23.025850929940457 / std::log(std::max(r, 1e-10))));
    return std::clamp(K, 1, 10);
}

// Expands 1/u as (1/A) times the sum of powers of (D1 x + D2 y + D3 z)/A, and 1/v likewise, then
// integrates the product monomial by monomial. A and B must be nonzero.
void series(cplx A, cplx D1, cplx D2, cplx D3, cplx B, cplx F1, cplx F2, cplx F3, double ru, double rv,
            Moments4& M) {
    const SeriesTables& t = tables();
    struct Coef {
        int a, b, c;
        cplx v;
    };
    // The two binomials multiply to the multinomial (a + b + c)!/(a! b! c!). For a = 2, b = c = 1
    // they are 3 and 4, giving 12.
    auto coefficients = [&](cplx q1, cplx q2, cplx q3, int K) {
        const std::array<std::vector<cplx>, 3> p{powers(q1, K), powers(q2, K), powers(q3, K)};
        std::vector<Coef> out;
        out.reserve(std::size_t((K + 1) * (K + 2) * (K + 3) / 6));
        for (int a = 0; a <= K; ++a)
            for (int b = 0; a + b <= K; ++b)
                for (int c = 0; a + b + c <= K; ++c)
                    out.push_back({a, b, c,
                                   t.bin[std::size_t(a)][std::size_t(a + b)] * t.bin[std::size_t(c)][std::size_t(a + b + c)] *
                                       p[0][std::size_t(a)] * p[1][std::size_t(b)] * p[2][std::size_t(c)]});
        return out;
    };
    // Each factor has its own order, which keeps the double loop short when one ratio is tiny. At
    // order 10 a factor has 286 terms, so the worst case is 81796 products.
    const auto cu = coefficients(D1 / A, D2 / A, D3 / A, series_order(ru));
    const auto cv = coefficients(F1 / B, F2 / B, F3 / B, series_order(rv));
    Moments4 s{};
    for (const Coef& u : cu)
        for (const Coef& v : cv) {
            const cplx w = u.v * v.v;
            // Each exponent is at most 10 + 10 = 20, and the extra x, y or z below raises it to
            // 21, the last index of the moment table.
            const int p = u.a + v.a, q = u.b + v.b, r = u.c + v.c;
            s[0] += w * t.m(p, q, r);
            s[1] += w * t.m(p + 1, q, r);
            s[2] += w * t.m(p, q + 1, r);
            s[3] += w * t.m(p, q, r + 1);
        }
    for (int j = 0; j < 4; ++j) M[std::size_t(j)] = s[std::size_t(j)] / (A * B);
}

struct Face {
    cplx a, b, c;  // a + b s + c t, s = z, t = y
};

// Shared state of one evaluation. kase, status and unchecked refer to the caller's variables, so a
// branch sets kase before its first integral and the caller still learns the case when that
// integral fails.
struct Core {
    double tol2, eps;
    int& kase;
    int& status;
    bool& unchecked;
    // int_U log(f)/W, t log(f)/W, s log(f)/W.
    bool face(const Face& f, const Face& w, std::array<cplx, 3>& out) {
        // The kernel reports its own case in k, kept apart from kase, which numbers the branches
        // of this file.
        int k = 0;
        TET_WLOGINT(f.a, f.b, f.c, w.a, w.b, w.c, out, tol2, eps, 'W', k, status);
        if (k == 9) unchecked = true;
        return status == 0;
    }
    bool term(char sub, cplx a0, cplx a1, cplx b0, cplx b1, std::array<cplx, 3>& R) {
        std::array<cplx, 3> R2{};
        int k = 0;
        TET_TERMSEL(R, R2, a0, a1, b0, b1, 0.0, 1.0, 0, tol2, eps, sub, 2, 'T', k, status);
        return status == 0;
    }
};

using Poly = std::array<cplx, 3>;
// Integrates a polynomial against a kernel by weighting the kernel's moments 0, 1 and 2. Products
// of two linear factors, as mul forms them, already use the highest moment available.
cplx dot(const Poly& p, const std::array<cplx, 3>& r) { return p[0] * r[0] + p[1] * r[1] + p[2] * r[2]; }
Poly mul(cplx a0, cplx a1, cplx b0, cplx b1) { return {a0 * b0, a0 * b1 + a1 * b0, a1 * b1}; }

// Neither factor depends on x: the triangle in y, z after the x-integration.
void planar(Core& c, cplx A, cplx D2, cplx D3, cplx B, cplx F2, cplx F3, Moments4& M) {
    const double t2 = c.tol2;
    // The forms below divide by products and powers of the slopes, so a negligible product loses
    // its smaller slope before any branch is chosen.
    if (std::abs(D2 * F2) <= 10.0 * t2) {
        if (std::abs(D2) <= std::abs(F2))
            D2 = 0.0;
        else
            F2 = 0.0;
    }
    // std::norm is the squared modulus. With tol2 = 1e-6 a slope of 0.003 (9e-6) is dropped, while
    // 0.004 (1.6e-5) stays.
    if (std::norm(D2) <= 10.0 * t2) D2 = 0.0;
    if (std::norm(F2) <= 10.0 * t2) F2 = 0.0;
    const bool yD = std::abs(D2) > t2, yF = std::abs(F2) > t2;
    // E marks the edge y = 0 and H the edge y = 1 - z, each as constant and z slope. The
    // y-integrals have their limits there.
    const cplx uE0 = A, uE1 = -D3, uH0 = A - D2, uH1 = D2 - D3;
    const cplx vE0 = B, vE1 = -F3, vH0 = B - F2, vH1 = F2 - F3;
    if (yD && yF) {
        const cplx w0 = D2 * B - F2 * A, w1 = D2 * F3 - D3 * F2;
        if (std::abs(w0) > t2 || std::abs(w1) > t2) {
            c.kase = 7;
            // D2 v - F2 u = w0 - w1 z does not depend on y, which allows partial fractions in y.
            // b0 + b1 z is its negative, hence the signs of the moments below.
            const cplx b0 = -w0, b1 = w1;
            // The divisor is passed to the kernel scaled by N, and Ju and Jv divide by N again. A
            // constant within eps of zero leaves the scale at 1.
            const double N = std::abs(b0) > c.eps ? std::abs(b0) : 1.0;
            std::array<cplx, 3> R1, R2, R3, R4;
            if (!c.term('I', uH0, uH1, b0 / N, b1 / N, R1) || !c.term('I', uE0, uE1, b0 / N, b1 / N, R2) ||
                !c.term('I', vH0, vH1, b0 / N, b1 / N, R3) || !c.term('I', vE0, vE1, b0 / N, b1 / N, R4))
                return;
            auto Ju = [&](const Poly& p) { return (dot(p, R2) - dot(p, R1)) / N; };
            auto Jv = [&](const Poly& p) { return (dot(p, R4) - dot(p, R3)) / N; };
            const Poly uH{uH0, uH1, 0.0}, vH{vH0, vH1, 0.0}, tuH{0.0, uH0, uH1}, tvH{0.0, vH0, vH1};
            M[0] = Ju(uH) / D2 - Jv(vH) / F2;
            // The weight is (1 - y - z)^2/2, from integrating x. The polynomial remainder of the
            // division cancels the divisor and leaves the constant 1/(4 D2 F2); the y moment gets
            // its constant in the same way.
            M[1] = -(Ju(mul(uH0, uH1, uH0, uH1)) / (2.0 * D2 * D2) - Jv(mul(vH0, vH1, vH0, vH1)) / (2.0 * F2 * F2)) +
                   1.0 / (4.0 * D2 * F2);
            M[2] = Ju(mul(uE0, uE1, uH0, uH1)) / (D2 * D2) - Jv(mul(vE0, vE1, vH0, vH1)) / (F2 * F2) -
                   1.0 / (2.0 * D2 * F2);
            M[3] = Ju(tuH) / D2 - Jv(tvH) / F2;
            return;
        }
        // Here v = (F2/D2) u within tolerance, so the integrand is a multiple of 1/u^2. Its
        // y-integral brings in 1/u on the two edges (Ie, Ih) beside the difference of logarithms
        // (Dl).
        c.kase = 8;
        std::array<cplx, 3> R1, R2, R3, R4;
        if (!c.term('R', uH0, uH1, 0.0, 0.0, R1) || !c.term('Q', uH0, uH1, 0.0, 0.0, R2) ||
            !c.term('R', uE0, uE1, 0.0, 0.0, R3) || !c.term('Q', uE0, uE1, 0.0, 0.0, R4))
            return;
        auto Dl = [&](const Poly& p) { return dot(p, R4) - dot(p, R2); };
        auto Ie = [&](const Poly& p) { return dot(p, R3); };
        auto Ih = [&](const Poly& p) { return dot(p, R1); };
        const cplx k8 = 1.0 / (D2 * F2);
        const Poly one{1.0, 0.0, 0.0}, t{0.0, 1.0, 0.0}, uH{uH0, uH1, 0.0}, uE{uE0, uE1, 0.0}, tuH{0.0, uH0, uH1};
        M[0] = k8 * (Dl(one) - Ih(uH) + Ie(uH));
        M[1] = (k8 / 2.0) * (0.5 - 2.0 * Dl(uH) / D2 + (uH0 + uH1 / 2.0) / D2 - Ie(mul(uH0, uH1, uH0, uH1)) / D2);
        M[2] = k8 * ((Dl(uE) + Dl(uH)) / D2 - 1.0);
        M[3] = k8 * (Dl(t) - Ih(tuH) + Ie(tuH));
        return;
    }
    if (yD || yF) {
        // One factor f depends on y (slope g); the other, q, on z alone.
        c.kase = yD ? 9 : 10;
        const cplx g = yD ? D2 : F2;
        const cplx fE0 = yD ? uE0 : vE0, fE1 = yD ? uE1 : vE1, fH0 = yD ? uH0 : vH0, fH1 = yD ? uH1 : vH1;
        const cplx q0 = yD ? B : A, q1 = yD ? -F3 : -D3;
        const double N = std::abs(q0) > c.eps ? std::abs(q0) : 1.0;
        std::array<cplx, 3> R1, R2, T;
        if (!c.term('I', fH0, fH1, q0 / N, q1 / N, R1) || !c.term('I', fE0, fE1, q0 / N, q1 / N, R2) ||
            !c.term('R', q0 / N, q1 / N, 0.0, 0.0, T))
            return;
        auto J = [&](const Poly& p) { return (dot(p, R2) - dot(p, R1)) / N; };
        auto P = [&](const Poly& p) { return dot(p, T) / N; };
        const Poly L{1.0, -1.0, 0.0}, LL{1.0, -2.0, 1.0}, tL{0.0, 1.0, -1.0}, fH{fH0, fH1, 0.0}, tfH{0.0, fH0, fH1};
        const Poly fHL = mul(fH0, fH1, 1.0, -1.0);
        // Follows from 1 - y - z = (f - fH)/g: the first part integrates to (1 - z)/g, the second
        // to a logarithm between the edges.
        M[0] = P(L) / g - J(fH) / (g * g);
        M[1] = P(LL) / (4.0 * g) - P(fHL) / (2.0 * g * g) + J(mul(fH0, fH1, fH0, fH1)) / (2.0 * g * g * g);
        M[2] = P(fHL) / (g * g) + P(LL) / (2.0 * g) - J(mul(fE0, fE1, fH0, fH1)) / (g * g * g);
        M[3] = P(tL) / g - J(tfH) / (g * g);
        return;
    }
    c.kase = 11;
    std::array<cplx, 3> R;
    if (!c.term('T', A, -D3, B, -F3, R)) return;
    M[0] = (R[0] - R[1]) / 2.0;
    // With no dependence on x or y, the two are interchangeable and their moments equal.
    M[1] = M[2] = (R[0] - 2.0 * R[1] + R[2]) / 6.0;
    M[3] = (R[1] - R[2]) / 2.0;
}

void closed_form(Core& c, cplx A, cplx D1, cplx D2, cplx D3, cplx B, cplx F1, cplx F2, cplx F3, double tolp,
                 Moments4& M) {
    const double t2 = c.tol2;
    // Both slopes are divisors in the general branches, so a negligible product drops the smaller
    // one. With tolp = 1e-9, D1 = 1e-10 and F1 = 0.3 give 3e-11, D1 becomes zero and case 5
    // applies.
    if (std::abs(D1 * F1) <= tolp) {
        if (std::abs(D1) <= std::abs(F1))
            D1 = 0.0;
        else
            F1 = 0.0;
    }
    // X1 is the face x = 1 - y - z and X0 the face x = 0. On X1 the z slope of u is therefore D1 -
    // D3 and the y slope D1 - D2.
    const Face uX1{A - D1, D1 - D3, D1 - D2}, uX0{A, -D3, -D2}, vX1{B - F1, F1 - F3, F1 - F2}, vX0{B, -F3, -F2};
    const Face unit{1.0, 0.0, 0.0}, e{kE, 0.0, 0.0};
    std::array<cplx, 3> r1, r2, r3, r4, r5;
    auto combine = [&] {
        // Partial fractions turn the x-integral into these four logarithms over W = F1 u - D1 v,
        // which is free of x. Index 1 of the r arrays is the y moment and index 2 the z moment,
        // the reverse of the slope order in Face. The x moment replaces x by (A - D2 y - D3 z -
        // u)/D1 and its counterpart in v; the leftover constants cancel.
        M[0] = r1[0] - r2[0] - r3[0] + r4[0];
        M[2] = r1[1] - r2[1] - r3[1] + r4[1];
        M[3] = r1[2] - r2[2] - r3[2] + r4[2];
        M[1] = (A * (r1[0] - r2[0]) - D2 * (r1[1] - r2[1]) - D3 * (r1[2] - r2[2])) / D1 -
               (B * (r3[0] - r4[0]) - F2 * (r3[1] - r4[1]) - F3 * (r3[2] - r4[2])) / F1;
    };
    const bool xD = std::abs(D1) > t2, xF = std::abs(F1) > t2;
    if (xD && xF) {
        const cplx w0 = F1 * A - D1 * B, w1 = D1 * F3 - D3 * F1, w2 = D1 * F2 - D2 * F1;
        const bool n0 = std::abs(w0) <= t2, n1 = std::abs(w1) <= t2, n2 = std::abs(w2) <= t2;
        if (!n0) {
            c.kase = 1;
            const Face W{w0, w1, w2};
            if (!c.face(uX1, W, r1) || !c.face(uX0, W, r2) || !c.face(vX1, W, r3) || !c.face(vX0, W, r4)) return;
            combine();
            return;
        }
        if (n1 && n2) {
            // v = (F1/D1) u: the x-integral of D1/u^2 is 1/u(X1) - 1/u(X0).
            c.kase = 2;
            if (!c.face(e, uX1, r1) || !c.face(e, uX0, r2) || !c.face(uX1, unit, r3) || !c.face(uX0, unit, r4))
                return;
            M[0] = (r1[0] - r2[0]) / F1;
            M[2] = (r1[1] - r2[1]) / F1;
            M[3] = (r1[2] - r2[2]) / F1;
            // The logarithms r3 and r4 come from the part of x/u^2 that falls only as 1/u.
            M[1] = (A * (r1[0] - r2[0]) - D2 * (r1[1] - r2[1]) - D3 * (r1[2] - r2[2]) + r3[0] - r4[0]) / (D1 * F1);
            return;
        }
        // The denominator vanishes at the base corner of both faces: the face
        // logarithms are split as log a + log(1 + (b/a) s + (c/a) t).  With
        // one slope negligible (cases 0: w1 or w2) the same holds, y and z
        // exchanging roles; the constant term is then L/(2 D1 F1).
        auto normalised = [](const Face& f) { return Face{1.0, f.b / f.a, f.c / f.a}; };
        const Face W{0.0, n1 ? cplx(0.0) : w1, n2 ? cplx(0.0) : w2};
        if (!n1 && !n2) c.kase = 3;
        c.status = 0;
        if (!c.face(normalised(uX1), W, r1) || !c.face(normalised(uX0), W, r2) || !c.face(normalised(vX1), W, r3) ||
            !c.face(normalised(vX0), W, r4))
            return;
        combine();
        // As w0 is negligible, (B - F1)/B equals (A - D1)/A, so the split-off logarithms cancel in
        // every moment except that of x. There they leave W/W over the triangle, of area 1/2,
        // times L/(D1 F1).
        const cplx L = std::log((A - D1) / A);
        if (!n1 && !n2) {
            if (!c.face(e, W, r5)) return;
            M[1] += L * (w2 * r5[1] + w1 * r5[2]) / (D1 * F1);
        } else {
            M[1] += L / (2.0 * D1 * F1);
        }
        return;
    }
    if (xF || xD) {
        // One factor independent of x: the x-integral of the other's 1/f is
        // (log f(X0) - log f(X1))/slope, over the first factor on the faces.
        c.kase = xF ? 5 : 6;
        const cplx g = xF ? F1 : D1, g0 = xF ? B : A, g2 = xF ? F2 : D2, g3 = xF ? F3 : D3;
        const Face W = xF ? uX0 : vX0;
        if (!c.face(xF ? vX1 : uX1, W, r1) || !c.face(xF ? vX0 : uX0, W, r2) || !c.face(e, W, r3)) return;
        M[0] = -(r1[0] - r2[0]) / g;
        M[2] = -(r1[1] - r2[1]) / g;
        M[3] = -(r1[2] - r2[2]) / g;
        // The last term is the integral of (1 - y - z)/W, the length of the x range over the other
        // factor, left when x is written through the factor that depends on it.
        M[1] = -(g0 * (r1[0] - r2[0]) - g2 * (r1[1] - r2[1]) - g3 * (r1[2] - r2[2])) / (g * g) -
               (r3[0] - r3[1] - r3[2]) / g;
        return;
    }
    planar(c, A, D2, D3, B, F2, F3, M);
}

bool finite(cplx v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

}  // namespace

void TET_RESCORE(cplx z1, cplx E10, cplx D1, cplx D2, cplx D3, cplx z2, cplx E20, cplx F1, cplx F2, cplx F3,
                 double tol2, double tolp, double eps, Moments4& M, int& kase, int& status, bool* unchecked) {
    // Results are zeroed first and assigned only at the very end, so every early return hands back
    // zeros with a nonzero status. kase stays 0 for the series as well as for one closed form.
    M = {};
    kase = 0;
    status = 0;
    bool local = false;
    bool& flag = unchecked != nullptr ? *unchecked : local;
    flag = false;
    for (const cplx v : {z1, E10, D1, D2, D3, z2, E20, F1, F2, F3})
        if (!finite(v)) {
            status = 99;
            return;
        }
    const cplx A = z1 - E10, B = z2 - E20;
    const bool a0 = std::abs(A) > eps, b0 = std::abs(B) > eps;
    // A constant within eps of zero cannot be divided by. The stand-by ratio 0.2 exceeds the limit
    // of 0.1 and so forces the closed form.
    const double ru = a0 ? std::max({std::abs(D1 / A), std::abs(D2 / A), std::abs(D3 / A)}) : 0.2;
    const double rv = b0 ? std::max({std::abs(F1 / B), std::abs(F2 / B), std::abs(F3 / B)}) : 0.2;
    Moments4 R{};
    if (ru <= 0.1 && rv <= 0.1) {
        series(A, D1, D2, D3, B, F1, F2, F3, ru, rv, R);
    } else {
        Core c{tol2, eps, kase, status, flag};
        closed_form(c, A, D1, D2, D3, B, F1, F2, F3, tolp, R);
        if (status != 0) return;
    }
    // Finite input can still overflow or divide by zero on the way, so the result is tested before
    // it reaches the caller.
    for (const cplx v : R)
        if (!finite(v)) {
            status = 99;
            return;
        }
    M = R;
}

}  // namespace anatetra
