// Gradient corrections to correlation, PW91 and PBE, with the potentials of
// the published reference form: functional derivatives of ∫ n H d³r written
// through rs, ζ, t and the reduced invariants
//   uu = ∇n·∇|∇n| / (n² (2 g ks)³),  vv = ∇²n / (n (2 g ks)²),
//   ww = ∇n·∇ζ / (n (2 g ks)²).
// The derivatives of the local εc come from the local potentials of the
// chosen ILDA, so the correction sits on whichever local correlation is used.
// Internally in Hartree; the results are returned in Ry.

#include "xc_common.h"

#include <cmath>

namespace xc {
namespace {

struct CorrelationInput {
    bool zero = true;
    double rs, zeta, g, t, uu, vv, ww;
    double ec, ecrs, eczet;  // Hartree
    double n, abs_g, gks2;
    Gradient gn;
};

// The inputs of the energy: densities, ζ, rs, g and t.  Empty (zero) where
// the density or its gradient is below TINY.
// From n above TINY, ζ and |∇n|.
// Those of the density alone (all but t and |∇n|).
CorrelationInput density_input(double n, double zeta, const LocalCorrelation& local, const detail::CubeRoots* roots) {
    CorrelationInput c;
    c.zero = false;
    c.zeta = zeta;
    c.rs = detail::rs_of(n, roots);
    // An unpolarised point (ζ exactly 0) gives g = 1 exactly.
    c.g = c.zeta == 0.0 ? 1.0 : (std::cbrt((1.0 + c.zeta) * (1.0 + c.zeta)) + std::cbrt((1.0 - c.zeta) * (1.0 - c.zeta))) / 2.0;
    const double kf = detail::kf_of(n, roots);
    const double ks = std::sqrt(4.0 * kf / detail::PI);
    c.gks2 = 2.0 * c.g * ks;
    c.n = n;
    c.ec = local.ec / 2.0;
    return c;
}

CorrelationInput energy_input(double n, double zeta, double abs_g, const LocalCorrelation& local,
                              const detail::CubeRoots* roots) {
    if (abs_g <= detail::TINY) return {};
    CorrelationInput c = density_input(n, zeta, local, roots);
    c.t = abs_g / (c.gks2 * n);
    c.abs_g = abs_g;
    return c;
}

CorrelationInput reduce_for_energy(const SpinDensities& p, const LocalCorrelation& local,
                                   const detail::CubeRoots* roots) {
    const double up = detail::raise_negative(p.rho_up), dn = detail::raise_negative(p.rho_dn);
    const double n = up + dn;
    if (n <= detail::TINY) return {};
    const Gradient gn = detail::add(p.grad_up, p.grad_dn);
    const double gn2 = detail::dot(gn, gn);
    CorrelationInput c = energy_input(n, (up - dn) / n, std::sqrt(gn2), local, roots);
    c.gn = gn;
    return c;
}

// The invariants of the second derivatives and of the spin gradient
// (∇n·∇ζ, gn_gzeta) that the potentials need.
// The potentials' derivatives of the local εc, of the density alone.
void add_density_potential_inputs(CorrelationInput& c, const LocalCorrelation& local) {
    const double vup = local.vcup / 2.0, vdn = local.vcdn / 2.0;
    c.eczet = (vup - vdn) / 2.0;
    c.ecrs = 3.0 / c.rs * (c.ec - ((1.0 + c.zeta) * vup + (1.0 - c.zeta) * vdn) / 2.0);
}

void add_potential_inputs(CorrelationInput& c, double gdg, double lap, double gn_gzeta, const LocalCorrelation& local) {
    const double n = c.n, gks2 = c.gks2;
    c.uu = gdg / (n * n * gks2 * gks2 * gks2);
    c.vv = lap / (n * gks2 * gks2);
    c.ww = gn_gzeta / (n * gks2 * gks2);
    add_density_potential_inputs(c, local);
}

// All inputs: those of the energy and the invariants of the second
// derivatives and of the spin gradient that the potentials need.
CorrelationInput reduce(const SpinDensities& p, const LocalCorrelation& local, const detail::CubeRoots* roots) {
    CorrelationInput c = reduce_for_energy(p, local, roots);
    if (c.zero) return c;
    const Gradient& gn = c.gn;
    const double n = c.n, gn2 = detail::dot(gn, gn);
    Hessian h;
    for (int i = 0; i < 9; ++i) h[i] = p.hess_up[i] + p.hess_dn[i];
    const double gn_gzeta = (detail::dot(detail::sub(p.grad_up, p.grad_dn), gn) - c.zeta * gn2) / n;
    add_potential_inputs(c, detail::grad_dot_grad_abs(gn, h, c.abs_g), p.lap_up + p.lap_dn, gn_gzeta, local);
    return c;
}

// An unpolarised point from the factors of its density: ζ = 0 exactly, and
// ∇n·∇ζ, which the general form takes as (0 − 0·|∇n|²)/n, is +0.  The
// quotients of energy_input and add_potential_inputs, each the same.
// Inlined and built in the one record it returns, so that its fields live
// in registers: built in memory and read back, the record cost more than
// its quotients.
[[gnu::always_inline]] inline CorrelationInput reduce(const detail::UnpolarisedGradient& q,
                                                      const UnpolarisedDensityTerms& d) {
    CorrelationInput c{};
    if (q.n <= detail::TINY || q.abs_g <= detail::TINY) return c;
    c.zero = false;
    c.zeta = 0.0;
    c.rs = d.rs;
    c.g = d.g;
    c.t = q.abs_g / d.t_den;
    c.n = d.n;
    c.abs_g = q.abs_g;
    c.gks2 = d.gks2;
    c.ec = d.ec;
    if (!d.energy_only) {
        c.uu = q.gdg / d.uu_den;
        c.vv = q.lap / d.vv_den;
        c.ww = d.ww;
        c.eczet = d.eczet;
        c.ecrs = d.ecrs;
    }
    return c;
}

// Derivative of g with respect to ζ, kept finite at ζ = ±1 where the exact
// form has (1 ∓ ζ)^(-1/3): the fully polarised limit of the potential.
double g_zeta(double zeta) {
    if (zeta == 0.0) return 0.0;  // the two powers cancel exactly
    constexpr double eta = 1e-12;
    return (std::pow((1.0 + zeta) * (1.0 + zeta) + eta, -1.0 / 6.0) -
            std::pow((1.0 - zeta) * (1.0 - zeta) + eta, -1.0 / 6.0)) / 3.0;
}

// H0 = g³ (β/δ) ln(1 + δ t² (1 + A t²)/(1 + A t² + A² t⁴)), δ = 2α/β, with its
// derivatives in the reference form.  pref: the prefactor β/δ of the energy;
// beta_exp: β of the exponent of A = δ/(exp(−εc/(g³ β/δ)) − 1).
struct HTerms {
    double h, hrs, hrst, hz, ht, hzt, htt;
};

// H0 itself and the pieces its derivatives reuse.
struct HBase {
    double g3, b, b2, t2, t4, q4, q5, h;
};

// x / g, where UnitG says that g is exactly 1 (an unpolarised point), and
// x / 1 is x itself.
template <bool UnitG>
double over_g(double x, double g) {
    if constexpr (UnitG) return x;
    else return x / g;
}

// Its factors of the density alone: g³, A and A².
struct HDensity {
    double g3, b, b2;
};

HDensity h0_density(const CorrelationInput& c, double delt, double beta_exp) {
    HDensity r;
    const double g = c.g;
    r.g3 = g * g * g;
    const double pon = -c.ec * delt / (r.g3 * beta_exp);
    r.b = delt / (std::exp(pon) - 1.0);
    r.b2 = r.b * r.b;
    return r;
}

[[gnu::always_inline]] inline HBase h0_base(const CorrelationInput& c, const HDensity& d, double delt, double pref) {
    HBase r;
    r.g3 = d.g3;
    r.b = d.b;
    r.b2 = d.b2;
    r.t2 = c.t * c.t;
    r.t4 = r.t2 * r.t2;
    r.q4 = 1.0 + r.b * r.t2;
    r.q5 = 1.0 + r.b * r.t2 + r.b2 * r.t4;
    r.h = r.g3 * pref * std::log(1.0 + delt * r.q4 * r.t2 / r.q5);
    return r;
}

HBase h0_base(const CorrelationInput& c, double delt, double pref, double beta_exp) {
    return h0_base(c, h0_density(c, delt, beta_exp), delt, pref);
}

// The derivatives' factors of the density alone.
struct HTermsDensity {
    HDensity base;
    double g4, gz, bet, rsthrd, fac, bg, bec;
};

HTermsDensity h0_terms_density(const CorrelationInput& c, const HDensity& base, double delt, double pref,
                               double beta_exp) {
    HTermsDensity r;
    r.base = base;
    const double g = c.g, g3 = base.g3, b = base.b, b2 = base.b2;
    r.g4 = g3 * g;
    r.gz = g_zeta(c.zeta);
    r.bet = delt * pref;  // β of the prefactor terms
    r.rsthrd = c.rs / 3.0;
    r.fac = delt / b + 1.0;
    r.bg = -3.0 * b2 * c.ec * r.fac / (beta_exp * r.g4);
    r.bec = b2 * r.fac / (beta_exp * g3);
    return r;
}

template <bool UnitG>
[[gnu::always_inline]] inline HTerms h0_terms(const CorrelationInput& c, const HTermsDensity& d, double delt,
                                              double pref) {
    const HBase base = h0_base(c, d.base, delt, pref);
    const double g = c.g, g3 = base.g3;
    const double gz = d.gz, bet = d.bet;
    const double b = base.b, t = c.t, t2 = base.t2, t4 = base.t4, t6 = t4 * t2;
    const double q4 = base.q4, q5 = base.q5;
    HTerms r;
    r.h = base.h;
    const double rsthrd = d.rsthrd, bg = d.bg, bec = d.bec;
    const double q8 = q5 * q5 + delt * q4 * q5 * t2, q9 = 1.0 + 2.0 * b * t2;
    const double hb = -bet * g3 * b * t6 * (2.0 + b * t2) / q8;
    r.hrs = -rsthrd * hb * bec * c.ecrs;
    const double fact0 = 2.0 * delt - 6.0 * b, fact1 = q5 * q9 + q4 * q9 * q9;
    const double hbt = 2.0 * bet * g3 * t4 * ((q4 * q5 * fact0 - delt * fact1) / q8) / q8;
    r.hrst = rsthrd * t2 * hbt * bec * c.ecrs;
    r.hz = over_g<UnitG>(3.0 * gz * r.h, g) + hb * (bg * gz + bec * c.eczet);
    r.ht = 2.0 * bet * g3 * q9 / q8;
    r.hzt = over_g<UnitG>(3.0 * gz * r.ht, g) + hbt * (bg * gz + bec * c.eczet);
    const double fact2 = q4 * q5 + b * t2 * (q4 * q9 + q5), fact3 = 2.0 * b * q5 * q9 + delt * fact2;
    r.htt = 4.0 * bet * g3 * t * (2.0 * b / q8 - (q9 * fact3 / q8) / q8);
    return r;
}

HTerms h0_terms(const CorrelationInput& c, double delt, double pref, double beta_exp) {
    return h0_terms<false>(c, h0_terms_density(c, h0_density(c, delt, beta_exp), delt, pref, beta_exp), delt, pref);
}

template <bool UnitG>
[[gnu::always_inline]] inline GradientCorrelation assemble(const CorrelationInput& c, const HTerms& h, bool second) {
    const double t = c.t, t2 = t * t, gz = g_zeta(c.zeta);
    double comm = h.h + h.hrs + h.hrst + t2 * h.ht / 6.0 + 7.0 * t2 * t * h.htt / 6.0;
    const double pref = h.hz - over_g<UnitG>(gz * t2 * h.ht, c.g);
    const double fact5 = over_g<UnitG>(gz * (2.0 * h.ht + t * h.htt), c.g);
    comm = comm - pref * c.zeta - c.uu * h.htt - c.vv * h.ht - c.ww * (h.hzt - fact5);
    GradientCorrelation out{2.0 * h.h, 2.0 * (comm + pref), 2.0 * (comm - pref), {}};
    if (!second) return out;
    // ht = (1/t) ∂H/∂t and htt = d(ht)/dt; f = n·2H with t = |∇n|/(2 g ks n).
    const double f1 = 2.0 * t * h.ht / c.gks2;
    const double f2 = 2.0 * (h.ht + t * h.htt) / (c.gks2 * c.gks2 * c.n);
    out.second = detail::second_order(c.gn, c.abs_g, f1, f2);
    return out;
}

}  // namespace

GradientCorrelation XC_GGAC91(const SpinDensities& point, const LocalCorrelation& local) {
    return detail::ggac91(point, local, nullptr, true);
}

GradientCorrelation detail::ggac91(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots,
                                   bool second) {
    const CorrelationInput c = reduce(point, local, roots);
    if (c.zero) return {};
    constexpr double XNU = 15.75592, CC0 = 0.004235, CX = -0.001667212, ALF = 0.09;
    constexpr double C1 = 0.002568, C2 = 0.023266, C3 = 7.389e-6, C4 = 8.723, C5 = 0.472, C6 = 7.389e-2, A4 = 100.0;
    constexpr double BET = XNU * CC0, DELT = 2.0 * ALF / BET;
    HTerms h = h0_terms(c, DELT, BET / DELT, BET);

    const double g = c.g, g3 = g * g * g, g4 = g3 * g, gz = g_zeta(c.zeta);
    const double rs = c.rs, rs2 = rs * rs, rs3 = rs2 * rs, t = c.t, t2 = t * t, t4 = t2 * t2;
    const double kf = 1.91915829 / rs;  // (9π/4)^(1/3)/rs
    const double ks = std::sqrt(4.0 * kf / detail::PI);
    const double q6 = C1 + C2 * rs + C3 * rs2, q7 = 1.0 + C4 * rs + C5 * rs2 + C6 * rs3;
    const double cc = -CX + q6 / q7;
    const double r0 = (ks / kf) * (ks / kf), r1 = A4 * r0 * g4;
    const double coeff = cc - CC0 - 3.0 * CX / 7.0;
    const double r2 = XNU * coeff * g3, r3 = std::exp(-r1 * t2);
    const double h1 = r3 * r2 * t2;
    const double ccrs = (C2 + 2.0 * C3 * rs) / q7 - q6 * (C4 + 2.0 * C5 * rs + 3.0 * C6 * rs2) / (q7 * q7);
    const double r4 = rs / 3.0 * ccrs / coeff;
    const double fact4 = 2.0 - r1 * t2;
    h.h += h1;
    h.hrs += r3 * r2 * t2 * (-r4 + r1 * t2 / 3.0);
    h.hrst += r3 * r2 * t2 * (2.0 * r4 * (1.0 - r1 * t2) - 2.0 / 3.0 * r1 * t2 * fact4);
    h.hz += gz * r3 * r2 * t2 * (3.0 - 4.0 * r1 * t2) / g;
    h.ht += 2.0 * r3 * r2 * (1.0 - r1 * t2);
    h.hzt += 2.0 * gz * r3 * r2 * (3.0 - 11.0 * r1 * t2 + 4.0 * r1 * r1 * t4) / g;
    h.htt += 4.0 * r3 * r2 * r1 * t * (-2.0 + r1 * t2);
    return assemble<false>(c, h, second);
}

namespace {
constexpr double PBE_DELT = 2.1461407380248185;           // β/γ
constexpr double PBE_GAMMA_EXP = 0.5 / 16.081983799361694;  // γ of the exponent of A
constexpr double PBE_PREF = 0.06218138337135315 / 2.0;      // γ of the prefactor, Hartree
}  // namespace

GradientCorrelation XC_GGAC96(const SpinDensities& point, const LocalCorrelation& local) {
    return detail::ggac96(point, local, nullptr, true);
}

GradientCorrelation detail::ggac96(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots,
                                   bool second) {
    const CorrelationInput c = reduce(point, local, roots);
    if (c.zero) return {};
    return assemble<false>(c, h0_terms(c, PBE_DELT, PBE_PREF / 1.0, PBE_DELT * PBE_GAMMA_EXP), second);
}

void detail::pbe_correlation_density(const CubeRoots& roots, bool energy_only, UnpolarisedDensityTerms& d) {
    CorrelationInput c = density_input(d.n, 0.0, d.c, &roots);
    d.rs = c.rs;
    d.g = c.g;
    d.gks2 = c.gks2;
    d.ec = c.ec;
    d.t_den = c.gks2 * c.n;
    const HDensity h = h0_density(c, PBE_DELT, PBE_DELT * PBE_GAMMA_EXP);
    d.g3 = h.g3;
    d.b = h.b;
    d.b2 = h.b2;
    if (energy_only) return;
    const double n = c.n, gks2 = c.gks2;
    d.uu_den = n * n * gks2 * gks2 * gks2;
    d.vv_den = n * gks2 * gks2;
    d.ww = 0.0 / (n * gks2 * gks2);
    add_density_potential_inputs(c, d.c);
    d.ecrs = c.ecrs;
    d.eczet = c.eczet;
    const HTermsDensity t = h0_terms_density(c, h, PBE_DELT, PBE_PREF / 1.0, PBE_DELT * PBE_GAMMA_EXP);
    d.g4 = t.g4;
    d.gz = t.gz;
    d.bet = t.bet;
    d.rsthrd = t.rsthrd;
    d.fac = t.fac;
    d.bg = t.bg;
    d.bec = t.bec;
}

GradientCorrelation detail::ggac96_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d) {
    const CorrelationInput c = reduce(q, d);
    if (c.zero) return {};
    const HTermsDensity t{{d.g3, d.b, d.b2}, d.g4, d.gz, d.bet, d.rsthrd, d.fac, d.bg, d.bec};
    // ζ = 0: g is exactly 1.
    return assemble<true>(c, h0_terms<true>(c, t, PBE_DELT, PBE_PREF / 1.0), false);
}

double detail::ggac96_energy_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d) {
    const CorrelationInput c = reduce(q, d);
    if (c.zero) return 0.0;
    return 2.0 * h0_base(c, HDensity{d.g3, d.b, d.b2}, PBE_DELT, PBE_PREF / 1.0).h;
}

double XC_GGAC96_ENERGY(const SpinDensities& point, const LocalCorrelation& local) {
    return detail::ggac96_energy(point, local, nullptr);
}

double detail::ggac96_energy(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots) {
    const CorrelationInput c = reduce_for_energy(point, local, roots);
    if (c.zero) return 0.0;
    return 2.0 * h0_base(c, PBE_DELT, PBE_PREF / 1.0, PBE_DELT * PBE_GAMMA_EXP).h;
}

}  // namespace xc
