#pragma once
// The last step of a band pass: the one-centre density matrices, the Pulay
// force sums and the plane-wave pseudo-density are averaged over the
// operations of the space group.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"

#include <array>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}
namespace scfsetup {
struct PlaneWaves;
}

namespace bands {

struct SymmetrisationInputs {
    const ScratchLayout* layout = nullptr;
    BandScratchFiles* scratch = nullptr;
    std::vector<const PanelBasis*> panels;               // the basis of each panel
    const numkernels::SpaceGroup* group = nullptr;       // IROT, IATOP, USPIN
    const harmonics::RotationData* rotations = nullptr;  // DROT
    // Translation of each operation, Cartesian in units of the lattice
    // constant, as the phase exp(2 pi i TRANS . G') of the pseudo-density.
    std::vector<std::array<double, 3>> trans;
    const scfsetup::PlaneWaves* plane_waves = nullptr;   // GPLW, INDG
    // Vectors whose scalar products with a plane wave give its integer
    // coordinates.
    std::array<std::array<double, 3>, 3> rbas{};
};

// BND_SYMTOS: mode 2 takes the linear-response records of panel 1 and
// leaves the force sums alone.  A rotated plane wave off the reciprocal
// lattice means wrong symmetry data: the run stops naming it.
void BND_SYMTOS(int mode, BandPassArrays& a, const SymmetrisationInputs& in, BandArray<cplx>& rhopws);

}  // namespace bands
