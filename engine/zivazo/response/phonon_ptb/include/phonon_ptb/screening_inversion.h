#pragma once
// SCREEN: the static dielectric matrix of the polarizability set,
// eps(i, j) = delta_ij - v_j chi(i, j) with the spin-summed polarizability
// chi and the Coulomb kernel v_j = 8 pi / |k_j|^2 (Rydberg units, k_j =
// 2 pi |q + G_j| / a), its inverse, and the screened interaction
// W(r, c) = v_r eps^-1(r, c).  A member with q + G = 0 has no kernel: its
// column of eps is the unit column and its diagonal of eps^-1 is set to
// 1e-14 after the inversion.  Prints, per member, the dielectric constant
// 1 / eps^-1(j, j) and the screening length it implies.

#include "lattice/vec3.h"

#include <complex>
#include <span>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

struct ScreeningInput {
    int lplz = 1;                        // 0: no screening, nothing is done
    int nplz = 0, nplzmem = 0;           // members; leading dimension of the matrices
    std::span<const lattice::Vec3> qgplz;  // q + G per member, units 2 pi / a
    std::span<const cplx> plzmat;        // (nplzmem, nplzmem, nspin), column by column
    int nspin = 1;
    double alat = 1.0;
    int lscreen = 1;                     // 0: W is the bare kernel
};

struct ScreeningMatrices {
    std::vector<cplx> epsinv, scrw;      // (nplzmem, nplzmem); empty until the first screening
    cplx eps(int i, int j, int ld) const { return epsinv[static_cast<std::size_t>((i - 1) + ld * (j - 1))]; }
    cplx w(int i, int j, int ld) const { return scrw[static_cast<std::size_t>((i - 1) + ld * (j - 1))]; }
};

// A failed inversion (an empty or singular matrix) stops with
// "<SCREEN>:: ERROR IN INVERSION".
void SCREEN(const ScreeningInput& in, ScreeningMatrices& out);

}  // namespace phonon_ptb
