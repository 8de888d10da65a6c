#pragma once
// The Pulay force sums of the band pass: per k-point the derivative of every
// band's energy with respect to the atomic positions through the moving
// basis (the sphere and the interstitial parts), weighted with the
// occupations into the panel's force sums, and per panel the part of the
// envelopes' higher plane waves.

#include "bands/band_arrays.h"
#include "bands/lmto_bands.h"
#include "bands/plane_wave_sums.h"
#include "bands/sphere_forces.h"

#include <memory>
#include <string>

namespace potpar {
struct OrbitalSetup;
struct ParameterArrays;
struct SphericalPotentialInput;
struct PanelFiles;
class RecordFile;
}  // namespace potpar

namespace harmonics {
struct GauntTable;
}

namespace bandmode {

struct PulaySumInput {
    const potpar::OrbitalSetup* setup = nullptr;
    const potpar::SphericalPotentialInput* potential = nullptr;  // the sphere radii
    potpar::ParameterArrays* parameters = nullptr;                // the overlap parameters of the panel
    const harmonics::GauntTable* gaunt = nullptr;
    double alat = 1.0;
    std::vector<int> ibot, itop;  // per panel, the band window of the pass
    int nk1 = 0;                  // k-points of panel 1
    std::string scratch;          // prefix of the record file of the window bands' terms
    std::span<const bands::cplx> vplw;  // the interstitial potential, (plane wave, spin) of block 1
};

class PulaySums {
public:
    explicit PulaySums(const PulaySumInput& in);
    ~PulaySums();
    PulaySums(const PulaySums&) = delete;
    PulaySums& operator=(const PulaySums&) = delete;

    // LMTVAR: the sphere terms of every band, after the band problem.
    void sphere_terms(int k, int p, int mode, bands::BandPassArrays& a, const bands::PanelBasis& basis,
                      potpar::PanelFiles& files);
    // INTVAR: the interstitial terms, with the potential of `sums`.
    void interstitial_terms(int k, int p, int mode, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums,
                            potpar::PanelFiles& files);
    // FRC_PULINT: the occupied bands' terms into the panel's sums.
    void accumulate(int k, int p, int mode, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums);
    // PULEND: the envelopes' higher plane waves, at the end of a panel.
    void close_panel(int p, bands::BandPassArrays& a, const bands::PlaneWaveSumInputs& sums);

private:
    bands::PulayInputs pulay() const;

    PulaySumInput in_;
    bands::SphereForceInputs sphere_;
    std::unique_ptr<potpar::RecordFile> window_terms_;  // the window bands' terms, read back at the new level
};

}  // namespace bandmode
