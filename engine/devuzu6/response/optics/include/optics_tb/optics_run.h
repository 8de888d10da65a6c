#pragma once
// FTB_OPTRUN: the optics task on the bands of the tight-binding pass.  The
// Fermi level of the model's filling (its last integration leaves the DOS
// weights at E_F), then per irreducible point the velocity matrices, the
// pair weights of every frequency and the k-sums, then the group average
// with the scaling to eps_2, and OPTFILE.

#include "optics_tb/opt_file.h"
#include "tbbands/band_velocities.h"

namespace devuzu6 {

struct TbOpticsSettings {
    std::vector<double> omega;        // 0..nomg (Ry)
    std::vector<Rotation3> rotations; // Cartesian rotations of the point group (none: no average)
    OptFileSettings file;             // alat, volume and the velocity tensor are filled here
};

struct TbOpticsResult {
    double efermi = 0.0;
    OpticsSums sums;
};

TbOpticsResult FTB_OPTRUN(const TbBandPass& pass, const TbIntegration& in, TbOpticsSettings s, double ef_start);

}  // namespace devuzu6
