// The outward integration of the radial equation at one energy.

#include "radial_ode.h"
#include "simpson_weights.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <cmath>
#include <string>
#include <vector>

namespace radial {

// Both couplings of l are tested with a small tolerance: for l = 1, j2 = 3 gives j = 1.5 and κ =
// −2, while j2 = 1 gives j = 0.5 and κ = 1. A j2 that fits neither returns 0, which make_equation
// turns into a stop.
int kappa_of(int l, int j2) {
    const double j = j2 / 2.0;
    if (std::fabs(j - 0.5 - l) <= 1e-10) return -(l + 1);
    if (std::fabs(j + 0.5 - l) <= 1e-10) return l;
    return 0;
}

namespace detail {

Equation make_equation(const char* routine, double e, double rv0, int l, int j2, int mode, double h) {
    // Without a nuclear charge (rv0 at or below 1e-5) the equation drops to mode 0 before the
    // checks below, so j2 is not looked at then. Callers must branch on eq.mode, not on the mode
    // they asked for.
    Equation eq{rv0 > 1e-5 ? mode : 0, l, 0, e, h};
    if (eq.mode < 0 || eq.mode > 2)
        engine::stop_in(routine, {"Radial integration mode " + std::to_string(mode) + " is not 0, 1 or 2."});
    if (eq.mode == 2) {
        eq.kappa = kappa_of(l, j2);
        // κ = 0 is no Dirac state: for l = 0 its start exponent is imaginary.
        if (eq.kappa == 0)
            engine::stop_in(routine, {"2j = " + std::to_string(j2) + " is not l - 1/2 or l + 1/2 for l = " +
                                      std::to_string(l) + " in the spin-orbit mode."});
    }
    return eq;
}

}  // namespace detail

RadschResult RADSCH(double e, std::span<const double> rv, int l, int j2, std::span<double> phi,
                    std::span<double> dphi, const MeshView& mesh, int mode) {
    const int n = mesh.nrad;
    detail::require_even_mesh("RADSCH", n);
    const detail::Equation eq = detail::make_equation("RADSCH", e, rv[0], l, j2, mode, mesh.h);
    const double s = mesh.s();
    const double b = detail::mesh_scale(s, n, mesh.h);
    std::vector<double> P(static_cast<std::size_t>(n) + 1, 0.0), Q(P.size(), 0.0), drv;
    if (eq.mode == 2) {
        drv.resize(P.size());
        LIB_DERIV1(rv, drv, n, mesh.h, mesh.r, s);
    }
    const double gamma = detail::start_gamma(eq, rv[0]);
    // Finds the first mesh point where the start formula exceeds 1e-14. Points before it keep P =
    // Q = 0, and the integration begins there.
    int i0 = 1;
    for (; i0 <= n; ++i0) {
        const double p = detail::start_p(eq, rv[0], gamma, mesh.r[i0]);
        if ((eq.mode == 2 ? std::fabs(p) : p) > 1e-14) {
            P[i0] = p;
            Q[i0] = detail::start_q(eq, rv[0], gamma, mesh.r[i0], p);
            break;
        }
    }
    if (i0 > n)
        engine::stop_in("RADSCH", {"The solution for l = " + std::to_string(l) +
                                   " stays below 1e-14 on the whole mesh; the mesh is too coarse near the nucleus."});
    RadschResult res;
    for (int i = i0; i < n; ++i) {
        double p = P[i], q = Q[i];
        detail::rk4_step(eq, rv, drv, mesh, b, i, +1, n, p, q);
        P[i + 1] = p;
        Q[i + 1] = q;
        if (P[i] * P[i + 1] < 0.0) ++res.nodes;
    }
    if (P[n] == 0.0)
        engine::stop_in("RADSCH", {"The solution for l = " + std::to_string(l) + " at E = " + std::to_string(e) +
                                   " has a node exactly at the sphere radius."});
    const double mass_s = 1.0 + (e + rv[n] / s) * C2INV;
    // In mode 0, φ = P/r and φ' = Q/r + lP/r², so sφ'/φ = sQ/P + l. The other modes have φ' =
    // MQ/r, hence the mass factor.
    res.dlog = eq.mode == 0 ? s * Q[n] / P[n] + l : (Q[n] / P[n]) * s * mass_s;

    double norm = 0.0;
    // P² is r²φ², so this scales φ to ∫r²φ² dr = 1 over the sphere.
    for (int i = 0; i <= n; ++i) norm += detail::simpson_weight(i, n) * mesh.dr[i] * P[i] * P[i];
    norm = std::sqrt(mesh.h * 0.3333333333333333 * norm);
    for (int i = 1; i <= n; ++i) {
        const double r = mesh.r[i];
        phi[i] = P[i] / (norm * r);
        if (eq.mode == 0) dphi[i] = Q[i] / (norm * r) + l * P[i] / (norm * r * r);
        else dphi[i] = (1.0 + (e + rv[i] / r) * C2INV) * Q[i] / (norm * r);
    }
    if (eq.mode == 0) {
        phi[0] = l == 0 ? 1.0 / norm : 0.0;
        // For l = 0 this is the cusp at the nucleus: rv[0] = 2Z gives φ'(0) = −Z φ(0).
        dphi[0] = l == 0 ? -rv[0] / (2.0 * norm) : (l == 1 ? 1.0 / norm : 0.0);
    } else {
        // A straight line through point 1 is carried back to r = 0.
        phi[0] = l == 0 ? phi[1] - mesh.r[1] * dphi[1] : 0.0;
        dphi[0] = l <= 1 ? dphi[1] : 0.0;
    }
    return res;
}

}  // namespace radial
