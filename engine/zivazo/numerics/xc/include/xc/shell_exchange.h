#pragma once
// The on-site exchange interaction of one orbital shell from the local
// exchange-correlation kernel: the change of the spin splitting of the
// exchange-correlation potential per unit magnetisation, weighted with the
// fourth power of the shell's radial function.

#include "radial/radial_solutions.h"

#include <array>
#include <complex>
#include <span>
#include <vector>

namespace xc {

// What the routine reads of one atom's sort and iteration.
struct ShellExchangeInput {
    int l = 0;       // orbital moment of the shell, 0 <= l <= lmaxt
    int lmaxt = 0;   // highest l of the sort's radial solutions
    int nspin = 1;   // spin channels, 1 or 2
    int ilda = 4;    // local functional
    int mode = 1;    // radial integration mode of the sort (0 or 1)
    radial::MeshView mesh;
    std::array<std::span<const double>, 2> rv;                 // −rV per spin (spin 1 only when nspin = 1)
    std::array<std::span<const double>, 2> enu;                // linearisation energies 0..lmaxt per spin
    std::array<std::span<const std::complex<double>>, 2> rho;  // Y00 density component per spin, 0..nrad
};

struct ShellExchange {
    int l = 0;
    std::vector<double> u;  // U(m1, m2, m3, m4), m = −l..l, m1 fastest
    double uav = 0.0;       // (1/(2l+1)²) Σ U(m, m, m', m')
    double at(int m1, int m2, int m3, int m4) const {
        const int d = 2 * l + 1;
        return u[static_cast<std::size_t>((m1 + l) + d * ((m2 + l) + d * ((m3 + l) + d * (m4 + l))))];
    }
};

ShellExchange XC_UMATRIX(const ShellExchangeInput& in);

}  // namespace xc
