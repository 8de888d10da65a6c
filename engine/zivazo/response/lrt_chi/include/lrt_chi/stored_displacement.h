#pragma once
// Which displacement a phonon DROFILE holds, told from its gradient part
// (group G).  The header carries q but no perturbation, and a file of
// another polarisation or atom put in a stored point's place has the same
// sizes.  The starting gradient of a displacement of atom t along the
// spherical component m is the gradient of t's own sphere density, zero in
// every other sphere; its l = 1 part is d rho_00 / dr times Y_1m, the
// non-spherical terms of the density adding other m only through their
// much smaller radial functions.  So the sphere that holds the gradient
// names the atom, and the largest l = 1 channel there the polarisation.

#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include <string>

namespace lrt_chi {

struct DisplacementInFile {
    bool known = false;  // false: no gradient part, or none that names one displacement
    int atom = 0;        // from 1
    int my = 0;          // -1, 0, 1
};

// The displacement of the gradient part of the file `layout` last read
// (all groups).
DisplacementInFile displacement_in(DroLayout& layout);

// Stops naming the file, the displacement it holds and the one the run reads
// it as, when the file's gradient part names another (my, iptb).  A file
// without a gradient that names one is let through.
void require_displacement(DroLayout& layout, int my, int iptb, const std::string& file, const std::string& routine);

// The interstitial gradient part of a phonon DPSFILE is i k_m(G) rho(G) for
// the plane-wave density rho of the ground state, the same for every atom:
// it names the polarisation, not the atom.  rho is real in space, rho(-G) =
// rho(G)*, so g(-G) = g(G)* k_m(G) / k_m(G)* for the file's own m, which
// the other two components' phases break at every wave off the axes.
// Returns the polarisation (-1, 0, 1) of the file `layout` last read (all
// groups), or 2 when its gradient part names none.
int polarisation_in(DpsLayout& layout, int nspin, int norbs);

// Stops naming the file, the polarisation it holds and the one the run
// reads it as, when the gradient part names another.
void require_polarisation(DpsLayout& layout, int nspin, int norbs, int my, int iptb, const std::string& file,
                          const std::string& routine);

}  // namespace lrt_chi
