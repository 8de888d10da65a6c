// Normalised partial waves, their energy derivatives and phases.

#include "simpson_weights.h"

#include "engine/run_stop.h"
#include "radial/radial_solutions.h"

#include <cmath>
#include <string>
#include <vector>

namespace radial {
namespace {

using cplx = std::complex<double>;
constexpr double PI = 3.141592653589793;

// These routines pass 2j = −1: they serve the modes without spin-orbit term.
void require_scalar_mode(const char* routine, int mode) {
    // The check stands here because an empty sphere drops to mode 0 in make_equation and would
    // pass there without a valid j.
    if (mode == 2)
        engine::stop_in(routine, {"The spin-orbit mode needs a j per state; this routine serves modes 0 and 1."});
}

// φ, φ' and φ̇, φ̇' at one energy.
struct Wave {
    // All four arrays run over points 0..nrad. The derivatives are complex because DELRADSCH works
    // with complex numbers; the routines below use their real parts.
    std::vector<double> phi, dphi;
    std::vector<cplx> phi1, dphi1;
    RadschResult res;
};

Wave solve(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode) {
    const std::size_t np = static_cast<std::size_t>(mesh.nrad) + 1;
    Wave w{std::vector<double>(np), std::vector<double>(np), std::vector<cplx>(np), std::vector<cplx>(np), {}};
    // RADSCH has to run first: DELRADSCH reads the φ and φ' it leaves in w.
    w.res = RADSCH(e, rv, l, -1, w.phi, w.dphi, mesh, mode);
    // One constant at all mesh points. A uniform shift of the potential acts like a shift of the
    // energy, so the response to it serves as the energy derivative φ̇.
    const std::vector<cplx> dv(np, cplx(-3.5449077018110318, 0.0));
    DELRADSCH(e, cplx(0.0, 0.0), rv, l, -1, dv, w.phi1, w.dphi1, w.phi, w.dphi, mesh, mode);
    return w;
}

EnuValues boundary_values(const Wave& w, int l, const MeshView& mesh) {
    const int n = mesh.nrad;
    const double s = mesh.s();
    EnuValues v;
    v.phis = w.phi[n];
    v.phidots = w.phi1[n].real();
    v.dphis = w.dphi[n];
    v.dphidots = w.dphi1[n].real();
    // φ̇(s) is a divisor in dlogdots below, so a zero stops the run here.
    if (v.phidots == 0.0)
        engine::stop_in("RADSCH_ENU", {"The energy derivative of the l = " + std::to_string(l) +
                                       " solution vanishes at the sphere radius."});
    v.dlogs = s * w.dphi[n] / w.phi[n];
    // The node count keeps the phase continuous in energy. As D falls to −∞ with 1 node the phase
    // rises to 2; once the new node is inside, D restarts from +∞ with 2 nodes, again at 2. D = 0
    // with 1 node gives 1.5.
    v.phases = w.res.nodes + 0.5 - std::atan(v.dlogs) / PI;
    // The logarithmic derivative of φ̇ comes from the Wronskian relation s²(φ'φ̇ − φφ̇') = 1,
    // which needs φ normalised in the sphere, and not from dphidots.
    v.dlogdots = v.dlogs - 1.0 / (s * v.phis * v.phidots);
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double x = mesh.r[i] * w.phi1[i].real();
        sum += detail::simpson_weight(i, n) * mesh.dr[i] * x * x;
    }
    // The integral of r²φ̇² over the sphere, with the same weights that normalise φ in RADSCH.
    v.pdots = mesh.h * 0.3333333333333333 * sum;
    return v;
}

}  // namespace

EnuValues enu_values(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode) {
    require_scalar_mode("RADSCH_ENU", mode);
    return boundary_values(solve(e, l, rv, mesh, mode), l, mesh);
}

EnuValues enu_values(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode,
                     std::span<double> phi, std::span<double> phidot) {
    require_scalar_mode("RADSCH_ENU", mode);
    const Wave w = solve(e, l, rv, mesh, mode);
    for (int i = 0; i <= mesh.nrad; ++i) {
        phi[i] = w.phi[i];
        phidot[i] = w.phi1[i].real();
    }
    return boundary_values(w, l, mesh);
}

// Leaves out the boundary values, so a φ̇ that vanishes at the sphere radius does not stop the run
// here as it does in enu_values.
void partial_wave(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode, std::span<double> phi,
                  std::span<double> phidot) {
    require_scalar_mode("RADSOL", mode);
    const Wave w = solve(e, l, rv, mesh, mode);
    for (int i = 0; i <= mesh.nrad; ++i) {
        phi[i] = w.phi[i];
        phidot[i] = w.phi1[i].real();
    }
}

// Both e and out are indexed by l and need lmax + 1 entries.
void RADSCH_ENU(std::span<const double> e, std::span<EnuValues> out, std::span<const double> rv, int lmax,
                const MeshView& mesh, int mode) {
    require_scalar_mode("RADSCH_ENU", mode);
    for (int l = 0; l <= lmax; ++l) out[l] = enu_values(e[l], l, rv, mesh, mode);
}

void RADSOL(std::span<const double> enu, std::span<double> phi, std::span<double> phidot, std::span<double> dphi,
            std::span<double> dphidot, std::span<const double> rv, int lmax, int nradmax, const MeshView& mesh,
            int mode) {
    require_scalar_mode("RADSOL", mode);
    // The arrays hold one column of nradmax + 1 points per l: with nradmax = 400, l = 2 starts at
    // 802. nrad must not exceed nradmax, or a column would run into the next; entries beyond nrad
    // are left untouched.
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    for (int l = 0; l <= lmax; ++l) {
        const Wave w = solve(enu[l], l, rv, mesh, mode);
        const std::size_t c = stride * static_cast<std::size_t>(l);
        for (int i = 0; i <= mesh.nrad; ++i) {
            phi[c + i] = w.phi[i];
            dphi[c + i] = w.dphi[i];
            phidot[c + i] = w.phi1[i].real();
            dphidot[c + i] = w.dphi1[i].real();
        }
    }
}

void RADSOL_DDOT(std::span<const double> enu, std::span<double> phi, std::span<double> phidot, std::span<double> dphi,
                 std::span<double> dphidot, std::span<double> phiddot, std::span<double> dphiddot,
                 std::span<const double> rv, int lmax, int nradmax, const MeshView& mesh, int mode) {
    require_scalar_mode("RADSOL_DDOT", mode);
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    // Offsets from enu[l] in steps of 0.025, in rising order. The formulas below rely on the
    // positions: w[2] is the unshifted solution, w[0] and w[4] are the outer ones.
    const double shifts[5] = {-0.05, -0.025, 0.0, 0.025, 0.05};
    for (int l = 0; l <= lmax; ++l) {
        std::vector<Wave> w;
        // Five full solutions per l, so a stop at one of the shifted energies ends the run too.
        for (double d : shifts) w.push_back(solve(enu[l] + d, l, rv, mesh, mode));
        const std::size_t c = stride * static_cast<std::size_t>(l);
        for (int i = 0; i <= mesh.nrad; ++i) {
            phi[c + i] = w[2].phi[i];
            dphi[c + i] = w[2].dphi[i];
            phidot[c + i] = w[2].phi1[i].real();
            dphidot[c + i] = w[2].dphi1[i].real();
            // Five-point central difference of φ̇ in energy, with the divisor 12 · 0.025 = 0.3. If
            // φ̇ grows with slope a, the outer pair gives −0.1a and the inner pair 8 · 0.05a =
            // 0.4a; together 0.3a, which divides to a. A change of the offsets needs a new divisor
            // here and in the line for dphiddot.
            phiddot[c + i] =
                (w[0].phi1[i] - w[4].phi1[i] + 8.0 * (w[3].phi1[i] - w[1].phi1[i])).real() / 0.30000000000000004;
            dphiddot[c + i] =
                (w[0].dphi1[i] - w[4].dphi1[i] + 8.0 * (w[3].dphi1[i] - w[1].dphi1[i])).real() / 0.30000000000000004;
        }
    }
}

Phase RAD_PHASE(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode) {
    require_scalar_mode("RAD_PHASE", mode);
    const std::size_t np = static_cast<std::size_t>(mesh.nrad) + 1;
    std::vector<double> phi(np), dphi(np);
    const RadschResult r = RADSCH(e, rv, l, -1, phi, dphi, mesh, mode);
    const double ps = phi[static_cast<std::size_t>(mesh.nrad)];
    // The second value is the energy derivative of the first. For a normalised φ, dD/dE =
    // −1/(sφ(s)²), and the arctangent adds the factor −1/(π(1 + D²)). With D = 0, s = 2 and φ(s) =
    // 1 it is 1/(2π), about 0.159.
    return {r.nodes + 0.5 - std::atan(r.dlog) / PI, 1.0 / (PI * (1.0 + r.dlog * r.dlog) * mesh.s() * ps * ps)};
}

}  // namespace radial
