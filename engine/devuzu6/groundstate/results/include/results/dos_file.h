#pragma once
// WRIDOS: the older engine's density-of-states file of the tight-binding
// band pass.  For every energy of its mesh: the states below and the
// density at the energy per spin, and for every basis channel the partial
// density of states as the (2l + 1) x (2l + 1) matrix over m, averaged over
// the crystal's group.  The whole file is formed first and then replaces
// any earlier one at once, so a run that stops on its way leaves the old
// file as it was.

#include "results/result_bands.h"
#include "results/result_layout.h"
#include "tbbands/band_velocities.h"

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace devuzu6 {

struct DosFileSettings {
    std::filesystem::path file;
    int nenrdos = 100;
    double emin = 0.0, emax = 0.0;  // equal ends ask for the automatic range
    std::array<int, 3> ndiv{}, ndiw{};
    double efermi = 0.0;
    const bands::WriterStructure* structure = nullptr;
    ResultChannels channels;
    // The group average (none: the identity alone).
    const numkernels::SpaceGroup* group = nullptr;
    const harmonics::RotationData* rotations = nullptr;
};

// The energies of the file: emin + i (emax - emin) / nenrdos, or, when the
// ends coincide within 1e-10, the band range (E_F exactly 0) or the unit
// around E_F rounded to one decimal.
std::vector<double> dos_mesh(const DosFileSettings& s, const ResultBands& bands);
std::vector<double> dos_mesh(const DosFileSettings& s, const TbBandPass& pass);

// The zone sums of one energy: the states below it and the density at it
// per spin (`totals`), and the weight with which each state (j, k) then
// enters the partial densities of states (`weight`).
struct DosWeights {
    std::function<void(double e, std::vector<double>& tos, std::vector<double>& dos)> totals;
    std::function<double(int j, int k)> weight;
};

// The file from any pass's bands and weights.
void write_dos_file(const DosFileSettings& s, const ResultBands& bands, const DosWeights& weights);

// The band pass's file: TTRINT's weights and TTRVEL's totals.
void WRIDOS(const DosFileSettings& s, const TbBandPass& pass, const TbIntegration& in);

}  // namespace devuzu6
