#pragma once
// RHO_READMIX: after the Broyden mixer, the density the iteration started
// from is read back from the density file (into work arrays, checked against
// the run), the distance of the new density from it is measured sphere by
// sphere and in the interstitial, what the Broyden mixer leaves is mixed
// linearly, and the density test decides convergence.

#include "bandmode/admixing.h"
#include "density/data_files.h"
#include "density/representation.h"

#include <functional>
#include <iosfwd>
#include <vector>

namespace bandmode {

// The admixing state shared with the mixers, kept for the whole run.
struct ReadMixState {
    AdmixBounds charge, magnetisation;            // set by the settings reader
    AdmixBounds charge_start, magnetisation_start;
    bool started = false;
    int first_switch_charge = 0, first_switch_magnetisation = 0;
    SecantHistory secant_charge, secant_magnetisation;
    MeasureHistory history_charge, history_magnetisation;
    double alpha = 0.0, beta = 0.0;               // the admixing the later mixers read
};

struct ReadMixSettings {
    double admix1 = 0.1, adspin = 0.3, admixh = 0.3, adrest = 0.001, asrest = 0.003;
    double epsrho = 1e-7, epsmag = 1e-7;
};

struct ReadMixInputs {
    const density::DataFileRun* file = nullptr;       // the density file of the run
    const scfsetup::RadialMeshes* meshes = nullptr;
    int lbroy = -1;                                   // as the Broyden mixer leaves it
    // Q(1, atom, spin, block) of the density, spins and blocks from 1.
    std::function<std::complex<double>(int atom, int spin, int block)> monopole;
    // Values of a plane-wave expansion on the real-space grid, and which grid
    // points are interstitial; the interstitial volume.
    std::function<std::vector<std::complex<double>>(const density::PlaneWaveField&, int spin, int block)> to_grid;
    std::vector<bool> interstitial;
    double interstitial_volume = 0.0;
    ReadMixSettings settings;
};

struct ReadMixMeasures {
    double mt_charge = 0, int_charge = 0, mt_z = 0, int_z = 0, mt_m = 0, int_m = 0, mt_p = 0, int_p = 0;
};

// Returns the density test; `d` holds the mixed density afterwards.  Every
// measure is checked to be finite before it reaches the mixing or the test.
// The lines go to `log`, and once more to standard output when `log` is not it.
bool RHO_READMIX(int it, density::DensityArrays& d, const ReadMixInputs& in, ReadMixState& state, std::ostream& log,
                 bool log_is_standard_output, ReadMixMeasures* measures = nullptr);

}  // namespace bandmode
