#include "tetrahedra/fine_in_coarse.h"

#include "tetrahedra/occupation_weights.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>

namespace tetrahedra {
namespace {

std::array<std::uint64_t, 12> bits_of(const std::array<Vec3, 4>& lam) {
    std::array<std::uint64_t, 12> out{};
    for (int m = 0; m < 4; ++m)
        for (int x = 0; x < 3; ++x) out[static_cast<std::size_t>(3 * m + x)] = std::bit_cast<std::uint64_t>(lam[m][x]);
    return out;
}

// Numbers the pairs by their fine corners, in order (`fine_set`, the first
// pair with each set taking the next number, and `fine_sets`).
void number_fine_sets(FineInCoarse& g) {
    std::map<std::array<int, 4>, int> number;
    for (FineInCoarse::Pair& pair : g.pairs)
        pair.fine_set = number.try_emplace(pair.fine, static_cast<int>(number.size())).first->second;
    g.fine_sets = static_cast<int>(number.size());
}

// A fine tetrahedron of a coarse cell: its cell's place in the coarse cell
// and its entry in the corner table.
struct FineInCell {
    std::array<int, 3> offset{};
    int shape = 0;
};

// The fine tetrahedra of a coarse cell that belong to each of its
// tetrahedra.  Interpolation coordinates do not change under a linear map,
// so in grid units, where every corner is a whole number of fine steps, they
// are exact fractions, and the same in every coarse cell.  With the same
// refinement in every direction each fine tetrahedron lies inside one coarse
// tetrahedron: one outside lies a whole fraction 1/(R |D|) outside, far
// beyond the tolerance and the rounding of the test in Cartesian
// coordinates, which then decides for these alone.  With different
// refinements the fine cells still tile the coarse cell but their diagonals
// run another way, and a fine tetrahedron may cross the faces between
// coarse ones: each then belongs to the coarse tetrahedron that holds its
// centre (the one where the centre's smallest coordinate is largest, the
// first of them on a tie), whose linear interpolation hands its corner
// weights on; the weights still sum to what the fine tetrahedron holds and
// linear functions are still carried exactly.  Nothing when the fine steps
// are not the coarse ones divided by the ratio or a coarse tetrahedron is
// flat in grid units: every fine tetrahedron is tried then.
struct CellPlacement {
    std::vector<std::vector<FineInCell>> of_tetrahedron;
    bool by_centre = false;  // members need not lie inside
};

bool evenly_refined(const std::array<int, 3>& ratio) { return ratio[0] == ratio[1] && ratio[1] == ratio[2]; }

std::optional<CellPlacement> fine_in_cell(const BandPassMeshes& meshes, const std::array<int, 3>& ratio) {
    for (int d = 0; d < 3; ++d) {
        const auto& c = meshes.coarse.step[static_cast<std::size_t>(d)];
        const auto& f = meshes.fine.step[static_cast<std::size_t>(d)];
        const double size = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
        for (int x = 0; x < 3; ++x)
            if (!(std::fabs(f[static_cast<std::size_t>(x)] * ratio[static_cast<std::size_t>(d)] - c[static_cast<std::size_t>(x)]) <= 1e-9 * size))
                return std::nullopt;
    }
    using I3 = std::array<std::int64_t, 3>;
    auto cross = [](const I3& a, const I3& b) -> I3 {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const I3& a, const I3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const std::int64_t whole = static_cast<std::int64_t>(ratio[0]) * ratio[1] * ratio[2];  // R
    const int shapes = static_cast<int>(meshes.corners.size());
    // Per coarse tetrahedron: its dual vectors times the sign of D, the
    // coordinate 1 (R |D|) and its first corner.
    struct Coarse {
        std::array<I3, 3> a{};
        std::int64_t sign = 1, full = 1;
        std::array<int, 3> origin{};
    };
    std::vector<Coarse> coarse;
    for (const auto& tet : meshes.corners) {
        std::array<I3, 3> e{};
        for (int n = 0; n < 3; ++n)
            for (int x = 0; x < 3; ++x) e[n][x] = tet[n + 1][x] - tet[0][x];
        Coarse& c = coarse.emplace_back();
        c.a = {cross(e[1], e[2]), cross(e[2], e[0]), cross(e[0], e[1])};
        const std::int64_t det = dot(e[0], c.a[0]);
        if (det == 0) return std::nullopt;
        c.sign = det > 0 ? 1 : -1;
        c.full = whole * det * c.sign;
        c.origin = tet[0];
    }
    // The coordinates (times R |D|) of corner m of fine tetrahedron
    // (j, shape) in coarse tetrahedron t: 1 - the sum for the first corner.
    auto coordinates = [&](const Coarse& c, const std::array<int, 3>& j, int shape, int m) {
        const auto& ftet = meshes.corners[static_cast<std::size_t>(shape)];
        I3 z{};
        for (int x = 0; x < 3; ++x)
            z[x] = (j[x] + ftet[m][x]) * (whole / ratio[x]) - static_cast<std::int64_t>(c.origin[x]) * whole;
        return I3{c.sign * dot(c.a[0], z), c.sign * dot(c.a[1], z), c.sign * dot(c.a[2], z)};
    };
    CellPlacement out;
    out.of_tetrahedron.resize(coarse.size());
    out.by_centre = !evenly_refined(ratio);
    for (int j3 = 0; j3 < ratio[2]; ++j3)
        for (int j2 = 0; j2 < ratio[1]; ++j2)
            for (int j1 = 0; j1 < ratio[0]; ++j1)
                for (int shape = 0; shape < shapes; ++shape) {
                    const std::array<int, 3> j{j1, j2, j3};
                    if (!out.by_centre) {
                        for (std::size_t t = 0; t < coarse.size(); ++t) {
                            bool in = true;
                            for (int m = 0; m < 4 && in; ++m) {
                                const I3 l = coordinates(coarse[t], j, shape, m);
                                in = l[0] >= 0 && l[1] >= 0 && l[2] >= 0 && l[0] + l[1] + l[2] <= coarse[t].full;
                            }
                            if (in) out.of_tetrahedron[t].push_back({j, shape});
                        }
                        continue;
                    }
                    // The centre's smallest coordinate, as num / (4 R |D|).
                    std::size_t best = coarse.size();
                    std::int64_t best_num = 0, best_den = 1;
                    for (std::size_t t = 0; t < coarse.size(); ++t) {
                        I3 sum{};
                        for (int m = 0; m < 4; ++m) {
                            const I3 l = coordinates(coarse[t], j, shape, m);
                            for (int n = 0; n < 3; ++n) sum[n] += l[n];
                        }
                        const std::int64_t den = 4 * coarse[t].full;
                        const std::int64_t num = std::min({sum[0], sum[1], sum[2], den - sum[0] - sum[1] - sum[2]});
                        if (best == coarse.size() || num * best_den > best_num * den) {
                            best = t;
                            best_num = num;
                            best_den = den;
                        }
                    }
                    if (best < coarse.size() && best_num >= 0) out.of_tetrahedron[best].push_back({j, shape});
                }
    return out;
}

}  // namespace

FineInCoarse fine_in_coarse(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                            std::string_view routine) {
    check_band_pass_meshes(meshes);
    FineInCoarse out;
    out.meshes = meshes;
    const double scale = 2.0 * std::numbers::pi / meshes.lattice_constant;
    const auto& cg = meshes.coarse;
    const auto& fg = meshes.fine;
    std::array<int, 3> ratio{};
    for (int d = 0; d < 3; ++d) ratio[d] = fg.div[d] / cg.div[d];
    const auto candidates = fine_in_cell(meshes, ratio);
    const bool by_centre = candidates && candidates->by_centre;
    // Without the placement in grid units, differently refined directions
    // cannot be told apart from fine tetrahedra outside: refused.
    if (!candidates && !evenly_refined(ratio))
        engine::stop_in(routine, {"The weights mesh ndiw(:) refines the tetrahedron mesh ndiv(:) by different",
                                  "factors along steps that are not the tetrahedron mesh's divided by them.",
                                  "Give ndiw(:) the same multiple of ndiv(:) in every direction in INIFILE."});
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
                    const std::array<int, 3> origin{i1 * ratio[0], i2 * ratio[1], i3 * ratio[2]};
                    auto place = [&](const std::array<int, 3>& j, int shape) {
                        FineInCoarse::Pair pair;
                        pair.coarse = c;
                        pair.coarse_cell = {i1, i2, i3};
                        pair.coarse_shape = static_cast<int>(&tet - meshes.corners.data());
                        pair.cell = {origin[0] + j[0], origin[1] + j[1], origin[2] + j[2]};
                        pair.shape = shape;
                        std::array<Vec3, 4> lam{};
                        if (!inside_coarse(fg, scale, pair.cell, meshes.corners[static_cast<std::size_t>(shape)], k[0], a,
                                           pair.fine, lam, routine, by_centre ? kAnyPlace : kInsideTolerance))
                            return;
                        const auto [at, added] = placement_of.try_emplace(bits_of(lam), static_cast<int>(out.placements.size()));
                        if (added) out.placements.push_back(corner_interpolation(lam));
                        pair.placement = at->second;
                        out.pairs.push_back(pair);
                    };
                    if (candidates) {
                        for (const FineInCell& f : candidates->of_tetrahedron[static_cast<std::size_t>(&tet - meshes.corners.data())])
                            place(f.offset, f.shape);
                        continue;
                    }
                    for (int j3 = 0; j3 < ratio[2]; ++j3)
                        for (int j2 = 0; j2 < ratio[1]; ++j2)
                            for (int j1 = 0; j1 < ratio[0]; ++j1)
                                for (int shape = 0; shape < static_cast<int>(meshes.corners.size()); ++shape)
                                    place({j1, j2, j3}, shape);
                }
    out.filled_everywhere = filled_everywhere(out);
    number_fine_sets(out);
    return out;
}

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
            empty = empty && e >= ef + kLevelTouch;
            filled = filled && e + 1e-6 < ef;
        }
        if (npoints > 0 && empty) out[static_cast<std::size_t>(st - 1)] = LevelSpan::empty;
        if (npoints > 0 && filled) out[static_cast<std::size_t>(st - 1)] = LevelSpan::filled;
    }
    return out;
}

const FineInCoarse& FineInCoarseCache::for_meshes(const BandPassMeshes& meshes, std::string_view zero_volume_message,
                                                  std::string_view routine) {
    if (!kept_ || !kept_->built_for(meshes)) {
        kept_.reset();
        kept_ = fine_in_coarse(meshes, zero_volume_message, routine);
    }
    return *kept_;
}

}  // namespace tetrahedra
