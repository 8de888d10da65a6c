#pragma once
// The step coefficients of the radial equations in the mesh variable and the
// half-step values shared by the outward integrator, the first-order solver
// and the core search.

#include "radial/mesh.h"
#include "radial/radial_solutions.h"

#include <cmath>
#include <span>

namespace radial::detail {

// dP = a P + b Q, dQ = −c P − a Q per unit step of the mesh index.
struct Coefficients {
    double a, b, c, m;  // m: mass term (1 in mode 0)
};

struct Equation {
    int mode;  // effective mode
    int l;
    int kappa;
    double e;
    double h;

    // The coefficients at radius r, with drdx, rV and d(rV)/dr there.
    Coefficients at(double r, double drdx, double rv, double drv) const;
};

// The scale b of the mesh, from which half-step radii are formed.
inline double mesh_scale(double s, int n, double h) { return s / (std::exp(n * h) - 1.0); }

// Value of a tabulated f between points lo and lo+1: four-point
// interpolation, or the mean on an interval that touches `last` or 0.
inline double half_value(std::span<const double> f, int lo, int last) {
    if (lo + 1 >= last || lo < 1) return 0.5 * (f[lo] + f[lo + 1]);
    return (9.0 * (f[lo] + f[lo + 1]) - f[lo - 1] - f[lo + 2]) / 16.0;
}
template <class T>
inline T half_value_c(std::span<const T> f, int lo, int last) {
    if (lo + 1 >= last || lo < 1) return 0.5 * (f[lo] + f[lo + 1]);
    return (9.0 * (f[lo] + f[lo + 1]) - f[lo - 1] - f[lo + 2]) / 16.0;
}

// The parts of the coefficients at a radius that do not depend on the
// energy, for a search that tries many energies on one potential.
struct FixedPart {
    double r, hd, rvr, a0, hdr, n2;
};

inline FixedPart fixed_part(const Equation& eq, double r, double drdx, double rv, double drv) {
    FixedPart f;
    f.r = r;
    f.hd = eq.h * drdx;
    f.rvr = rv / r;
    f.a0 = f.hd * (eq.l + 1) / r;
    f.hdr = f.hd / r;
    f.n2 = (eq.kappa + 1) * C2INV * (f.rvr - drv);
    return f;
}

inline Coefficients at(const Equation& eq, const FixedPart& f) {
    const double ev = eq.e + f.rvr;  // E − V
    if (eq.mode == 0) return {f.a0, f.hd, f.hd * ev, 1.0};
    const double m = 1.0 + ev * C2INV;
    double bracket = ev - eq.l * (eq.l + 1) / (m * f.r * f.r);
    if (eq.mode == 2) bracket += f.n2 / (m * m * f.r * f.r);
    return {f.hdr, f.hd * m, f.hd * bracket, m};
}

inline Coefficients Equation::at(double r, double drdx, double rv, double drv) const {
    return detail::at(*this, fixed_part(*this, r, drdx, rv, drv));
}

// The coefficients of the equations at mesh point i.
inline Coefficients point_coefficients(const Equation& eq, std::span<const double> rv, std::span<const double> drv,
                                       const MeshView& m, int i) {
    return eq.at(m.r[i], m.dr[i], rv[i], drv.empty() ? 0.0 : drv[i]);
}

// One fourth-order Runge-Kutta step of the homogeneous equations from point
// i to point i + dir (dir = ±1), from the coefficients at its start, its
// middle and its end.
inline void rk4_step(const Coefficients& ci, const Coefficients& ch, const Coefficients& cj, int dir, double& p,
                     double& q) {
    auto f = [](const Coefficients& c, double P, double Q, double& dp, double& dq) {
        dp = c.a * P + c.b * Q;
        dq = -c.c * P - c.a * Q;
    };
    double k1p, k1q, k2p, k2q, k3p, k3q, k4p, k4q;
    f(ci, p, q, k1p, k1q);
    k1p *= dir, k1q *= dir;
    f(ch, p + k1p / 2, q + k1q / 2, k2p, k2q);
    k2p *= dir, k2q *= dir;
    f(ch, p + k2p / 2, q + k2q / 2, k3p, k3q);
    k3p *= dir, k3q *= dir;
    f(cj, p + k3p, q + k3q, k4p, k4q);
    k4p *= dir, k4q *= dir;
    p += (k1p + 2 * k2p + 2 * k3p + k4p) / 6.0;
    q += (k1q + 2 * k2q + 2 * k3q + k4q) / 6.0;
}

// The radius of the middle of the interval from lo to lo + 1.
inline double half_radius(double b, int lo, double h) { return b * (std::exp((lo + 0.5) * h) - 1.0); }

// The step from point i to i + dir with the coefficients at both points
// and the middle formed here.  `last`: the last point of the table.
inline void rk4_step(const Equation& eq, std::span<const double> rv, std::span<const double> drv, const MeshView& m,
                     double b, int i, int dir, int last, double& p, double& q) {
    const Coefficients ci = point_coefficients(eq, rv, drv, m, i);
    const Coefficients cj = point_coefficients(eq, rv, drv, m, i + dir);
    const int lo = dir > 0 ? i : i + dir;
    const double rh = half_radius(b, lo, m.h);
    const double rvh = half_value(rv, lo, last);
    const double drvh = drv.empty() ? 0.0 : half_value(drv, lo, last);
    rk4_step(ci, eq.at(rh, rh + b, rvh, drvh), cj, dir, p, q);
}

// Start of the outward solution at radius r: P and Q of the series.
struct Start {
    double gamma;  // exponent of modes 1 and 2
};

inline double start_p(const Equation& eq, double rv0, double gamma, double r) {
    if (eq.mode == 0) return std::pow(r, eq.l + 1) * (1.0 - rv0 * r / (2.0 * (eq.l + 1)));
    return std::pow(r, gamma);
}
inline double start_q(const Equation& eq, double rv0, double gamma, double r, double p) {
    if (eq.mode == 0) {
        if (rv0 <= 1e-5) return -eq.e * std::pow(r, eq.l + 2) / (2 * eq.l + 3);
        return -rv0 * std::pow(r, eq.l + 1) / (2.0 * (eq.l + 1));
    }
    return (gamma - 1.0) * p / (rv0 * C2INV);
}
inline double start_gamma(const Equation& eq, double rv0) {
    if (eq.mode == 1) return std::sqrt(eq.l * (eq.l + 1) + 1.0 - rv0 * rv0 * C2INV);
    if (eq.mode == 2) return std::sqrt(eq.l * (eq.l + 1) - eq.kappa - rv0 * rv0 * C2INV);
    return 0.0;
}

// Effective mode and κ, with the stops of inconsistent input.
Equation make_equation(const char* routine, double e, double rv0, int l, int j2, int mode, double h);

}  // namespace radial::detail
