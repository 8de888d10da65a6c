// The local correlation energies of the spin-polarised electron gas.  Every
// routine returns εc and the spin potentials
//   vσ = εc − (rs/3)∂εc/∂rs ± (1 ∓ ζ)∂εc/∂ζ.

#include "xc_common.h"

#include "engine/run_stop.h"

#include <cmath>

namespace xc {
namespace {

using detail::spin_potentials;

struct Prepared {
    bool empty = true;
    double n = 0.0, zeta = 0.0;
};

// A negative channel becomes 1e-10, and a total at or below 1e-9 counts as empty, so callers can
// divide by n and work with a finite rs. A zero channel stays zero: 0.1 and 0 give ζ = 1 exactly.
// Equal channels give ζ = 0 exactly, which the unpolarised branches test for. With 0.3 and 0.1, n
// is 0.4 and ζ is 0.5.
Prepared prepare(double up, double dn) {
    up = detail::raise_negative(up);
    dn = detail::raise_negative(dn);
    const double n = up + dn;
    if (n <= detail::TINY) return {};
    return {false, n, (up - dn) / n};
}

// von Barth-Hedin F(x) and dF/dx.
double vbh_f(double x) { return (1.0 + x * x * x) * std::log(1.0 + 1.0 / x) + x / 2.0 - x * x - 1.0 / 3.0; }
// The middle term is 1 + x³ times the logarithm's own derivative, −1/(x² + x), so x must be
// positive.
double vbh_df(double x) {
    return 3.0 * x * x * std::log(1.0 + 1.0 / x) - (1.0 + x * x * x) / (x * x + x) + 0.5 - 2.0 * x;
}

// One VWN fit: ε and the combination ε − (rs/3) dε/drs of its closed form.
struct VwnFit {
    // The last five follow from the first four and must change with them: q = √(4c − b²), k1 =
    // 2b/q, k2 = 2(b + 2·x0)/q, a3 = a/3 and kk = b·x0/(x0² + b·x0 + c).
    double a, b, c, x0, q, k1, k2, a3, kk;
};
constexpr VwnFit VWN_P{0.0621814, 3.72744, 12.9352, -0.10498, 6.1519908, 1.2117833, 1.1435257,
                       0.02072713333333333, -0.031167608};
constexpr VwnFit VWN_F{0.0310907, 7.060428, 18.0578, -0.325, 4.7309269, 2.9847935, 2.7100059,
                       0.010363566666666666, -0.1446006};

struct VwnValue {
    double e, v;  // ε and ε − (rs/3) dε/drs
};

// x is √rs and must be positive. Since (rs/3) d/drs = (x/6) d/dx, the bracket in v is that
// derivative with the arctangent terms folded in, and a3 stands where e has a. x0 is negative in
// both fits, so x − x0 cannot vanish.
VwnValue vwn(const VwnFit& f, double x) {
    const double X = x * x + f.b * x + f.c;
    const double at = std::atan(f.q / (2.0 * x + f.b));
    const double e = f.a * (std::log(x * x / X) + f.k1 * at +
                            (-f.kk) * (std::log((x - f.x0) * (x - f.x0) / X) + f.k2 * at));
    const double v = e - f.a3 * (1.0 - x * (x + f.b) / X -
                                 f.kk * (x / (x - f.x0) - f.x0 * x / X - x * (x + f.b) / X));
    return {e, v};
}

// Not interchangeable with detail::rs_of: pow with this truncated exponent can round differently
// from cbrt, and XC_LDAC4 and equal_spin_values must agree to the last bit.
double vwn_rs(double n) { return std::pow(4.0 * detail::PI * n / 3.0, -0.33333333333333); }

// Unpolarised: f(0) = f'(0) = 0 multiply every term of the ferromagnetic
// fit, so these are the general formula's values, bit for bit, without its
// fit.
LocalCorrelation vwn_unpolarised(const VwnValue& P) {
    // Returning P.v directly could change the last bit, because the general path also subtracts
    // the rounded difference P.e − P.v from P.e.
    const double common = P.e - (P.e - P.v);
    return {P.e, common, common};
}

}  // namespace

LocalCorrelation XC_LDAC13(double rho_up, double rho_dn, int ilda) {
    return detail::ldac13(rho_up, rho_dn, ilda, nullptr);
}

LocalCorrelation detail::ldac13(double rho_up, double rho_dn, int ilda, const CubeRoots* roots) {
    struct Set {
        double rp, rf, cp, cf;
    };
    static constexpr Set sets[] = {{30.0, 75.0, 0.0504, 0.0254}, {11.4, 15.9, 0.0666, 0.0406}, {21.0, 26.5, 0.045, 0.0357}};
    // Checked before the density, so a wrong code stops even at an empty point, and before ilda −
    // 1 indexes the table.
    if (ilda < 1 || ilda > 3) engine::TERMINATE("<EXCVXC>:WRONG ILDA");
    const Prepared p = prepare(rho_up, rho_dn);
    if (p.empty) return {};
    const Set& s = sets[ilda - 1];
    const double rs = detail::rs_of(p.n, roots);
    const double z = p.zeta;
    const double ep = -s.cp * vbh_f(rs / s.rp), ef = -s.cf * vbh_f(rs / s.rf);
    const double dep = -s.cp * vbh_df(rs / s.rp) / s.rp, def = -s.cf * vbh_df(rs / s.rf) / s.rf;
    // The divisor is 2^(4/3) − 2, so fz runs from 0 at ζ = 0 to 1 at ζ = ±1 and takes ec from ep
    // to ef. The factor in dfz is 4/3 over the same divisor.
    const double fz = (std::pow(1.0 + z, 4.0 / 3.0) + std::pow(1.0 - z, 4.0 / 3.0) - 2.0) / 0.5198420997897464;
    const double dfz = 2.564881401242048 * (std::cbrt(1.0 + z) - std::cbrt(1.0 - z));
    const double ec = ep + fz * (ef - ep);
    const double decrs = dep + fz * (def - dep);
    return spin_potentials(ec, rs / 3.0 * decrs, dfz * (ef - ep), z);
}

LocalCorrelation XC_LDAC4(double rho_up, double rho_dn) {
    const Prepared p = prepare(rho_up, rho_dn);
    if (p.empty) return {};
    const double z = p.zeta;
    const double rs = vwn_rs(p.n);
    const double x = std::sqrt(rs);
    const VwnValue P = vwn(VWN_P, x);
    if (z == 0.0) return vwn_unpolarised(P);
    const VwnValue F = vwn(VWN_F, x);
    const double fz = (std::pow(1.0 + z, 1.33333333333333) + std::pow(1.0 - z, 1.33333333333333) - 2.0) / 0.519842;
    const double dfz = 1.33333333333333 * (std::cbrt(1.0 + z) - std::cbrt(1.0 - z)) / 0.519842;
    const double R = 1.0 / (2.74208 + 3.182 * x + 0.09873 * x * x + 0.18268 * x * x * x);
    const double dR = -R * R * (1.591 / x + 0.09873 + 0.27402 * x);  // dR/drs
    const double z4 = z * z * z * z;
    // At ζ = ±1 this is 1 and R drops out; near ζ = 0 it is close to 1 − R.
    const double spin = 1.0 + (z4 - 1.0) * R;
    const double ec = P.e + fz * (F.e - P.e) * spin;
    // (rs/3)·dε/drs of each fit from its closed form.
    const double tp = P.e - P.v, tf = F.e - F.v;
    // R depends on rs too, so the product rule adds the term with dR.
    const double rs3_decrs = tp + fz * ((tf - tp) * spin + (F.e - P.e) * (z4 - 1.0) * rs / 3.0 * dR);
    const double deczeta = (F.e - P.e) * (dfz * spin + 4.0 * z * z * z * fz * R);
    return spin_potentials(ec, rs3_decrs, deczeta, z);
}

XcValues detail::equal_spin_values(double rho) {
    // EXCVXC's sums for ρ↑ = ρ↓: both channels alike, ζ = 0 exactly.
    const LocalExchange x = detail::local_exchange(2.0 * rho);
    LocalCorrelation c;
    const Prepared p = prepare(rho, rho);
    // Must mirror XC_LDAC4 at ζ = 0. A rho of 5e-10 sums to exactly the 1e-9 threshold and gets no
    // correlation.
    if (!p.empty) c = vwn_unpolarised(vwn(VWN_P, std::sqrt(vwn_rs(p.n))));
    const double e = x.ex + c.ec, v = x.vx + c.vcup;
    return {e, e, v, v};
}

// Gives G = q0·ln(1 + 1/q1) and dG/drs for rs above zero. dq1 is dq1/drs, and the last term uses d
// ln(1 + 1/q)/dq = −1/(q² + q).
PwFit pw92_fit(double rs, double two_a, double alpha1, double beta1, double beta2, double beta3, double beta4) {
    const double sr = std::sqrt(rs);
    const double q0 = -two_a * (1.0 + alpha1 * rs);
    const double q1 = two_a * (beta1 * sr + beta2 * rs + beta3 * rs * sr + beta4 * rs * rs);
    const double dq1 = 0.5 * two_a * (beta1 / sr + 2.0 * beta2 + 3.0 * beta3 * sr + 4.0 * beta4 * rs);
    const double lg = std::log(1.0 + 1.0 / q1);
    return {q0 * lg, -two_a * alpha1 * lg - q0 * dq1 / (q1 * q1 + q1)};
}

LocalCorrelation XC_LDAC5(double rho_up, double rho_dn) { return detail::ldac5(rho_up, rho_dn, nullptr); }

LocalCorrelation detail::ldac5(double rho_up, double rho_dn, const CubeRoots* roots) {
    const Prepared p = prepare(rho_up, rho_dn);
    if (p.empty) return {};
    const double z = p.zeta;
    const double rs = detail::rs_of(p.n, roots);
    const PwFit P = pw92_fit(rs, 0.0621814, 0.2137, 7.5957, 3.5876, 1.6382, 0.49294);
    if (z == 0.0) {
        // Unpolarised: f(0) = f'(0) = 0, the polarised and stiffness fits
        // drop out exactly.
        const LocalCorrelation ha = spin_potentials(P.g, rs / 3.0 * P.dg, 0.0, 0.0);
        // The fits are in hartree; doubling gives rydberg and is exact in binary.
        return {2.0 * ha.ec, 2.0 * ha.vcup, 2.0 * ha.vcdn};
    }
    const PwFit F = pw92_fit(rs, 0.0310907, 0.20548, 14.1189, 6.1977, 3.3662, 0.62517);
    const PwFit A = pw92_fit(rs, 0.0337738, 0.11125, 10.357, 3.6231, 0.88026, 0.49671);  // −αc
    // f''(0) = (8/9)/0.5198421; dividing by it makes the small-ζ energy change −A.g·ζ²/2.
    constexpr double fzz = 1.709921;
    const double f = (std::pow(1.0 + z, 1.33333333333333) + std::pow(1.0 - z, 1.33333333333333) - 2.0) / 0.5198421;
    const double df =
        1.33333333333333 * (std::pow(1.0 + z, 0.33333333333333) - std::pow(1.0 - z, 0.33333333333333)) / 0.5198421;
    const double z3 = z * z * z, z4 = z3 * z;
    // The spin stiffness αc = −G lowers the energy of the polarised gas, so
    // the fitted −αc enters with a minus sign.
    const double ec = P.g * (1.0 - f * z4) + F.g * f * z4 - A.g * f * (1.0 - z4) / fzz;
    const double ecrs = P.dg * (1.0 - f * z4) + F.dg * f * z4 - A.dg * f * (1.0 - z4) / fzz;
    const double eczeta = 4.0 * z3 * f * (F.g - P.g + A.g / fzz) + df * (z4 * F.g - z4 * P.g - (1.0 - z4) * A.g / fzz);
    const LocalCorrelation ha = spin_potentials(ec, rs / 3.0 * ecrs, eczeta, z);
    return {2.0 * ha.ec, 2.0 * ha.vcup, 2.0 * ha.vcdn};
}

}  // namespace xc
