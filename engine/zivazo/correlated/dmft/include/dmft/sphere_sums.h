#pragma once
// VUR_TOSKPT: the one-centre band sums of the LMTO loop from the states of
// the lattice Green function.  At each k-point and frequency slot of the
// post pass every state adds its occupation to the density-matrix records
// of every atom and its l-resolved sphere weight to the energy moments and
// the Fermi-level sums of every sort, with its left and right vectors in
// place of the band pass's one eigenvector and the post pass's complex
// weights in place of the tetrahedron weights.

#include "dmft/lattice_pass.h"

namespace bands {
class BandPassArrays;
class BandScratchFiles;
class PlaneWaveBandSums;
struct PanelBasis;
struct PlaneWaveSumInputs;
}
namespace potpar {
struct OrbitalSetup;
struct ParameterArrays;
class RecordFile;
}

namespace dmft {

struct SphereSumInputs {
    // The band-pass coefficients of every state of the k-point (CLMB heads,
    // CLMV one-centre tails, read back for the post pass), and the sums
    // TOSMOM, TOSMAT and TOSPAN of the valence panel.
    bands::BandPassArrays* arrays = nullptr;
    const bands::PanelBasis* basis = nullptr;      // the valence panel's basis
    bands::BandScratchFiles* scratch = nullptr;    // the density-matrix records
    const potpar::OrbitalSetup* setup = nullptr;   // the sphere overlaps of the moments
    const potpar::ParameterArrays* parameters = nullptr;
    // The plane-wave method: the interstitial sums of the valence panel and
    // the kept smooth density and unit-19 records they add to (null: no
    // plane waves, VUR_TOSPAR sums nothing).
    const bands::PlaneWaveSumInputs* plane_waves = nullptr;
    bands::PlaneWaveBandSums* plane_wave_sums = nullptr;
};

// After VUR_GRFBND(k, iw, 0, 1): the window poles' vectors in the pass's
// HMAT and OMAT columns, the k-sum's weights of the last iteration.
void VUR_TOSKPT(PassContext& c, const SphereSumInputs& in, int k, int iw);

// Right after VUR_TOSKPT(k, iw): the interstitial half of the band sums, the
// plane-wave expansions of the same states with the same weights into the
// smooth density and the unit-19 records of the plane-wave method.
void VUR_TOSPAR(PassContext& c, const SphereSumInputs& in, int k, int iw);

// The states the last band step of point k left (the window poles' right
// vectors on the band-pass states, the band-pass states outside the
// window), bands b1..b2 of every spin, as record `record` of `f` in the
// band pass's own coefficient layout: screened heads, bare heads, tails.
void write_state_record(PassContext& c, const SphereSumInputs& in, potpar::RecordFile& f, int record, int b1, int b2);

}  // namespace dmft
