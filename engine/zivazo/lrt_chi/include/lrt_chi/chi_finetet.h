#pragma once
// CHI_FINETET: the WGTFILE quantities of one weight-mesh tetrahedron, for
// every window band and band pair, spread over the corners of the band-mesh
// tetrahedron around it by linear interpolation.

#include "lrt_chi/chitet.h"
#include "lrt_chi/fine_kernel_replay.h"

#include "tetrahedra/fine_in_coarse.h"

namespace lrt_chi {

struct FineTetrahedron {
    std::array<std::array<int, 3>, 4> point{};  // grid coordinates of the corners on the weight mesh
    std::array<int, 4> energy{};                // energy index at k of each corner
    std::array<int, 4> energy_kq{};             // at k + q
    const tetrahedra::CornerInterpolation* beta = nullptr;  // beta[c][u]
    std::array<double*, 4> slot{};              // the record of each band-mesh corner
    // The kernels' results of this tetrahedron's set (null: worked out).
    FineKernelReplay* replay = nullptr;
};

struct FineTetContext {
    const ChiMeshes& meshes;
    const ChiBands& bands;
    const ChiSettings& settings;
    const WeightRecordLayout& layout;
    Vec3 q{};  // units 2 pi / A
    double w = 0.0;
    double vt = 0.0;  // zone share of one weight-mesh tetrahedron
};

void CHI_FINETET(const FineTetContext& c, const FineTetrahedron& t);

}  // namespace lrt_chi
