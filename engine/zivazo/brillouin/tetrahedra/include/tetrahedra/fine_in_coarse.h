#pragma once
// Where the fine tetrahedra of the weights mesh lie in the coarse
// tetrahedra of the band-pass mesh: for every fine tetrahedron inside a
// coarse one, the point numbers of both sets of corners and the
// interpolation coordinates of the fine corners in the coarse tetrahedron.
// The meshes stay the same through a run while every trial level of the
// Fermi search and every pass integrates over them, so the placement is
// worked out once and kept with the meshes it belongs to.

#include "tetrahedra/band_pass.h"
#include "tetrahedra/mesh_geometry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tetrahedra {

// Interpolation weight l[n][m] of fine corner m at coarse corner n.
using CornerInterpolation = std::array<std::array<double, 4>, 4>;
inline CornerInterpolation corner_interpolation(const std::array<Vec3, 4>& lam) {
    CornerInterpolation l{};
    for (int m = 0; m < 4; ++m) {
        l[0][m] = 1.0 - lam[m][0] - lam[m][1] - lam[m][2];
        for (int n = 1; n < 4; ++n) l[n][m] = lam[m][n - 1];
    }
    return l;
}

struct FineInCoarse {
    struct Pair {
        std::array<int, 4> coarse{};  // point numbers of the coarse corners (0: no point)
        std::array<int, 4> fine{};    // point numbers of the fine corners
        std::array<int, 3> cell{};    // grid origin of the fine cell
        int shape = 0;                // the fine tetrahedron's entry in the corner table
        int coarse_shape = 0;         // the coarse tetrahedron's entry in the corner table
        int placement = 0;            // its interpolation weights in `placements`
        int fine_set = -1;            // its fine corners, in order, as one of `fine_sets`
        std::array<int, 3> coarse_cell{};  // grid origin of the coarse cell
        bool operator==(const Pair&) const = default;
    };
    // The meshes the pairs were found for.
    BandPassMeshes meshes;
    // In the order of the coarse cells (first index fastest), their
    // tetrahedra, the fine cells inside each coarse cell and their
    // tetrahedra.
    std::vector<Pair> pairs;
    // The interpolation weights of the fine corners, one entry per set of
    // coordinates that differs in any bit: a few for a whole mesh, as the
    // fine tetrahedra sit alike in every coarse cell.
    std::vector<CornerInterpolation> placements;
    // What a state filled at every point collects at each coarse point
    // (from 1): the filled shares of every fine tetrahedron, of the fine
    // mesh's tetrahedron volume, summed in the order of the pairs.
    std::vector<double> filled_everywhere;
    // How many orderings of fine corner numbers the pairs hold: the fine
    // tetrahedra a symmetry maps onto each other carry the same point
    // numbers, and a state has the same energies, hence the same corner
    // weights, on all of them.  0: the pairs were not numbered.
    int fine_sets = 0;

    bool built_for(const BandPassMeshes& m) const { return m == meshes; }
    std::size_t bytes() const {
        return sizeof(int) * (meshes.coarse.map.size() + meshes.fine.map.size()) + sizeof(Pair) * pairs.size() +
               sizeof(CornerInterpolation) * placements.size() + sizeof(double) * filled_everywhere.size();
    }
    const CornerInterpolation& interpolation(const Pair& p) const {
        return placements[static_cast<std::size_t>(p.placement)];
    }
};

// The placement of the fine tetrahedra.  Meshes that cannot be integrated
// stop the run as in check_band_pass_meshes, a coarse tetrahedron of zero
// volume with `zero_volume_message`, a fine corner without a point number in
// `routine`.
FineInCoarse fine_in_coarse(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                            std::string_view routine);

// What a fine tetrahedron of volume v whose state is filled at every corner
// (corner weights v/4) hands to each coarse corner.
inline std::array<double, 4> filled_share(const CornerInterpolation& l, double v) {
    const double quarter = v / 4.0;
    std::array<double, 4> out{};
    for (int n = 0; n < 4; ++n) {
        double w = 0.0;
        for (int m = 0; m < 4; ++m) w += l[n][m] * quarter;
        out[n] = w;
    }
    return out;
}

// The volume of one fine tetrahedron in units of the zone.
inline double fine_tetrahedron_volume(const BandPassMeshes& m) {
    return 1.0 / m.fine.div[0] / m.fine.div[1] / m.fine.div[2] / 6.0;
}

// The sum `filled_everywhere` of a placement, made from its pairs.
std::vector<double> filled_everywhere(const FineInCoarse& g);

// How a state lies against a level over every point of a mesh: above it and
// off it at every point, so far below it at every point that each tetrahedron
// is filled (occupation_weights.h), or neither.
enum class LevelSpan : unsigned char { empty, filled, crossing };

// The span of states 1..nstate over points 1..npoints of `energies`.
std::vector<LevelSpan> level_spans(const BandTable& energies, int nstate, int npoints, double ef);

// The placement kept across calls: rebuilt only when the meshes differ from
// those it was built for.
class FineInCoarseCache {
public:
    const FineInCoarse& for_meshes(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                                   std::string_view routine);
    std::size_t bytes() const { return kept_ ? kept_->bytes() : 0; }

private:
    std::optional<FineInCoarse> kept_;
};

}  // namespace tetrahedra
