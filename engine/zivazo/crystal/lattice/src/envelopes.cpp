/*
 * Computes the radial parts of spherical waves at a complex energy E: J_l, which is (r/w)^l at E =
 * 0, and K_l, which is (w/r)^(l+1) there, with r derivatives and energy derivatives. BESSEL scales
 * a Bessel kernel, while the K routines form orders 0 and 1 in closed form and recur upward, the
 * sign of Re E choosing a standing or a decaying wave. Energy derivatives come from the
 * neighbouring order, so the DOT routines call the plain ones first. BESHANINT turns both into
 * overlap integrals between pairs of energies, and BESDOTINT then mixes K into J. Output spans
 * must be sized by the caller.
 */
#include "lattice/envelopes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "numkernels/erf_sums.h"
#include "numkernels/spherical_bessel.h"

namespace lattice {

namespace {

constexpr int kMaxL = numkernels::kMaxBesselOrder;
constexpr cplx I(0.0, 1.0);

// Has to run before lmax indexes a work array whose size is fixed by kMaxL.
void check_lmax(int lmax, const char* routine) {
    if (lmax > kMaxL) engine::TERMINATE(std::string("<") + routine + "> LMAX>26 DOES NOT WORK");
}

// A negative n divides instead, so q must not be zero then. BESSEL relies on this at l = 0:
// dividing by ipow(q, -1) = 1/q multiplies by q.
cplx ipow(cplx q, int n) {
    cplx p(1.0);
    if (n >= 0)
        for (int k = 0; k < n; ++k) p *= q;
    else
        for (int k = 0; k < -n; ++k) p /= q;
    return p;
}

// Orders 2..lmax of K from orders 0 and 1, with derivatives.
void hankel_upward(double r, cplx e, double w, std::span<Triple> f, int lmax) {
    for (int l = 2; l <= lmax; ++l) {
        Triple& t = f[static_cast<std::size_t>(l)];
        const double dl = l;
        // K_0 and K_1 must already be in f; at l = 2 the divisor is 1 * 3. With E = 0 the second
        // term drops out and each order is w/r times the one before, the power law of
        // power_hankel.
        t.f = (w / r) * f[static_cast<std::size_t>(l - 1)].f -
              w * w * e / ((2.0 * dl - 3.0) * (2.0 * dl - 1.0)) * f[static_cast<std::size_t>(l - 2)].f;
        t.d1 = w * e / (2.0 * dl - 1.0) * f[static_cast<std::size_t>(l - 1)].f - (dl + 1.0) / r * t.f;
        // The radial equation f'' + (2/r) f' + (E - l(l+1)/r^2) f = 0 yields the second
        // derivative, so t.f and t.d1 must be set first.
        t.d2 = (dl * (dl + 1.0) / (r * r) - e) * t.f - (2.0 / r) * t.d1;
    }
}

// The E = 0 form, a bare power differentiated by hand. With w = 1, r = 2 and l = 1 it stores 0.25,
// -0.25 and 0.375. r must not be zero.
void power_hankel(double r, double w, std::span<Triple> f, int lmax) {
    for (int l = 0; l <= lmax; ++l) {
        const double dl = l;
        f[static_cast<std::size_t>(l)] = {std::pow(w / r, dl + 1.0), -(dl + 1.0) * std::pow(r / w, -dl - 2.0) / w,
                                          (dl + 1.0) * (dl + 2.0) * std::pow(r / w, -dl - 3.0) / (w * w)};
    }
}

// Orders 0 and 1 of K from K_0 and K_1 (shared by the standing and the
// decaying forms), then the recursion.
void hankel_from_start(double r, cplx e, double w, cplx k0, cplx k1, std::span<Triple> f, int lmax) {
    Triple t0, t1;
    t0.f = k0;
    t1.f = k1;
    // Holds only if k1 was formed as -w dK_0/dr; both callers build it that way.
    t0.d1 = -k1 / w;
    t0.d2 = -e * k0 - (2.0 / r) * t0.d1;
    t1.d1 = w * e * k0 - (2.0 / r) * k1;
    t1.d2 = (2.0 / (r * r) - e) * k1 - (2.0 / r) * t1.d1;
    f[0] = t0;
    if (lmax >= 1) f[1] = t1;
    hankel_upward(r, e, w, f, lmax);
}

// K_(-1), the member that the energy derivative of K_0 needs.
Triple hankel_minus_one(double r, cplx e, double w, const Triple& k0) {
    // The power law (w/r)^(l+1) at l = -1 is the constant 1, so its derivatives vanish.
    if (std::abs(e) == 0.0) return {1.0, 0.0, 0.0};
    // For the standing wave cos(kr)/r the member below is sin(kr)/(kr), which is J_0 itself.
    if (e.real() > 0.0) {
        std::array<Triple, 1> j{};
        BESSEL(r, e, w, j, 0);
        return j[0];
    }
    // -i K_0 / (w sqrt E) with sqrt E = i kappa, the root of the decaying
    // envelope (the principal root of E would flip the sign below the axis).
    const cplx c = -1.0 / (w * std::sqrt(-e));
    return {c * k0.f, c * k0.d1, c * k0.d2};
}

// Uses dK_l/dE = w r K_(l-1) / (2 (2l - 1)); the two r derivatives are the product rule on r
// K_(l-1). At l = 0 the factor is -w/2.
Triple kdot_from(double r, double w, int l, const Triple& km1) {
    const double c = w / (2.0 * (2.0 * l - 1.0));
    return {c * r * km1.f, c * (km1.f + r * km1.d1), c * (2.0 * km1.d1 + r * km1.d2)};
}

// Uses dJ_l/dE = -w r J_(l+1) / (2 (2l + 3)). For small r, J_0 = 1 - E r^2 / 6 has the energy
// derivative -r^2 / 6, which is -w r / 6 times J_1 = r/w.
Triple jdot_from(double r, double w, int l, const Triple& jp1) {
    const double c = -w / (2.0 * (2.0 * l + 3.0));
    return {c * r * jp1.f, c * (jp1.f + r * jp1.d1), c * (2.0 * jp1.d1 + r * jp1.d2)};
}

}  // namespace

// The factor (2l+1)!! / (kw)^l cancels the leading power of k in j_l(kr), so J_l stays finite as E
// goes to zero. The general formula divides by r and k, hence the separate branches for r = 0 and
// E = 0. Above order 20 a message is written and the work goes on.
void BESSEL(double r, cplx e, double w, std::span<Triple> f, int lmax) {
    check_lmax(lmax, "BESSEL");
    if (lmax > 20) engine::write_line(" LMAX EXCEEDED 20 IN LIB_BESSR FUNCTION");
    for (int l = 0; l <= lmax; ++l) f[static_cast<std::size_t>(l)] = {};
    if (r == 0.0) {
        // The r -> 0 limits of J_l = (r/w)^l + O(r^(l+2)) at every energy.
        f[0].f = 1.0;
        if (lmax >= 1) f[1].d1 = 1.0 / w;
        if (lmax >= 2) f[2].d2 = 2.0 / (w * w);
        return;
    }
    if (std::abs(e) == 0.0) {
        for (int l = 0; l <= lmax; ++l) {
            const double dl = l;
            f[static_cast<std::size_t>(l)] = {std::pow(r / w, dl), dl * std::pow(r / w, dl - 1.0) / w,
                                              dl * (dl - 1.0) * std::pow(r / w, dl - 2.0) / (w * w)};
        }
        // These entries are zero times a negative power of r/w. Setting them outright avoids 0
        // times infinity, a NaN, when that power overflows at tiny r.
        if (lmax >= 0) f[0].d1 = f[0].d2 = 0.0;
        if (lmax >= 1) f[1].d2 = 0.0;
        return;
    }
    // Either sign of the root gives the same result, because j_l(kr) / k^l is even in k.
    const cplx k = std::sqrt(e);
    std::array<cplx, kMaxL + 1> j{}, dj{};
    numkernels::spherical_bessel_kernel(r * k, j, dj, lmax);
    const cplx q = w * k;
    for (int l = 0; l <= lmax; ++l) {
        Triple& t = f[static_cast<std::size_t>(l)];
        const double df = double_factorial(2 * l + 1);
        t.f = df * j[static_cast<std::size_t>(l)] / ipow(q, l);
        // dj is the slope along z = kr, so d/dr brings a factor k = q/w. That takes one power off
        // q and leaves the division by w.
        t.d1 = df * dj[static_cast<std::size_t>(l)] / ipow(q, l - 1) / w;
        t.d2 = (l * (l + 1.0) / (r * r) - e) * t.f - (2.0 / r) * t.d1;
    }
}

// Standing wave, K_0 = (w/r) cos(kr). For Re E < 0, and for a non-zero E with Re E = 0, f is
// returned untouched, so the caller must not read it as a result.
void LIB_NEUMAN(double r, cplx e, double w, std::span<Triple> f, int lmax) {
    if (e.real() < 0.0) {
        engine::write_line(" <LIB_NEUMAN> : E.LT.0");
        return;
    }
    if (std::abs(e) == 0.0) return power_hankel(r, w, f, lmax);
    if (e.real() <= 0.0) return;  // a non-zero energy on the imaginary axis
    const cplx k = std::sqrt(e);
    const cplx z = r * k;
    const cplx k0 = (w / r) * std::cos(z);
    const cplx k1 = (w / r) * ((w / r) * std::cos(z) + w * k * std::sin(z));
    hankel_from_start(r, e, w, k0, k1, f, lmax);
}

void LIB_HANKEL(double r, cplx e, double w, std::span<Triple> f, int lmax) {
    check_lmax(lmax, "LIB_HANKEL");
    if (e.real() > 0.0) return LIB_NEUMAN(r, e, w, f, lmax);
    if (std::abs(e) == 0.0) return power_hankel(r, w, f, lmax);
    const cplx kappa = std::sqrt(-e);
    const cplx x = kappa * r;
    const cplx k0 = (w / r) * std::exp(-x);
    const cplx k1 = k0 * (1.0 + 1.0 / x) * kappa * w;
    hankel_from_start(r, e, w, k0, k1, f, lmax);
}

// Gives the values of LIB_HANKEL without derivatives. E = 0 needs no branch: k is 0, so K_1 =
// (w/r) K_0, and the second term of the recursion vanishes.
void LIB_HANVAL(double r, cplx e, double w, std::span<cplx> h, int lmax) {
    // For Re E <= 0 the root is i kappa (kappa = sqrt(-E)), so that
    // exp(i sqrt(E) r) is the decaying exp(-kappa r) on both sides of the axis.
    const cplx k = e.real() <= 0.0 ? I * std::sqrt(-e) : std::sqrt(e);
    cplx k0, k1;
    if (e.real() <= 0.0) {
        k0 = (w / r) * std::exp(I * k * r);
        k1 = (w / r - I * w * k) * k0;
    } else {
        k0 = (w / r) * std::cos(r * k);
        k1 = (w / r) * ((w / r) * std::cos(r * k) + w * k * std::sin(r * k));
    }
    h[0] = k0;
    if (lmax >= 1) h[1] = k1;
    for (int l = 1; l <= lmax - 1; ++l)
        h[static_cast<std::size_t>(l + 1)] =
            (w / r) * h[static_cast<std::size_t>(l)] -
            w * w * e / ((2.0 * l - 1.0) * (2.0 * l + 1.0)) * h[static_cast<std::size_t>(l - 1)];
}

// The derivative at order lmax needs J_(lmax+1). BESSEL checks that raised order, so lmax has to
// stay below kMaxL.
void LIB_BESDOT1(double r, cplx e, double w, std::span<Triple> j, std::span<Triple> jd, int lmax) {
    check_lmax(lmax, "LIB_BESDOT1");
    std::array<Triple, kMaxL + 2> work{};
    BESSEL(r, e, w, work, lmax + 1);
    for (int l = 0; l <= lmax; ++l) {
        j[static_cast<std::size_t>(l)] = work[static_cast<std::size_t>(l)];
        jd[static_cast<std::size_t>(l)] = jdot_from(r, w, l, work[static_cast<std::size_t>(l + 1)]);
    }
}

// Order l takes its energy derivative from K_(l-1), already in work; order 0 has no such neighbour
// there and uses hankel_minus_one.
void LIB_HANDOT1(double r, cplx e, double w, std::span<Triple> k, std::span<Triple> kd, int lmax) {
    check_lmax(lmax, "LIB_HANDOT1");
    std::array<Triple, kMaxL + 1> work{};
    LIB_HANKEL(r, e, w, work, lmax);
    const Triple km1 = hankel_minus_one(r, e, w, work[0]);
    for (int l = 0; l <= lmax; ++l) {
        k[static_cast<std::size_t>(l)] = work[static_cast<std::size_t>(l)];
        kd[static_cast<std::size_t>(l)] = kdot_from(r, w, l, l == 0 ? km1 : work[static_cast<std::size_t>(l - 1)]);
    }
}

// Each further energy derivative uses up one order, so level k holds orders 0 to lmax + n - k.
// With lmax = 1 and n = 2, BESSEL goes to order 3, the first derivative to 2 and the second to 1.
// In d the derivative index runs fastest with stride ld + 1, so ld must be at least n.
void LIB_BESDOT2(double r, cplx e, double w, std::span<Triple> d, int n, int lmax, int ld) {
    if (lmax + n > kMaxL) engine::TERMINATE("<LIB_BESDOT2> LMAX>26 SEEMS TO DO NOT WORK");
    std::vector<std::array<Triple, kMaxL + 1>> work(static_cast<std::size_t>(n + 1));
    BESSEL(r, e, w, work[0], lmax + n);
    for (int k = 1; k <= n; ++k)
        for (int l = 0; l <= lmax + n - k; ++l)
            work[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] =
                jdot_from(r, w, l, work[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(l + 1)]);
    for (int l = 0; l <= lmax; ++l)
        for (int k = 0; k <= n; ++k)
            d[static_cast<std::size_t>(k + (ld + 1) * l)] = work[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)];
}

// Overlaps need no quadrature: for two solutions of the radial equation, d/dr of r^2 (f' g* - f
// g*') is (conj(E_k) - E_p) r^2 f g*. Dividing the bracket by E_p - conj(E_k) gives the integral
// from r outward where the product decays. The index k belongs to the conjugated function.
PairIntegrals BESHANINT(double r, double w, std::span<const cplx> e, int lmax) {
    check_lmax(lmax, "LIB_HANDOT1");
    check_lmax(lmax, "LIB_BESDOT1");
    const int ne = static_cast<int>(e.size());
    const auto n1 = static_cast<std::size_t>(lmax + 1);
    std::vector<Triple> kk(n1 * e.size()), kdot(n1 * e.size()), jj(n1 * e.size()), jdot(n1 * e.size());
    for (std::size_t n = 0; n < e.size(); ++n) {
        LIB_HANDOT1(r, e[n], w, std::span<Triple>(kk).subspan(n * n1, n1), std::span<Triple>(kdot).subspan(n * n1, n1), lmax);
        LIB_BESDOT1(r, e[n], w, std::span<Triple>(jj).subspan(n * n1, n1), std::span<Triple>(jdot).subspan(n * n1, n1), lmax);
    }
    PairIntegrals out;
    out.ne = ne;
    out.lmax = lmax;
    const std::size_t size = static_cast<std::size_t>(ne) * static_cast<std::size_t>(ne) * n1;
    out.KK.assign(size, 0.0);
    out.KJ.assign(size, 0.0);
    out.JK.assign(size, 0.0);
    out.JJ.assign(size, 0.0);
    auto at = [&](const std::vector<Triple>& v, int n, int l) -> const Triple& {
        return v[static_cast<std::size_t>(n) * n1 + static_cast<std::size_t>(l)];
    };
    for (int l = 0; l <= lmax; ++l)
        for (int p = 0; p < ne; ++p)
            for (int k = 0; k < ne; ++k) {
                const cplx ep = e[static_cast<std::size_t>(p)];
                const cplx ekc = std::conj(e[static_cast<std::size_t>(k)]);
                // With equal energies the quotient would be 0/0 for a function paired with itself,
                // so f is replaced by its energy derivative. The comparison is exact: for energies
                // -1 and -2 the diagonal pairs use the derivative and the others divide by 1 or
                // -1.
                const bool same = ep == ekc;
                auto bracket = [&](const std::vector<Triple>& fv, const std::vector<Triple>& fdv,
                                   const std::vector<Triple>& gv) {
                    const Triple& g = at(gv, k, l);
                    if (!same) {
                        const Triple& f = at(fv, p, l);
                        return r * r * (f.d1 * std::conj(g.f) - f.f * std::conj(g.d1)) / (ep - ekc);
                    }
                    const Triple& fd = at(fdv, p, l);
                    return r * r * (fd.d1 * std::conj(g.f) - fd.f * std::conj(g.d1));
                };
                out.at(out.KK, k, p, l) = bracket(kk, kdot, kk);
                out.at(out.KJ, k, p, l) = bracket(kk, kdot, jj);
                out.at(out.JK, k, p, l) = bracket(jj, jdot, kk);
                out.at(out.JJ, k, p, l) = bracket(jj, jdot, jj);
            }
    return out;
}

// Replaces J by J - alp K in the integrals of BESHANINT by expanding the products, so KK is passed
// on unchanged. alp is indexed with l fastest and lmax + 1 entries per energy; the conjugated
// function takes the conjugate of its own alp.
PairIntegrals BESDOTINT(double r, double w, std::span<const cplx> e, int lmax, std::span<const cplx> alp,
                        std::span<const cplx> alpdot) {
    const PairIntegrals b = BESHANINT(r, w, e, lmax);
    PairIntegrals out = b;
    const int ne = b.ne;
    auto a = [&](std::span<const cplx> v, int l, int n) { return v[static_cast<std::size_t>(l + (lmax + 1) * n)]; };
    for (int l = 0; l <= lmax; ++l)
        for (int p = 0; p < ne; ++p)
            for (int n = 0; n < ne; ++n) {
                const cplx an = a(alp, l, n), ap = a(alp, l, p);
                const cplx kk = b.at(b.KK, n, p, l);
                const cplx kja = b.at(b.KJ, n, p, l) - std::conj(an) * kk;
                const cplx jak = b.at(b.JK, n, p, l) - ap * kk;
                cplx jaja = b.at(b.JJ, n, p, l) - ap * b.at(b.KJ, n, p, l) - std::conj(an) * jak;
                if (std::conj(e[static_cast<std::size_t>(n)]) == e[static_cast<std::size_t>(p)])
                    jaja += (2.0 * l + 1.0) * r * a(alpdot, l, p);
                out.at(out.KJ, n, p, l) = kja;
                out.at(out.JK, n, p, l) = jak;
                out.at(out.JJ, n, p, l) = jaja;
            }
    return out;
}

// a may differ from one l to the next, so SERFL2 is called afresh for each l and its entry l + 1
// is used. a[l] must not be zero, since the energy is divided by its square.
void LIB_REGHAN(double x, cplx e, double rr, std::span<const double> a, std::span<cplx> h, int lmax) {
    if (lmax > 30) engine::TERMINATE("<LIB_REGHAN>: LMAX.GT.30, INCREASE ARRAY SIZE");
    std::array<cplx, 34> g{};
    for (int l = 0; l <= lmax; ++l) {
        const double al = a[static_cast<std::size_t>(l)];
        numkernels::SERFL2(g, l, al, x, e);
        h[static_cast<std::size_t>(l)] = g[static_cast<std::size_t>(l + 1)] * std::pow(2.0 * rr, l + 1) *
                                         std::pow(x, l) / (1.7724538509055159 * double_factorial(2 * l - 1)) *
                                         std::pow(al, 2 * l) * std::exp(e / (4.0 * al * al) - (x * al) * (x * al));
    }
}

}  // namespace lattice
