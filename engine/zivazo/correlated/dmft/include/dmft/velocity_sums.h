#pragma once
// The Fermi-surface sums of the DMFT bands: the number and density of states
// at the chemical potential and the sums of the band velocities v and of
// v_i v_j over the Fermi surface, each twice, with every state weighted by
// the real part of its band weight and plain, the tensors averaged over the
// point group, and the bare and quasiparticle plasma frequencies reported.

#include "bands/dos_velocities.h"
#include "dmft/character_rows.h"
#include "dmft/lattice_pass.h"

namespace dmft {

struct VelocitySums {
    bands::TtrvelResult weighted;  // VSQ, VTEN, TOSS, DOSS of the band-weighted states
    bands::TtrvelResult plain;     // the same of the plain bands ("Band")
};

// VUR_TTRVEL at ef on the real band energies the pass left.  quiet = 0
// writes the report.  `weights`, when given, receives the occupation,
// density-of-states and velocity weights of every state and point of the
// plain sums (the moment factors the later steps of the pass read).
// `rows`, when given, numbers the states of each point for the tetrahedra
// (a tetrahedron interpolates the states of one row); the weights come back
// numbered as the spectrum's states.
VelocitySums VUR_TTRVEL(PassContext& c, double ef, int quiet, tetrahedra::BandWeights* weights = nullptr,
                        const CharacterRows* rows = nullptr);

}  // namespace dmft
