#pragma once
// The transport task's road from its arrays to TRAFILE: the complex bands
// at every frequency and k-point, then per frequency pair the tetrahedron
// weights, the matrix elements and the k-point sums, the group average, and
// the file.  The band problem of a frequency (the lattice Green function's
// Hamiltonian with the local self-energy there) comes from the DMFT side.

#include "transport/complex_bands.h"
#include "transport/matrix_elements.h"
#include "transport/trafile_writer.h"
#include "transport/transport_integration.h"
#include "transport/transport_weights.h"

#include <functional>

namespace transport {

struct TransportRun {
    TransportTask* task = nullptr;
    const TransportWeights* weights = nullptr;
    BandProblem problem;
    StateVectors vectors;
    // The orbital-basis velocity matrix of point ik (ndimf x ndimf x 3).
    std::function<std::vector<cplx>(int ik)> velocity;
    std::function<double(int ik)> kweight;
    optics::PointGroup group;
    TrafileInputs file;
    std::string wave_file;  // the wave-function file's path
    std::int64_t basis_units = 0;  // its record length as the basis asks, 4-byte units
};

// Steps 5 to 13 of the task: TRA_ALLOCATE "A" to "D".
void transport_loop(TransportRun& run);

}  // namespace transport
