#pragma once
// The local frame of a sort's magnetisation axis: the spatial rotation whose
// third column is the axis and the spin rotation that turns the
// quantisation axis onto it.

#include <array>
#include <complex>

namespace bandmode {

struct LocalFrame {
    double theta = 0.0, phi = 0.0;
    // Rows x, y, z; columns e_theta, e_phi, e_rho (the axis).
    std::array<std::array<std::complex<double>, 3>, 3> R{};
    // Spin rotation, U[row][col].
    std::array<std::array<std::complex<double>, 2>, 2> U{};
};

// The frame of `axis`, checked: U† (sigma . R e_j) U must be the Pauli
// matrix sigma_j turned by phi about z, else the run ends with
// "<ORBMAG>: Wrong phase".
LocalFrame local_frame(const std::array<double, 3>& axis);

// Components of a Cartesian vector along e_theta, e_phi, e_rho.
std::array<std::complex<double>, 3> local_components(const LocalFrame& f,
                                                     const std::array<std::complex<double>, 3>& v);

}  // namespace bandmode
