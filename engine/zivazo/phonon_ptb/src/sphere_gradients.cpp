#include "phonon_ptb/sphere_gradients.h"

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
        O[i] = -r[i] * v[i] - s4pi * r[i] * dphi[i];
    }
}

}  // namespace phonon_ptb
