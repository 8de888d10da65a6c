#pragma once
// VUR_FATOUT, VUR_DOSOUT and VUR_FRSOUT: the lda+rat pass's fat-band,
// density-of-states and Fermi-surface files, in the older layouts, in every
// iteration of either loop's DMFT pass.  The bands are the lattice poles'
// real energies, NB + f per spin (the rational self-energy's pole states
// after the basis bands); the projections those the pass wrote of every
// state; the densities of states the k-sum weights of each mesh energy.

#include "dmft_pass/ftb_dmft_run.h"
#include "results/dos_file.h"
#include "results/fat_file.h"
#include "results/frs_file.h"

#include <functional>
#include <optional>

namespace devuzu6 {

// The files asked for, their settings but the Fermi energy (the pass's
// chemical potential, set per call); the pass's spins, blocks and states
// per spin; the k-point of each fat-band record.
struct RationalTaskFiles {
    std::optional<FatFileSettings> fat;
    std::optional<DosFileSettings> dos;
    std::optional<FrsFileSettings> frs;
    int nspin = 1, norbs = 1, nb = 0;
    std::function<Vec3(int k)> kpoint;
};

// The files of one iteration from its poles and weights; `in` gives the
// k-sum, the Matsubara count and the projection file.
void write_rational_task_files(const RationalTaskFiles& f, const FtbDmftInput& in, const LatticePoles& poles,
                               GreenWeights& w, double ef);

}  // namespace devuzu6
