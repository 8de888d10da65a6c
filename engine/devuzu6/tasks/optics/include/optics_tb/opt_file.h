#pragma once
// WRIOPT: the older engine's OPTFILE: the frequency mesh and the meshes
// (read back as the next run's settings), then the lattice constant and
// cell volume, the plasma frequencies of the Fermi-surface velocity tensor
// and of the intraband tensor, and eps_2(omega), all in Cartesian
// components (x, y, z).  Formed whole, then it replaces the old file.

#include "optics_tb/optics_sums.h"

#include <array>
#include <filesystem>

namespace devuzu6 {

struct OptFileSettings {
    std::filesystem::path file;
    std::array<int, 3> ndiv{}, ndiw{};
    double alat = 1.0, volume = 1.0;
    // The total Fermi-surface velocity tensor of TTRVEL (Cartesian).
    std::array<std::array<double, 3>, 3> velocity{};
};

// A spherical tensor (a, b) in Cartesian components, U X U^T (the rows of
// U are the l = 1 cubic harmonics x, y, z); [r + 3 c] for Cartesian row r
// and column c.
std::array<cplx, 9> cartesian(const Tensor3& X);

void WRIOPT(const OptFileSettings& s, const OpticsSums& sums);

}  // namespace devuzu6
