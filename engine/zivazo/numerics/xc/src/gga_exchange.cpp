// Gradient corrections to the exchange of an unpolarised density (the caller
// passes twice a spin density).  Both use the reduced gradients
//   s = |∇n|/(2kF n),  u = ∇n·∇|∇n|/(n² (2kF)³),  v = ∇²n/(n (2kF)²)
// and the exchange potential of an enhancement factor F(s):
//   vx = εx^LDA [ (4/3)F − (u − (4/3)s³) FSS − v FS ],  FS = F'/s, FSS = dFS/ds.

#include "xc_common.h"

#include <cmath>

namespace xc {
namespace {

struct Reduced {
    bool zero = true;
    double s = 0.0, u = 0.0, v = 0.0;
    double abs_g = 0.0, two_kf = 0.0;
};

// s from n above TINY and |∇n|; zero for |∇n| at or below TINY.
Reduced reduce_of_length(double n, double abs_g, const detail::CubeRoots* roots) {
    if (abs_g <= detail::TINY) return {};
    const double kf = detail::kf_of(n, roots);
    const double two_kf = 2.0 * kf;
    return {false, abs_g / (two_kf * n), 0.0, 0.0, abs_g, two_kf};
}

// u and v from ∇n·∇|∇n| (gdg) and the Laplacian.
void add_second_invariants(Reduced& r, double n, double gdg, double lap) {
    const double two_kf = r.two_kf;
    r.u = gdg / (n * n * two_kf * two_kf * two_kf);
    r.v = lap / (n * two_kf * two_kf);
}

// s alone (u and v left zero): all the energy needs.
Reduced reduce_for_energy(double n, const Gradient& g, const detail::CubeRoots* roots) {
    if (n <= detail::TINY) return {};
    return reduce_of_length(n, std::sqrt(detail::dot(g, g)), roots);
}

Reduced reduce(double n, const Gradient& g, const Hessian& h, double lap, const detail::CubeRoots* roots) {
    Reduced r = reduce_for_energy(n, g, roots);
    if (r.zero) return r;
    add_second_invariants(r, n, detail::grad_dot_grad_abs(g, h, r.abs_g), lap);
    return r;
}

// From the invariants of an unpolarised point and the factors of its
// density: the s, u and v of reduce_of_length and add_second_invariants,
// each the same quotient.
[[gnu::always_inline]] inline Reduced reduce(const detail::UnpolarisedGradient& q, const UnpolarisedDensityTerms& d) {
    if (q.n <= detail::TINY || q.abs_g <= detail::TINY) return {};
    Reduced r{false, q.abs_g / d.s_den, 0.0, 0.0, q.abs_g, d.two_kf};
    if (!d.energy_only) {
        r.u = q.gdg / d.u_den;
        r.v = q.lap / d.v_den;
    }
    return r;
}

constexpr double PBE_KAPPA = 0.804, PBE_MU = 0.21951645122089583;

// The enhancement factor and p = 1 + μ s²/κ.
struct Enhancement {
    double p, fx;
};
Enhancement pbe_enhancement(double s2) {
    const double p = 1.0 + PBE_MU * s2 / PBE_KAPPA;
    return {p, 1.0 + PBE_KAPPA - PBE_KAPPA / p};
}

}  // namespace

GradientExchange XC_GGAX91(double n, const Gradient& g, const Hessian& h, double lap) {
    return detail::ggax91(n, g, h, lap, nullptr, true);
}

GradientExchange detail::ggax91(double n, const Gradient& g, const Hessian& h, double lap, const CubeRoots* roots,
                                bool second) {
    const Reduced r = reduce(n, g, h, lap, roots);
    if (r.zero) return {};
    constexpr double A1 = 0.19645, A = 7.7956, B1 = 0.2743, B2 = -0.15084, ALF = 100.0, B4 = 0.004;
    const double s = r.s, s2 = s * s;
    const double fac = -0.738558766382022 * std::pow(n, 0.33333333333333);
    // Enhancement F = N/D and its first two derivatives.
    const double root = std::sqrt(1.0 + A * A * s2);
    const double q = std::asinh(A * s), dq = A / root, d2q = -A * A * A * s / (root * root * root);
    const double t = A1 * s * q, dt = A1 * (q + s * dq), d2t = A1 * (2.0 * dq + s * d2q);
    const double e = std::exp(-ALF * s2), de = -2.0 * ALF * s * e, d2e = (4.0 * ALF * ALF * s2 - 2.0 * ALF) * e;
    const double N = 1.0 + t + (B1 + B2 * e) * s2;
    const double dN = dt + 2.0 * s * (B1 + B2 * e) + B2 * de * s2;
    const double d2N = d2t + 2.0 * (B1 + B2 * e) + 4.0 * s * B2 * de + B2 * d2e * s2;
    const double D = 1.0 + t + B4 * s2 * s2, dD = dt + 4.0 * B4 * s2 * s, d2D = d2t + 12.0 * B4 * s2;
    const double F = N / D;
    const double dF = (dN - F * dD) / D;
    const double d2F = (d2N - 2.0 * dF * dD - F * d2D) / D;
    const double fs = dF / s;
    const double fss = (s * d2F - dF) / s2;
    const double third4 = 1.33333333333333;
    GradientExchange out{2.0 * fac * (F - 1.0),
                         2.0 * fac * (third4 * F - (r.u - third4 * s2 * s) * fss - r.v * fs - third4), {}};
    if (!second) return out;
    // f = n·2·fac·(F − 1) with s = |g|/(2 kF n).
    const double f1 = 2.0 * fac * dF / r.two_kf, f2 = 2.0 * fac * d2F / (r.two_kf * r.two_kf * n);
    out.second = detail::second_order(g, r.abs_g, f1, f2);
    return out;
}

GradientExchange XC_GGAX96(double n, const Gradient& g, const Hessian& h, double lap, double ex_local,
                           double /*vx_local*/) {
    return detail::ggax96(n, g, h, lap, ex_local, nullptr, true);
}

namespace {

// The PBE correction and its potential from the reduced gradients.
GradientExchange pbe_exchange(const Reduced& r, double ex_local) {
    constexpr double KAPPA = PBE_KAPPA, MU = PBE_MU;
    const double s = r.s, s2 = s * s;
    const Enhancement e = pbe_enhancement(s2);
    const double p = e.p, fx = e.fx;
    const double fs = 2.0 * MU / (p * p);
    const double fss = -8.0 * MU * MU * s / (KAPPA * p * p * p);
    return {ex_local * (fx - 1.0),
            ex_local * (4.0 / 3.0 * (fx - 1.0) - (r.u - 4.0 / 3.0 * s2 * s) * fss - r.v * fs), {}};
}

}  // namespace

void detail::pbe_exchange_density(const CubeRoots& roots, bool energy_only, UnpolarisedDensityTerms& d) {
    // reduce_of_length's and add_second_invariants' denominators.
    const double n = d.n, two_kf = 2.0 * roots.kf;
    d.two_kf = two_kf;
    d.s_den = two_kf * n;
    if (energy_only) return;
    d.u_den = n * n * two_kf * two_kf * two_kf;
    d.v_den = n * two_kf * two_kf;
}

GradientExchange detail::ggax96_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d) {
    const Reduced r = reduce(q, d);
    if (r.zero) return {};
    return pbe_exchange(r, d.x.ex);
}

double detail::ggax96_energy_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d) {
    const Reduced r = reduce(q, d);
    if (r.zero) return 0.0;
    return d.x.ex * (pbe_enhancement(r.s * r.s).fx - 1.0);
}

GradientExchange detail::ggax96(double n, const Gradient& g, const Hessian& h, double lap, double ex_local,
                                const CubeRoots* roots, bool second) {
    const Reduced r = reduce(n, g, h, lap, roots);
    if (r.zero) return {};
    constexpr double MU = PBE_MU;
    GradientExchange out = pbe_exchange(r, ex_local);
    if (!second) return out;
    const double s = r.s;
    const double p = pbe_enhancement(s * s).p;
    const double fs = 2.0 * MU / (p * p);
    const double fss = -8.0 * MU * MU * s / (PBE_KAPPA * p * p * p);
    const double f1 = ex_local * s * fs / r.two_kf, f2 = ex_local * (fs + s * fss) / (r.two_kf * r.two_kf * n);
    out.second = detail::second_order(g, r.abs_g, f1, f2);
    return out;
}

double XC_GGAX96_ENERGY(double n, const Gradient& g, double ex_local) {
    return detail::ggax96_energy(n, g, ex_local, nullptr);
}

double detail::ggax96_energy(double n, const Gradient& g, double ex_local, const CubeRoots* roots) {
    const Reduced r = reduce_for_energy(n, g, roots);
    if (r.zero) return 0.0;
    return ex_local * (pbe_enhancement(r.s * r.s).fx - 1.0);
}

}  // namespace xc
