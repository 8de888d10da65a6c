#pragma once
// The k-point loop of the optics task, for the tight-binding and the LMTO
// bands: per irreducible point the velocity matrix in the band basis, the
// pair weights and the products, then the point-group average, OPTFILE and
// the release of the arrays.

#include "optics/optfile_writer.h"
#include "optics/pair_weights.h"
#include "optics/velocity.h"

#include "engine/memory_book.h"

#include <functional>

namespace optics {

struct OpticsRun {
    OpticsTask* task = nullptr;
    const PairWeightMesh* mesh = nullptr;
    PointGroup group;
    OptfileInputs file;
    // The band energies and the DOS weights at the Fermi level of point k
    // (states 1..ndimf).
    std::function<std::vector<double>(int k)> energies;
    std::function<std::vector<double>(int k)> dos_weights;
    // The velocity matrix of point k in the band basis (OPT_OPTDHK and
    // OPT_GETKFTB, or the LMTO gradient matrix and OPT_GETKPT).
    std::function<void(int k)> velocities;
    // The run's book, which holds the pair weights of the points weighed
    // side by side (null: not booked).
    engine::MemoryBook* memory = nullptr;
};

// The loop from OPT_ALLOCATE "A" to "D" (the caller has set the Fermi
// level and the band window of the task).
void optics_loop(OpticsRun& run);

}  // namespace optics
