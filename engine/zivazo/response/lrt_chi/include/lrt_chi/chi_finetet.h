#pragma once
// CHI_FINETET: the WGTFILE quantities of one weight-mesh tetrahedron, for
// every window band and band pair, spread over the corners of the band-mesh
// tetrahedron around it by linear interpolation.

#include "lrt_chi/chitet.h"
#include "lrt_chi/fine_kernel_replay.h"

#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/occupation_weights.h"

#include <array>
#include <vector>

namespace lrt_chi {

// Work space of CHI_FINETET, kept by the caller from one tetrahedron to
// the next so that no call allocates: the harmonics at the corners, their
// products, and what each state gives every pair it enters (its level
// weights and its velocity at k + q), made once per tetrahedron when a
// pair first asks; and, at q = 0 and zero frequency, each pair's
// susceptibility weights, which its reversed pair takes.
struct FineTetScratch {
    std::vector<double> yk, ykq;
    std::vector<std::array<double, 4>> prod;
    std::vector<tetrahedra::CornerWeights> k_level, kq_level;
    std::vector<std::array<double, 3>> vkq;
    std::vector<char> have_k_level, have_kq_level, have_vkq;
    std::vector<std::array<double, 8>> pair_chi;
    std::vector<char> have_pair_chi;
};

struct FineTetrahedron {
    std::array<std::array<int, 3>, 4> point{};  // grid coordinates of the corners on the weight mesh
    std::array<int, 4> energy{};                // energy index at k of each corner
    std::array<int, 4> energy_kq{};             // at k + q
    const tetrahedra::CornerInterpolation* beta = nullptr;  // beta[c][u]
    std::array<double*, 4> slot{};              // the record of each band-mesh corner
    // The kernels' results of this tetrahedron's set (null: worked out).
    FineKernelReplay* replay = nullptr;
    // The corner at each place of the kernels' inputs: its set's order.
    std::array<int, 4> order{0, 1, 2, 3};
    // Work space (null: the call makes its own).
    FineTetScratch* scratch = nullptr;
};

struct FineTetContext {
    const ChiMeshes& meshes;
    const ChiBands& bands;
    const ChiSettings& settings;
    const WeightRecordLayout& layout;
    Vec3 q{};  // units 2 pi / A
    double w = 0.0;
    double vt = 0.0;  // zone share of one weight-mesh tetrahedron
    // The window of the double-delta weights (tetrahedra::resolved_double_delta), Ry.
    double double_delta_width = 0.0;
};

void CHI_FINETET(const FineTetContext& c, const FineTetrahedron& t);

}  // namespace lrt_chi
