#pragma once
// WRIFAT: the older engine's fat-band file of the tight-binding band pass:
// the band energies at the k-points of the high-symmetry lines and, for
// every basis channel, the projection records of the band pass copied as
// they are.  The projection file is checked and the whole file formed
// before it replaces any earlier one.

#include "results/result_bands.h"
#include "results/result_layout.h"
#include "taskfiles/task_shared.h"
#include "tbbands/tb_band_pass.h"

#include <filesystem>
#include <vector>

namespace devuzu6 {

struct FatFileSettings {
    std::filesystem::path file;
    int ndivdir = 10;
    std::vector<taskfiles::SymmetryLine> dirs;  // internal units
    double efermi = 0.0;
    const bands::WriterStructure* structure = nullptr;
    ResultChannels channels;
};

// The file from any pass's bands.
void write_fat_file(const FatFileSettings& s, const ResultBands& bands);

void WRIFAT(const FatFileSettings& s, const TbBandPass& pass);

}  // namespace devuzu6
