#pragma once
// LRT_DROROT: the stored first-order densities of a non-collinear response
// run turned from the magnetisation axes they were made under (the
// DROFILE's header) to the run's current axes, in the spheres, the local
// matrices and the interstitial, before the response loop of a resumed run.

#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include <array>
#include <complex>
#include <filesystem>
#include <vector>

namespace lrt_chi {

// The turn of the four spin components (x(1,1), x(2,1), x(1,2), x(2,2)) of
// a density that carries the stored axis onto the current one: the
// magnetisation turned, the charge kept.  Element (k, k′) at k + 4 k′.
std::array<cplx, 16> axis_turn(const std::array<double, 3>& stored, const std::array<double, 3>& current);

struct AxisPair {
    int my = 0, iptb = 1;
    std::filesystem::path drofile, dpsfile;  // the pair's main DROFILE and DPSFILE
    // The axes (one per sort) the stored densities were made under, when
    // the DROFILE's header no longer holds them: an update run carries the
    // files onto its own radial meshes first, and that write records the
    // run's axes.  Empty: the header's.
    std::vector<std::array<double, 3>> stored_axes = {};
};

// `sizes` carries the run's current axes (axmag); `active` the pairs whose
// activity counter is positive, in the order IPTB outer, MY inner.  Only
// two spin channels with spin-off-diagonal components are turned, in start
// modes 2, 3 and 4; a pair whose axes did not change is left untouched.
void LRT_DROROT(int mode, const SphereSizes& sizes, const PlaneWaveSizes& waves, const std::vector<AxisPair>& active,
                const std::array<double, 3>& q);

}  // namespace lrt_chi
