#pragma once
// Method ratscf: the free atom of RATFILE's ctrl and conf sections solved
// self-consistently (spherical, the ctrl functional, relkey's radial
// equation), with the level energies and the Slater integrals of every conf
// orbital, which go back into the RATFILE tables.

#include "atomdata/free_atom.h"
#include "clustersolver/ratfile.h"

#include <ostream>
#include <span>

namespace atoms_mode {

// F^k of one orbital in Ry: 2 * int int u(r) u(r') r<^k / r>^(k+1), with u
// the orbital's radial density (normalised to 1) on the mesh.
double slater_integral(const radial::RadialMesh& mesh, std::span<const double> u, int k);

struct RatScfResult {
    atomdata::FreeAtom atom;
    bool converged = false;
};

// Solves the atom from the rden density when the file gives one, writes the
// levels and totals to log, and puts the level energies and Slater integrals
// into f's conf and slat tables.  A loop that does not settle within niter1
// iterations returns its last state with converged false; an empty conf
// table is refused.
RatScfResult RAT_RATSCF(clustersolver::RatFile& f, std::ostream& log);

}  // namespace atoms_mode
