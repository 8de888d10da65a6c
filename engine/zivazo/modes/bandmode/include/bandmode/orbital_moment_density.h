#pragma once
// The orbital-moment density of an atomic sphere from the band pass's site
// density matrices and the head and tail radial functions of its channels.

#include "bandmode/density_closing.h"

#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace bandmode {

// One atom in one panel, spins from 1, tail energies from 1.
struct OrbitalMomentInputs {
    int nspin = 1, nkap = 1, lmaxt = -1, nrad = -1;
    std::vector<double> tail_scale;   // t_l, l = 0..lmaxt
    // Radial tail and head functions at point r of channel (l, kappa) and spin s.
    std::function<cplx(int r, int l, int kappa, int s)> tail, head;
    std::function<bool(int l, int kappa)> is_head;
    // The record of spin s and tail energies (kappa, kappa'): rows belong to
    // kappa, columns to kappa'.
    std::function<SiteRecord(int s, int kappa, int kappa_p)> record;
};

// Adds this panel's contribution to m[mu + 1][r], the spherical components
// mu = -1, 0, 1 of the orbital-moment density (factor 1/sqrt(4 pi) included).
void add_orbital_moment_density(const OrbitalMomentInputs& in, std::array<std::vector<cplx>, 3>& m);

}  // namespace bandmode
