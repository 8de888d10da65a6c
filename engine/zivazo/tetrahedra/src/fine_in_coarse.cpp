/*
 * Finds which tetrahedra of a fine mesh lie inside each tetrahedron of a coarse mesh and prepares
 * what can be reused between band passes. The build appends one pair per match, and pairs with the
 * same corner coordinates refer by index to one stored placement. Summing the filled shares and
 * numbering the corner sets both walk the pair list, so they run once it is complete. The cache
 * holds one such result and rebuilds it when the meshes change. Sorting states by their energies
 * against ef is independent of the pairs.
 */
#include "tetrahedra/fine_in_coarse.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <numbers>

namespace tetrahedra {
namespace {

// Coordinate x of corner m goes to slot 3 m + x, so corner 2 fills slots 6 to 8. Placements that
// differ by a single rounding bit are different keys.
std::array<std::uint64_t, 12> bits_of(const std::array<Vec3, 4>& lam) {
    std::array<std::uint64_t, 12> out{};
    for (int m = 0; m < 4; ++m)
        for (int x = 0; x < 3; ++x) out[static_cast<std::size_t>(3 * m + x)] = std::bit_cast<std::uint64_t>(lam[m][x]);
    return out;
}

}  // namespace

FineInCoarse fine_in_coarse(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                            std::string_view routine) {
    check_band_pass_meshes(meshes);
    FineInCoarse out;
    // Stored before the loops end in filled_everywhere, which takes the meshes from the result
    // itself.
    out.meshes = meshes;
    const double scale = 2.0 * std::numbers::pi / meshes.lattice_constant;
    const auto& cg = meshes.coarse;
    const auto& fg = meshes.fine;
    std::array<int, 3> ratio{};
    // Integer division: the code relies on the fine divisions being multiples of the coarse ones,
    // since a remainder would leave fine cells unvisited.
    for (int d = 0; d < 3; ++d) ratio[d] = fg.div[d] / cg.div[d];
    // Coordinates are told apart by their bits, so that -0 and +0 stay two.
    std::map<std::array<std::uint64_t, 12>, int> placement_of;
    // Every fine tetrahedron lies in one coarse tetrahedron at most.
    out.pairs.reserve(static_cast<std::size_t>(fg.div[0]) * fg.div[1] * fg.div[2] * meshes.corners.size());
    for (int i3 = 0; i3 < cg.div[2]; ++i3)
        for (int i2 = 0; i2 < cg.div[1]; ++i2)
            for (int i1 = 0; i1 < cg.div[0]; ++i1)
                for (const auto& tet : meshes.corners) {
                    std::array<int, 4> c{};
                    std::array<Vec3, 4> k{};
                    for (int m = 0; m < 4; ++m) {
                        const auto& o = tet[m];
                        c[m] = cg.at(i1 + o[0], i2 + o[1], i3 + o[2]);
                        k[m] = position(cg, scale, i1 + o[0], i2 + o[1], i3 + o[2]);
                    }
                    // A coarse tetrahedron without any point number receives nothing.
                    if (c[0] + c[1] + c[2] + c[3] == 0) continue;
                    const auto a = dual_vectors(k, zero_volume_message);
                    // With a ratio of 2, coarse cell 3 covers the fine cells 6 and 7 along that
                    // direction.
                    const std::array<int, 3> origin{i1 * ratio[0], i2 * ratio[1], i3 * ratio[2]};
                    for (int j3 = 0; j3 < ratio[2]; ++j3)
                        for (int j2 = 0; j2 < ratio[1]; ++j2)
                            for (int j1 = 0; j1 < ratio[0]; ++j1)
                                for (int shape = 0; shape < static_cast<int>(meshes.corners.size()); ++shape) {
                                    FineInCoarse::Pair pair;
                                    pair.coarse = c;
                                    pair.cell = {origin[0] + j1, origin[1] + j2, origin[2] + j3};
                                    pair.shape = shape;
                                    std::array<Vec3, 4> lam{};
                                    // A fine cell can be cut by the faces between coarse
                                    // tetrahedra, so each shape in it is tested separately, and
                                    // lam starts afresh for each test.
                                    if (!inside_coarse(fg, scale, pair.cell, meshes.corners[static_cast<std::size_t>(shape)],
                                                       k[0], a, pair.fine, lam, routine))
                                        continue;
                                    // The size before the push is the index the new placement will
                                    // get. For a key already present nothing is inserted and the
                                    // earlier index is returned.
                                    const auto [at, added] = placement_of.try_emplace(bits_of(lam), static_cast<int>(out.placements.size()));
                                    if (added) out.placements.push_back(corner_interpolation(lam));
                                    pair.placement = at->second;
                                    out.pairs.push_back(pair);
                                }
                }
    out.filled_everywhere = filled_everywhere(out);
    number_fine_sets(out);
    return out;
}

// Sets are numbered from 0 in order of first appearance. The order of the corners counts: the same
// four numbers permuted make another set.
void number_fine_sets(FineInCoarse& g) {
    // An open-addressed table of the corner numbers seen, a few times as
    // long as there are pairs.
    std::size_t size = 16;
    while (size < 4 * g.pairs.size()) size *= 2;
    struct Slot {
        std::array<int, 4> fine{};
        int set = -1;
    };
    std::vector<Slot> table(size);
    int sets = 0;
    for (FineInCoarse::Pair& pair : g.pairs) {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (int p : pair.fine) h = (h ^ static_cast<std::uint32_t>(p)) * 0xff51afd7ed558ccdu;
        // The mask keeps only low bits, which a product never fills from higher ones, so the high
        // half is folded down first.
        std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & (size - 1);
        while (table[at].set >= 0 && table[at].fine != pair.fine) at = (at + 1) & (size - 1);
        if (table[at].set < 0) table[at] = {pair.fine, sets++};
        pair.fine_set = table[at].set;
    }
    g.fine_sets = sets;
}

// Shares are worked out once per placement and then added for each pair that uses it. Point
// numbers start at 1; 0 marks a corner without a point and adds nothing.
std::vector<double> filled_everywhere(const FineInCoarse& g) {
    const double v = fine_tetrahedron_volume(g.meshes);
    std::vector<std::array<double, 4>> shares;
    for (const CornerInterpolation& l : g.placements) shares.push_back(filled_share(l, v));
    std::vector<double> sum(static_cast<std::size_t>(g.meshes.coarse.points), 0.0);
    for (const FineInCoarse::Pair& pair : g.pairs)
        for (int n = 0; n < 4; ++n)
            if (pair.coarse[n] != 0) sum[static_cast<std::size_t>(pair.coarse[n] - 1)] += shares[static_cast<std::size_t>(pair.placement)][n];
    return sum;
}

std::vector<LevelSpan> level_spans(const BandTable& energies, int nstate, int npoints, double ef) {
    std::vector<LevelSpan> out(static_cast<std::size_t>(std::max(nstate, 0)), LevelSpan::crossing);
    for (int st = 1; st <= nstate; ++st) {
        bool empty = true, filled = true;
        for (int p = 1; p <= npoints; ++p) {
            const double e = energies(st, p);
            empty = empty && e >= ef;
            filled = filled && e + 1e-6 < ef;
        }
        // Without points both flags keep their initial true, so the count is tested and the state
        // stays crossing.
        if (npoints > 0 && empty) out[static_cast<std::size_t>(st - 1)] = LevelSpan::empty;
        if (npoints > 0 && filled) out[static_cast<std::size_t>(st - 1)] = LevelSpan::filled;
    }
    return out;
}

// The reference points into the cache and ends with the next rebuild. The two texts are not part
// of the match, so a hit ignores them.
const FineInCoarse& FineInCoarseCache::for_meshes(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                                                  std::string_view routine) {
    if (!kept_ || !kept_->built_for(meshes)) {
        // Dropping the old result first avoids holding two at once, and leaves the cache empty if
        // the build throws.
        kept_.reset();
        kept_ = fine_in_coarse(meshes, zero_volume_message, routine);
    }
    return *kept_;
}

}  // namespace tetrahedra
