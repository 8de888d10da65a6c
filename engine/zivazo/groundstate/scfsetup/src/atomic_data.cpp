/*
 * Builds the logarithmic mesh for free atoms and turns a tabulated density into its electrostatic
 * potential with spline coefficients. Potentials are evaluated on the mesh they were built with,
 * after build_free_atom has filled the coefficients.
 */
#include "scfsetup/atomic_data.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numkernels/cubic_spline.h"
#include "radial/quadrature.h"

#include <cmath>

namespace scfsetup {
namespace {

constexpr double FOUR_PI = 12.566370614359172;
constexpr double LN60 = 4.0943445622221;

}  // namespace

AtomicMesh MAKESMT_ATMESH() {
    AtomicMesh m;
    // Chosen so that the step is 0.03125 and the last point falls on 60 a.u.; index 0 stays at r =
    // 0.
    const double x1 = LN60 - 0.03125 * (NRADAT - 1);
    m.HATOM = (LN60 - x1) / (NRADAT - 1);
    m.RATOM.assign(NRADAT + 1, 0.0);
    m.DRATOM.assign(NRADAT + 1, 0.0);
    for (int i = 1; i <= NRADAT; ++i) {
        m.RATOM[static_cast<std::size_t>(i)] = std::exp(x1 + (i - 1) * m.HATOM);
        // On r = exp(x) the derivative dr/dx is r itself.
        m.DRATOM[static_cast<std::size_t>(i)] = m.RATOM[static_cast<std::size_t>(i)];
    }
    return m;
}

double FreeAtom::potential(const AtomicMesh& mesh, double r) const {
    return numkernels::LIB_SPLVAL(NRADAT + 1, r, mesh.RATOM, VAT, b, c, d);
}

FreeAtom build_free_atom(const AtomicMesh& mesh, std::vector<double> rhoat, double znuc, const std::string& name,
                         const std::string& path) {
    FreeAtom a;
    a.RHOAT = std::move(rhoat);
    const auto n = static_cast<std::size_t>(NRADAT + 1);
    std::vector<double> f(n), g(n, 0.0), q(NRADAT), gi(NRADAT);
    for (std::size_t i = 0; i < n; ++i) {
        const double r = mesh.RATOM[i];
        // The running integral of f is the charge inside r; that of g, with one power of r less,
        // gives the potential of the shells outside.
        f[i] = FOUR_PI * r * r * a.RHOAT[i] * mesh.DRATOM[i];
        if (i > 0) g[i] = FOUR_PI * r * a.RHOAT[i] * mesh.DRATOM[i];
    }
    // The point at 60 a.u. stays out of both integrals.
    radial::LIB_SIMPSON(mesh.HATOM, std::span<const double>(f.data(), NRADAT), q);
    radial::LIB_SIMPSON(mesh.HATOM, std::span<const double>(g.data(), NRADAT), gi);
    a.charge = q[NRADAT - 1];
    const double gtot = gi[NRADAT - 1];
    engine::write_line(" Charge checking: " + kernels::format_G(znuc, 12, 5) + " " + kernels::format_G(a.charge, 12, 5) +
                       " " + kernels::format_A(name, 10) + ";" + path);

    a.VAT.assign(n, 0.0);
    for (int i = 1; i < NRADAT; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Charge inside r acts as if at the centre, charge outside through gtot - gi; the factor 2
        // is e squared in Rydberg units.
        a.VAT[u] = 2.0 * q[u] / mesh.RATOM[u] + 2.0 * (gtot - gi[u]);
    }
    for (int i = 1; i <= NRADAT; ++i) a.VAT[static_cast<std::size_t>(i)] -= 2.0 * znuc / mesh.RATOM[static_cast<std::size_t>(i)];
    // The nuclear term diverges at r = 0, so the origin takes its neighbour's value and the spline
    // stays finite.
    a.VAT[0] = a.VAT[1];
    // The last point has no integrals, so it repeats the value before it.
    a.VAT[NRADAT] = a.VAT[NRADAT - 1];
    a.b.assign(n, 0.0);
    a.c.assign(n, 0.0);
    a.d.assign(n, 0.0);
    numkernels::LIB_SPLINE(NRADAT + 1, mesh.RATOM, a.VAT, a.b, a.c, a.d);
    return a;
}

}  // namespace scfsetup
