#pragma once
// The velocity matrices of the older engine's optics task in the
// tight-binding loop: the spherical components c = -1, 0, +1 of the
// k-derivative of the Bloch Hamiltonian, first in the orbital basis
// (OPT_FTBDHK), then between the band states of the band pass
// (OPT_BANDMAT).  The derivative takes the lattice translation t_L of each
// bond alone, with the factor -a/2: V(c) = -(a/2) sum TMAT rho_c(t_L) P,
// rho_-1 = (t_x - i t_y)/sqrt 2, rho_0 = t_z, rho_+1 = -(t_x + i t_y)/sqrt 2;
// for a cell of one atom that is i/2 times the velocity dH/dK (Ry bohr) in
// spherical components.  Band state j = nspin (b - 1) + s.

#include "tbbands/tb_band_pass.h"

#include <array>
#include <span>
#include <vector>

namespace devuzu6 {

struct VelocityMatrices {
    int order = 0;
    std::array<std::vector<cplx>, 3> V;  // component c at [c + 1], column-major
    cplx& at(int i, int j, int c) {
        return V[static_cast<std::size_t>(c + 1)][static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(order) * static_cast<std::size_t>(j - 1)];
    }
    cplx at(int i, int j, int c) const {
        return V[static_cast<std::size_t>(c + 1)][static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(order) * static_cast<std::size_t>(j - 1)];
    }
};

// OPT_FTBDHK: the orbital-basis matrices of main-mesh point ik; alat the
// lattice constant (bohr).
void OPT_FTBDHK(const TbBandPass& pass, int ik, double alat, VelocityMatrices& v);

// OPT_BANDMAT: Z^H V Z with the eigenvectors of ik from the eigenvector
// records, then the symmetry of an anti-Hermitian vector operator made
// exact: V(c)(i, j) = -(-1)^c conj V(-c)(j, i).
void OPT_BANDMAT(const TbBandPass& pass, int ik, VelocityMatrices& v);

// The symmetrisation step of OPT_BANDMAT alone.
void symmetrise_velocity(VelocityMatrices& v);

// OPT_DIPBND: the LMTO loop's dipole matrix DIPK of one point, the gradient
// between the basis functions (element (r, c, mu) at r + n (c + n (mu + 1)),
// n = nspin x the basis), in the band basis: Z^H DIPK Z with the point's
// band coefficients Z (basis rows, column nspin (b - 1) + s for band b and
// spin s), then the symmetry of an anti-Hermitian vector operator made
// exact.  The gradient is the velocity the sums take: <n|grad|n> =
// (i/2) dE_n/dk in Rydberg units.
void OPT_DIPBND(std::span<const cplx> dipk, std::span<const cplx> states, int n, int nspin, VelocityMatrices& v);

}  // namespace devuzu6
