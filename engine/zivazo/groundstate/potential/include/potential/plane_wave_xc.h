#pragma once
// The exchange-correlation potential (mode 1) or energy per electron (mode 2)
// of the interstitial density, added to V_PW: the density and, for gradient
// corrections, its Cartesian derivatives on the real-space mesh, the
// functional point by point along the local magnetisation, and the result
// back in plane waves.

#include "density/plane_wave_transform.h"
#include "density/representation.h"
#include "engine/memory_book.h"
#include "scfsetup/plane_waves.h"

#include <functional>

namespace potential {

struct PlaneWaveXcInputs {
    const density::Layout* layout = nullptr;
    const density::MeshGeometry* mesh = nullptr;
    const scfsetup::PlaneWaves* plane_waves = nullptr;
    int ILDA = 4, IGGA = 0, LSD = 1;
    engine::MemoryBook* book = nullptr;
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
};

// MULTFTR_POT.  Nothing without plane waves.
void MULTFTR_POT(const PlaneWaveXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode);

}  // namespace potential
