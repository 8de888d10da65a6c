#pragma once
// What a restart takes from the header of a stored DROFILE: the counts it
// was written for and the perturbation's iteration state.  The storage
// checks of the response runs read it before anything else of the file.

#include <array>
#include <complex>
#include <cstdint>
#include <filesystem>

namespace lrt_chi {

// The perturbation's iteration state kept in the DROFILE header: the
// iteration limit, the required accuracy, the two counters and the Broyden
// low-l limit, the mixing bounds (density lower and upper, magnetization
// lower and upper), the Broyden and high-l mixing, and the four residuals.
struct IterationState {
    std::int32_t task = 0;
    double r1 = 0.0;
    std::int32_t i1 = 0, i2 = 0, i3 = 0;
    std::array<double, 6> r{};  // R2..R7
    std::array<std::complex<double>, 4> err{};
};

// The run a stored DROFILE must match.
struct DroCounts {
    int natom = 0, nsort = 0, nspin = 0, norbs = 0;
};

// Reads the header record of the DROFILE at `path` and returns its
// iteration state.  The four counts are compared with `run` first, in the
// order atoms, sorts, spins, NORBS, before anything they size is read; a
// difference stops the run with " # OF ATOMS MISMATCH IN <DROFILE>" (SORTS,
// SPINS, NORBS).  A file that cannot be read stops the run naming `routine`
// and the file.
IterationState read_drofile_state(const std::filesystem::path& path, const DroCounts& run, const std::string& routine);

}  // namespace lrt_chi
