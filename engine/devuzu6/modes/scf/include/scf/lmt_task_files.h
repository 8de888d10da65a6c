#pragma once
// WRIFAT, WRIDOS and WRIFRS of the LMTO band pass: the older engine's
// fat-band, density-of-states and Fermi-surface files, written by the same
// writers as the tight-binding pass's, from the LMTO pass's panel-1 bands,
// its orbital characters (the spin-diagonal blocks, block i the spin-i
// components) and its tetrahedron weights.

#include "bandmode/band_pass_work.h"
#include "bandmode/band_task_outputs.h"
#include "control/band_files.h"
#include "results/dos_file.h"
#include "results/fat_file.h"
#include "results/frs_file.h"
#include "results/result_bands.h"
#include "results/result_layout.h"

#include <filesystem>

namespace devuzu6 {

// The basis channels of the result files: the basis l of every atom with
// the principal quantum number of its highest tail energy.
ResultChannels lmto_result_channels(const bands::WriterStructure& s);

// The pass's bands as the writers read them; `projections` is the file of
// the characters in the writers' record layout (written by
// write_lmto_projections).
ResultBands lmto_result_bands(const OlderBandRun& d, const bandmode::BandPassWork& work,
                              const bandmode::BandTaskOutputs& outputs, const std::filesystem::path& projections);

// One record per k-point, block, atom and basis l: the (2l + 1)^2 values
// (m1 fastest) for band 1..nb and spin 1..nspin.
void write_lmto_projections(const bands::WriterStructure& s, const ResultChannels& c, const bands::FatRecords& fat,
                            int nband, int nk, const std::filesystem::path& file);

// The settings of the three files at Fermi energy `ef`, for the band pass
// and the lda+rat pass alike.
FatFileSettings lmto_fat_settings(const OlderBandRun& d, const bands::WriterStructure& ws, const ResultChannels& c, double ef);
DosFileSettings lmto_dos_settings(const OlderBandRun& d, const bands::WriterStructure& ws, const ResultChannels& c, double ef);
FrsFileSettings lmto_frs_settings(const OlderBandRun& d, const bands::WriterStructure& ws, double ef);

// The three files the run asks for, at chemical potential `ef`; the
// characters travel through `scratch`, removed afterwards.
void LMT_TASK_FILES(const OlderBandRun& d, bandmode::BandPassWork& work, const bandmode::BandTaskOutputs& outputs,
                    double ef, const std::filesystem::path& scratch);

}  // namespace devuzu6
