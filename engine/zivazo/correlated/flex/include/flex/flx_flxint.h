#pragma once
// FLX_FLXINT: the interaction of one term of the FLEX momentum sum at the
// momentum transfer q - k'.  The transfer is located on the k-mesh, the
// stored interaction of its irreducible representative (frequency l) is
// read, turned onto q - k' by the element that generates that point, taken
// to the output harmonics and frames, split there into its real and
// imaginary parts (without the atomic-position phases), and both parts are
// taken back to the engine's representation: wintq holds Re W and chi0q
// Im W afterwards.

#include "chiq/chi_rotchi.h"
#include "flex/flx_transfer.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_makchi.h"
#include "susceptibility/chi_record_files.h"

#include <vector>

namespace flex {

struct FlxintInput {
    const TransferMesh* mesh = nullptr;
    Vec3 q{};  // the q-vector (2 pi / a); unused for q index 0
    const susceptibility::ChiChannels* channels = nullptr;
    const susceptibility::ChiGroup* group = nullptr;
    const susceptibility::ChiRecordFiles* records = nullptr;
    const chiq::PairShells* rotation = nullptr;  // the shells and frames CHI_ROTCHI turns
    int inpharm = 2, outharm = 2, inpsys = 2, outsys = 2;
    std::vector<Vec3> positions;  // atomic positions (Cartesian, a)
};

// FLX_FLXINT(i, g0, iq, l): k' is irreducible point i turned by the inverse
// rotation of element g0 (the star entry of the term).  For iq = 0 the
// record stored under index 0 is read whatever the transfer; the transfer
// is still located (and can still stop the run).
void FLX_FLXINT(int i, int g0, int iq, int l, const FlxintInput& in, susceptibility::ChiArrays& arrays);

}  // namespace flex
