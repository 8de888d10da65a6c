// Readers of the optics file: the frequency mesh and plasma frequencies, and
// the optical functions derived from the interband dielectric tensor.
#pragma once

#include <array>
#include <span>
#include <string>

namespace nalbora::readers {

// Plasma frequencies row by row: Omega(1,1), Omega(1,2), ..., Omega(3,3).
using Tensor9 = std::array<double, 9>;

// VIZ_OPTINFO: mesh intervals, first and last frequency (Rydberg) and the
// plasma-frequency tensor.  error = 1 on a bad file, the outputs then as the
// caller set them.
void VIZ_OPTINFO(int& nomgopt, double& first, double& last, Tensor9& omega, int& error, const std::string& path,
                 std::string* why = nullptr);

// The tensor outputs of VIZ_OPTDATA: (nomgopt + 1) x 3 x 3 values each,
// frequency fastest, then the row, then the column.
struct OpticsOutputs {
    std::span<double> frequencies, drude_im, drude_re, inter_im, inter_re, sigma, reflectivity, loss;
};

// VIZ_OPTDATA: the Drude parts from omega and gamma, the interband real part
// by Kramers-Kronig up to `cutoff` (0 gives the last frequency, written
// back), the conductivity, the normal-incidence reflectivity of the diagonal
// components and the loss function.  error = 1 on a bad file, a mesh of no
// interval or of no width, or too small arrays.
void VIZ_OPTDATA(int& nomgopt, const Tensor9& omega, double gamma, double& cutoff, const OpticsOutputs& out,
                 int& error, const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
