// First-order change of a radial solution: the radial equations varied to
// first order in V and E, integrated outward with the same scheme and made
// orthogonal to the zeroth-order solution.

#include "radial_ode.h"
#include "simpson_weights.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <cmath>
#include <vector>

namespace radial {

using cplx = std::complex<double>;

// Needs phi and dphi of the same equation at energy e, with P = r phi normalised to 1; the
// projection at the end relies on that. phi1 and dphi1 receive the response to the perturbation dv
// and the energy shift de.
void DELRADSCH(double e, cplx de, std::span<const double> rv, int l, int j2, std::span<const cplx> dv,
               std::span<cplx> phi1, std::span<cplx> dphi1, std::span<const double> phi, std::span<const double> dphi,
               const MeshView& mesh, int mode) {
    const int n = mesh.nrad;
    detail::require_even_mesh("DELRADSCH", n);
    const double sqrt4pi = 3.5449077018110318;
    std::vector<cplx> W(static_cast<std::size_t>(n) + 1);
    // The equations see dv and de only through W. Dividing by √(4π) multiplies dv by the constant
    // harmonic Y00.
    for (int i = 0; i <= n; ++i) W[i] = dv[i] / sqrt4pi - de;
    const detail::Equation eq = detail::make_equation("DELRADSCH", e, rv[0], l, j2, mode, mesh.h);
    const double s = mesh.s(), b = detail::mesh_scale(s, n, mesh.h);
    const double c4inv = 1.77231655614244e-10;

    // The amplitude of the series is read off the first nonzero phi; a phi that is zero throughout
    // offers none.
    int i0 = 1;
    while (i0 <= n && phi[i0] == 0.0) ++i0;
    if (i0 > n) engine::TERMINATE("<DELRADSCH>:: I0.GT.NRAD");

    std::vector<double> drv;
    if (eq.mode == 2) {
        drv.resize(static_cast<std::size_t>(n) + 1);
        LIB_DERIV1(rv, drv, n, mesh.h, mesh.r, s);
    }
    auto mass = [&](double r, double rvr) { return 1.0 + (e + rvr / r) * C2INV; };
    // Zeroth order at the mesh points.
    std::vector<double> P(W.size(), 0.0), Q(W.size(), 0.0);
    for (int i = 1; i <= n; ++i) {
        P[i] = phi[i] * mesh.r[i];
        // Inverts φ' = M Q/r. Mode 0 leaves Q at zero, because its source terms do not use it.
        if (eq.mode != 0) Q[i] = dphi[i] * mesh.r[i] / mass(mesh.r[i], rv[i]);
    }

    std::vector<cplx> dP(W.size(), 0.0), dQ(W.size(), 0.0);
    const double rv0 = rv[0];
    const double X = rv0 * C2INV;
    const int L = l;
    // Series at the origin.
    cplx c1 = 0.0, c2 = 0.0, bser = 0.0;
    double a = 0.0, gamma = 0.0;
    if (eq.mode == 0) {
        const double ri = mesh.r[i0];
        a = phi[i0] / (std::pow(ri, L) * (1.0 - rv0 * ri / (2.0 * (L + 1))));
        // Inserting c1 r^(L+3) into the second-order equation with the source a W[0] r^(L+1) gives
        // this divisor, 6 for L = 0.
        c1 = a * W[0] / double((L + 2) * (L + 3) - L * (L + 1));
        const double r1 = mesh.r[1], r2 = mesh.r[2];
        // Slope of W at the origin, from the parabola through points 0, 1 and 2.
        const cplx wp = (W[1] - W[0]) / (r1 * (1.0 - r1 / r2)) + (W[2] - W[0]) / (r2 * (1.0 - r2 / r1));
        c2 = (a * wp - (rv0 / (2.0 * (L + 1))) * a * W[0] - rv0 * c1) / double((L + 3) * (L + 4) - L * (L + 1));
    } else {
        // The root needs rv0²/c² below L (L + 1) + 1, and the lines below divide by rv0, so this
        // branch cannot take rv0 = 0.
        gamma = std::sqrt(L * (L + 1) + 1.0 - rv0 * rv0 * C2INV);
        a = phi[i0] / std::pow(mesh.r[i0], gamma - 1.0);
        bser = a * W[0] * (-2.6625676e-5 * rv0 + (gamma - 1.0) / rv0) / (-(2.0 * gamma + 1.0));
    }
    auto series_p = [&](double r) -> cplx {
        if (eq.mode == 0) return c1 * std::pow(r, L + 3) + c2 * std::pow(r, L + 4);
        return bser * std::pow(r, gamma + 1.0);
    };
    auto series_q = [&](double r) -> cplx {
        // Q = P' - (L + 1) P/r turns the powers L + 3 and L + 4 into the factors 2 and 3.
        if (eq.mode == 0) return 2.0 * c1 * std::pow(r, L + 2) + 3.0 * c2 * std::pow(r, L + 3);
        // From δP' = M δQ + δP/r − (W/c²) Q with M → X/r and Q = (γ−1) A r^γ / X.
        return (std::pow(r, gamma + 1.0) / X) * (gamma * bser + (gamma - 1.0) * a * W[0] / rv0);
    };
    // Integration starts at the first point where the series exceeds 1e-14. Earlier points keep
    // the series value in dP and zero in dQ.
    int i1 = 1;
    for (; i1 <= n; ++i1) {
        dP[i1] = series_p(mesh.r[i1]);
        if (std::abs(dP[i1]) > 1e-14) {
            dQ[i1] = series_q(mesh.r[i1]);
            break;
        }
    }

    // The source factor F of the Q equation.
    auto source_f = [&](double r, double m, double rvr, double drvr) {
        if (eq.mode == 0) return 1.0;
        // F is the derivative of the bracket in the Q equation with respect to E - V: the mass
        // term depends on the energy too, so a change W acts through it as well. For l = 0 in mode
        // 1, F is 1.
        double f = 1.0 + L * (L + 1) * C2INV / (m * m * r * r);
        if (eq.mode == 2) f -= 2.0 * (eq.kappa + 1) * (rvr / r - drvr) * c4inv / (m * m * m * r * r);
        return f;
    };
    struct Stage {
        // What one Runge-Kutta stage needs at one radius: the coefficients, the step, and the
        // zeroth-order P, Q, F and W of the source.
        detail::Coefficients c;
        double hd, p, q, f;
        cplx w;
    };
    auto stage_at_mesh = [&](int i) {
        const double d = drv.empty() ? 0.0 : drv[i];
        const detail::Coefficients c = eq.at(mesh.r[i], mesh.dr[i], rv[i], d);
        return Stage{c, mesh.h * mesh.dr[i], P[i], Q[i], source_f(mesh.r[i], c.m, rv[i], d), W[i]};
    };
    std::span<const double> sphi(phi), sdphi(dphi);
    std::span<const cplx> sw(W);
    for (int i = std::max(i1, 1); i < n; ++i) {
        const double rh = b * (std::exp((i + 0.5) * mesh.h) - 1.0);
        const double rvh = detail::half_value(rv, i, n);
        const double drvh = drv.empty() ? 0.0 : detail::half_value(drv, i, n);
        const detail::Coefficients ch = eq.at(rh, rh + b, rvh, drvh);
        // phi is interpolated and then multiplied by the middle radius; the half-step Q is formed
        // from dphi in the same way.
        const double ph = detail::half_value(sphi, i, n) * rh;
        const double qh = eq.mode == 0 ? 0.0 : detail::half_value(sdphi, i, n) * rh / ch.m;
        const Stage h{ch, mesh.h * (rh + b), ph, qh, source_f(rh, ch.m, rvh, drvh), detail::half_value_c(sw, i, n)};
        const Stage s0 = stage_at_mesh(i), s1 = stage_at_mesh(i + 1);
        auto f = [&](const Stage& st, cplx p, cplx q, cplx& dp, cplx& dq) {
            // The mass term changes by -W/c², which puts a source into the P equation in modes 1
            // and 2.
            const cplx sp = eq.mode == 0 ? cplx(0.0) : -st.hd * st.w * st.q * C2INV;
            dp = st.c.a * p + st.c.b * q + sp;
            dq = -st.c.c * p - st.c.a * q + st.hd * st.w * st.f * st.p;
        };
        cplx k1p, k1q, k2p, k2q, k3p, k3q, k4p, k4q;
        const cplx p = dP[i], q = dQ[i];
        // Both middle stages share h, so the interpolation is done once per step.
        f(s0, p, q, k1p, k1q);
        f(h, p + k1p / 2.0, q + k1q / 2.0, k2p, k2q);
        f(h, p + k2p / 2.0, q + k2q / 2.0, k3p, k3q);
        f(s1, p + k3p, q + k3q, k4p, k4q);
        dP[i + 1] = p + (k1p + 2.0 * k2p + 2.0 * k3p + k4p) / 6.0;
        dQ[i + 1] = q + (k1q + 2.0 * k2q + 2.0 * k3q + k4q) / 6.0;
    }
    if (i1 > n) std::fill(dQ.begin(), dQ.end(), cplx(0.0));

    // Any multiple of the zeroth-order solution may be added to the response; subtracting this
    // overlap makes P and the result orthogonal.
    cplx overlap = 0.0;
    for (int i = 0; i <= n; ++i) overlap += detail::simpson_weight(i, n) * mesh.dr[i] * P[i] * dP[i];
    overlap *= 0.333333333333333 * mesh.h;
    // dP/r vanishes at the origin, which leaves the subtracted multiple of phi.
    phi1[0] = -overlap * phi[0];
    dphi1[0] = -overlap * dphi[0];
    for (int i = 1; i <= n; ++i) {
        const double r = mesh.r[i];
        phi1[i] = dP[i] / r - overlap * phi[i];
        if (eq.mode == 0) dphi1[i] = dQ[i] / r + double(L) * dP[i] / (r * r) - overlap * dphi[i];
        else dphi1[i] = (mass(r, rv[i]) * dQ[i] - Q[i] * W[i] * C2INV) / r - overlap * dphi[i];
    }
}

}  // namespace radial
