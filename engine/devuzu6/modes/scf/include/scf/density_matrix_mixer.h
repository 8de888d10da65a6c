#pragma once
// The older tight-binding loop mixes its density matrix with the mixer both
// engines share (MIXDEN); its names stand here in this engine's namespace.

#include "scfsetup/density_matrix_mixer.h"

namespace devuzu6 {

using scfsetup::atom_charges;
using scfsetup::copy_onsite_blocks;
using scfsetup::cplx;
using scfsetup::DensityMatrix;
using scfsetup::DensityMatrixMixer;
using scfsetup::DensityMatrixPairs;
using scfsetup::MixdenSettings;
using scfsetup::regenerate_symmetric_pairs;
using scfsetup::symmetrise_pairs;

}  // namespace devuzu6
