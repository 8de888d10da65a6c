/*
 * Builds the radial tables G = r f and O = r^2 df/dr for the spherical potential, and combines
 * such tables of neighbouring l into one component of a gradient. Both work point by point on the
 * radial mesh.
 */
#include "phonon_ptb/sphere_gradients.h"

#include "harmonics/gaunt.h"
#include "numkernels/radial_derivative.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace phonon_ptb {

void spherical_potential_gradient(std::span<const cplx> v, double znuc, int nrad, double h, std::span<const double> r,
                                  std::span<cplx> G, std::span<cplx> O) {
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    const auto n = static_cast<std::size_t>(nrad);
    std::vector<cplx> phi(n + 1), dphi(n + 1);
    phi[0] = 2 * znuc;
    for (std::size_t i = 1; i <= n; ++i) phi[i] = -r[i] * v[i] / s4pi;
    numkernels::DRSUB(phi, dphi, nrad, h, r);
    G[0] = -2 * s4pi * znuc;
    O[0] = 2 * s4pi * znuc;
    for (std::size_t i = 1; i <= n; ++i) {
        G[i] = r[i] * v[i];
        // From V = -sqrt(4 pi) phi / r follows r^2 dV/dr = sqrt(4 pi) (phi - r dphi/dr), whose
        // first part is -r V. For a pure Coulomb potential dphi vanishes and only that part
        // remains.
        O[i] = -r[i] * v[i] - s4pi * r[i] * dphi[i];
    }
}

void gradient_projection(int lp, int mp, int k, int lmax, int nrad, std::span<const cplx> G, std::span<const cplx> O,
                         const harmonics::GauntTable& gnt, std::span<cplx> P) {
    const auto np = static_cast<std::size_t>(nrad + 1);
    const double s = std::sqrt(4 * std::numbers::pi / 3);
    const int m = mp - k;
    const int out = lp * (lp + 1) + mp + 1;
    // P is cleared first, so a call replaces its contents, and it must not overlap G or O.
    for (std::size_t i = 0; i < np; ++i) P[i] = 0;
    auto add = [&](int l, double shift, cplx a) {
        // Zero-based start of channel (l, m): l = 2, m = -1 starts at 5 np.
        const auto at = static_cast<std::size_t>(l * (l + 1) + m) * np;
        for (std::size_t i = 0; i < np; ++i) P[i] += a * (O[at + i] + shift * G[at + i]);
    };
    if (lp >= 1 && std::abs(m) <= lp - 1)
        add(lp - 1, -(lp - 1.0), cplx(0, -s) * gnt(0, out, (lp - 1) * lp + m + 1));
    // The tables end at lmax, so the top channel has no upper neighbour to draw on.
    if (lp < lmax && std::abs(m) <= lp + 1)
        add(lp + 1, lp + 2.0, cplx(0, s) * gnt(0, out, (lp + 1) * (lp + 2) + m + 1));
}

}  // namespace phonon_ptb
