// The placement of the weights-mesh tetrahedra in the band-pass mesh, the
// cache that keeps it from pass to pass, and the states a level leaves
// empty or filled everywhere, which the integrations take without the
// corner kernels.
#include "cubic_mesh.h"

#include "tetrahedra/corner_set_memo.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/mesh_geometry.h"
#include "tetrahedra/occupation_weights.h"

#include "../src/segment_polynomials.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>

namespace tetrahedra {
namespace {

using testing::BandPassCase;
using testing::cubic_meshes;

// A lattice whose grid steps are not orthogonal, so that the coordinates in
// the coarse tetrahedra are not plain fractions of the grid.
BandPassMeshes sheared(int ndiv, int ndiw) {
    BandPassMeshes m = cubic_meshes(ndiv, ndiw);
    for (TetraGrid* g : {&m.coarse, &m.fine}) {
        const double n = g->div[0];
        g->step = {{{0.9 / n, 0.1 / n, 0.0}, {0.0, 1.0 / n, 0.05 / n}, {0.02 / n, 0.0, 1.1 / n}}};
    }
    m.lattice_constant = 6.8;
    return m;
}

// Every fine tetrahedron of a coarse cell tried in each of its
// tetrahedra, in the order of the placement: the pairs found and the
// interpolation weights of their corners.
std::vector<std::pair<FineInCoarse::Pair, CornerInterpolation>> every_tetrahedron_tried(const BandPassMeshes& m) {
    std::vector<std::pair<FineInCoarse::Pair, CornerInterpolation>> out;
    const double scale = 2.0 * std::numbers::pi / m.lattice_constant;
    const auto& cg = m.coarse;
    std::array<int, 3> ratio{};
    for (int d = 0; d < 3; ++d) ratio[d] = m.fine.div[d] / cg.div[d];
    for (int i3 = 0; i3 < cg.div[2]; ++i3)
        for (int i2 = 0; i2 < cg.div[1]; ++i2)
            for (int i1 = 0; i1 < cg.div[0]; ++i1)
                for (const auto& tet : m.corners) {
                    std::array<int, 4> c{};
                    std::array<Vec3, 4> k{};
                    for (int n = 0; n < 4; ++n) {
                        c[n] = cg.at(i1 + tet[n][0], i2 + tet[n][1], i3 + tet[n][2]);
                        k[n] = position(cg, scale, i1 + tet[n][0], i2 + tet[n][1], i3 + tet[n][2]);
                    }
                    if (c[0] + c[1] + c[2] + c[3] == 0) continue;
                    const auto a = dual_vectors(k, "zero volume");
                    for (int j3 = 0; j3 < ratio[2]; ++j3)
                        for (int j2 = 0; j2 < ratio[1]; ++j2)
                            for (int j1 = 0; j1 < ratio[0]; ++j1)
                                for (int shape = 0; shape < 6; ++shape) {
                                    FineInCoarse::Pair pair;
                                    pair.coarse = c;
                                    pair.cell = {i1 * ratio[0] + j1, i2 * ratio[1] + j2, i3 * ratio[2] + j3};
                                    pair.shape = shape;
                                    std::array<Vec3, 4> lam{};
                                    if (inside_coarse(m.fine, scale, pair.cell, m.corners[static_cast<std::size_t>(shape)], k[0], a,
                                                      pair.fine, lam, "TEST"))
                                        out.push_back({pair, corner_interpolation(lam)});
                                }
                }
    return out;
}

// Sheared meshes of divisions (a, b, c) and (a, b, c) times the ratios.
BandPassMeshes sheared(const std::array<int, 3>& div, const std::array<int, 3>& ratio) {
    BandPassMeshes m = cubic_meshes(1, 1);
    for (int which = 0; which < 2; ++which) {
        TetraGrid& g = which == 0 ? m.coarse : m.fine;
        g.map.clear();
        for (int d = 0; d < 3; ++d) g.div[d] = div[d] * (which == 0 ? 1 : ratio[d]);
        const auto& n = g.div;
        g.points = n[0] * n[1] * n[2];
        for (int i3 = 0; i3 <= n[2]; ++i3)
            for (int i2 = 0; i2 <= n[1]; ++i2)
                for (int i1 = 0; i1 <= n[0]; ++i1)
                    g.map.push_back(1 + i1 % n[0] + n[0] * (i2 % n[1]) + n[0] * n[1] * (i3 % n[2]));
        g.step = {{{0.9 / n[0], 0.1 / n[0], 0.0}, {-0.3 / n[1], 1.0 / n[1], 0.05 / n[1]}, {0.02 / n[2], 0.4 / n[2], 1.1 / n[2]}}};
    }
    m.lattice_constant = 6.8;
    return m;
}

// The placement tries only the fine tetrahedra that can lie in each coarse
// one; it finds the pairs, in the order and with the weights to the bit, of
// trying every one: for equal meshes and ratios of 2 and 3 alike along the
// axes (unlike ratios: below), another order of the corner table (some tetrahedra turned
// over), and fine steps that are not the coarse ones over the ratio.
TEST(FineInCoarse, PlacementTriesOnlyTheTetrahedraThatCanFit) {
    std::vector<BandPassMeshes> cases = {sheared({2, 2, 2}, {1, 1, 1}), sheared({1, 2, 2}, {3, 3, 3}),
                                         cubic_meshes(3, 6), sheared({2, 2, 2}, {2, 2, 2})};
    std::swap(cases.back().corners[1][0], cases.back().corners[1][2]);
    std::swap(cases.back().corners[4][1], cases.back().corners[4][3]);
    BandPassMeshes off = sheared({2, 2, 2}, {2, 2, 2});
    off.fine.step[1][0] *= 1.01;
    cases.push_back(off);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FineInCoarse g = fine_in_coarse(cases[i], "zero volume", "TEST");
        const auto tried = every_tetrahedron_tried(cases[i]);
        ASSERT_EQ(g.pairs.size(), tried.size()) << i;
        for (std::size_t p = 0; p < tried.size(); ++p) {
            const FineInCoarse::Pair& a = g.pairs[p];
            const FineInCoarse::Pair& b = tried[p].first;
            EXPECT_TRUE(a.coarse == b.coarse && a.fine == b.fine && a.cell == b.cell && a.shape == b.shape) << i << " " << p;
            EXPECT_EQ(std::memcmp(&g.interpolation(a), &tried[p].second, sizeof(CornerInterpolation)), 0) << i << " " << p;
        }
    }
}

TEST(FineInCoarse, EveryFineTetrahedronLiesInExactlyOneCoarseTetrahedron) {
    struct Mesh {
        int ndiv, ndiw;
    };
    for (const Mesh mesh : {Mesh{2, 2}, Mesh{2, 4}, Mesh{3, 6}, Mesh{1, 3}}) {
        const BandPassMeshes m = sheared(mesh.ndiv, mesh.ndiw);
        const FineInCoarse g = fine_in_coarse(m, "zero volume", "TEST");
        const auto& fg = m.fine;
        ASSERT_EQ(g.pairs.size(), static_cast<std::size_t>(6 * fg.div[0] * fg.div[1] * fg.div[2]))
            << mesh.ndiv << "/" << mesh.ndiw;
        std::set<std::tuple<int, int, int, int>> seen;
        for (const auto& pair : g.pairs) {
            EXPECT_TRUE(seen.insert({pair.cell[0], pair.cell[1], pair.cell[2], pair.shape}).second);
            const auto& tet = m.corners[static_cast<std::size_t>(pair.shape)];
            const CornerInterpolation& l = g.interpolation(pair);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(pair.fine[c], fg.at(pair.cell[0] + tet[c][0], pair.cell[1] + tet[c][1], pair.cell[2] + tet[c][2]));
                double sum = 0.0;
                for (int n = 0; n < 4; ++n) {
                    EXPECT_GE(l[n][c], -1e-10);
                    EXPECT_LE(l[n][c], 1.0 + 1e-10);
                    sum += l[n][c];
                }
                EXPECT_NEAR(sum, 1.0, 1e-12);
            }
        }
    }
}

// A weights mesh that refines the directions by different factors: the
// fine cells tile the coarse ones but their tetrahedra cross the coarse
// faces.  Each still belongs to exactly one coarse tetrahedron, its corners'
// coordinates there sum to one, and a state filled everywhere hands every
// point of the periodic mesh the same share, 1 / points, as on nested meshes.
TEST(FineInCoarse, UnlikeRatiosStillPlaceEveryFineTetrahedronOnce) {
    for (const BandPassMeshes& m : {sheared({2, 3, 1}, {2, 1, 3}), sheared({3, 1, 1}, {2, 1, 1}), sheared({1, 2, 1}, {3, 1, 2})}) {
        const FineInCoarse g = fine_in_coarse(m, "zero volume", "TEST");
        const auto& fg = m.fine;
        const std::string mesh = std::to_string(fg.div[0]) + " " + std::to_string(fg.div[1]) + " " + std::to_string(fg.div[2]);
        ASSERT_EQ(g.pairs.size(), static_cast<std::size_t>(6 * fg.div[0] * fg.div[1] * fg.div[2])) << mesh;
        std::set<std::tuple<int, int, int, int>> seen;
        for (const auto& pair : g.pairs) {
            EXPECT_TRUE(seen.insert({pair.cell[0], pair.cell[1], pair.cell[2], pair.shape}).second) << mesh;
            const auto& tet = m.corners[static_cast<std::size_t>(pair.shape)];
            const CornerInterpolation& l = g.interpolation(pair);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(pair.fine[c], fg.at(pair.cell[0] + tet[c][0], pair.cell[1] + tet[c][1], pair.cell[2] + tet[c][2]));
                EXPECT_NEAR(l[0][c] + l[1][c] + l[2][c] + l[3][c], 1.0, 1e-12) << mesh;
            }
        }
        for (double w : g.filled_everywhere) EXPECT_NEAR(w, 1.0 / m.coarse.points, 1e-12) << mesh;
    }
}

// A state filled at every point holds the whole zone: the shares the
// placement keeps for it sum to one over the points.  The integrations give
// the same bits with the kept sum as with one they make themselves.
TEST(FineInCoarse, FilledSharesHoldTheWholeZoneAndMatchTheCount) {
    for (const BandPassMeshes& m : {sheared(2, 4), cubic_meshes(3, 6)}) {
        const FineInCoarse g = fine_in_coarse(m, "zero volume", "TEST");
        ASSERT_EQ(g.filled_everywhere.size(), static_cast<std::size_t>(m.coarse.points));
        double zone = 0.0;
        for (double w : g.filled_everywhere) zone += w;
        EXPECT_NEAR(zone, 1.0, 1e-12);
    }
    auto band = [](const std::array<double, 3>& k, int b, int) { return testing::sc_s_band(k) + 4.0 * (b - 1); };
    BandPassCase kept(2, 4, 3, 1, band), made(2, 4, 3, 1, band);
    FineInCoarse g = fine_in_coarse(kept.meshes, "zero volume", "TEST");
    const auto count = [](BandPassCase& c, const FineInCoarse& geometry) {
        return BND_TTRINT(4.2, 1, c.meshes, c.settings, c.bands, c.weights, nullptr, &geometry);
    };
    const LevelCount a = count(kept, g);
    g.filled_everywhere.clear();
    const LevelCount b = count(made, g);
    EXPECT_EQ(a.tos, b.tos);
    EXPECT_EQ(kept.weights.wtos, made.weights.wtos);
    EXPECT_NEAR(kept.state_sum(1), 2.0, 1e-12);  // the lowest band is filled everywhere
}

TEST(FineInCoarse, CacheIsRebuiltWhenAnyPartOfTheMeshesChanges) {
    const BandPassMeshes base = sheared(2, 4);
    std::vector<BandPassMeshes> changed(6, base);
    changed[0] = sheared(2, 2);                 // another weights mesh
    changed[1].coarse.map[5] = 0;                // a corner without a point
    changed[2].fine.step[1][2] *= 1.5;           // another lattice
    changed[3].lattice_constant = 7.0;
    std::swap(changed[4].corners[0], changed[4].corners[3]);  // another tetrahedron order
    changed[5] = sheared(4, 4);
    FineInCoarseCache cache;
    for (const BandPassMeshes& other : changed) {
        const FineInCoarse& first = cache.for_meshes(base, "zero volume", "TEST");
        EXPECT_TRUE(first.built_for(base));
        const FineInCoarse& next = cache.for_meshes(other, "zero volume", "TEST");
        ASSERT_TRUE(next.built_for(other));
        EXPECT_FALSE(next.built_for(base));
        const FineInCoarse fresh = fine_in_coarse(other, "zero volume", "TEST");
        EXPECT_EQ(next.pairs, fresh.pairs);
        EXPECT_EQ(next.placements, fresh.placements);
    }
    // The same meshes again: what was kept is served.
    const FineInCoarse& kept = cache.for_meshes(base, "zero volume", "TEST");
    EXPECT_EQ(&cache.for_meshes(BandPassMeshes(base), "zero volume", "TEST"), &kept);
    EXPECT_EQ(kept.pairs, fine_in_coarse(base, "zero volume", "TEST").pairs);
    EXPECT_EQ(kept.placements, fine_in_coarse(base, "zero volume", "TEST").placements);
}

TEST(FineInCoarse, MeshesThatCannotBeIntegratedStopBeforeAnyPlacement) {
    FineInCoarseCache cache;
    BandPassMeshes short_map = cubic_meshes(2, 2);
    short_map.coarse.map.pop_back();
    const std::vector<std::pair<BandPassMeshes, const char*>> bad = {
        {cubic_meshes(2, 3), "is not a multiple of"}, {short_map, "holds 26 entries, expected 27"}};
    for (const auto& [mesh_pair, text] : bad) {
        const BandPassMeshes& meshes = mesh_pair;  // the lambda takes it: no structured binding
        const auto s = engine::testing::run_until_stop([&] { cache.for_meshes(meshes, "zero volume", "TEST"); });
        EXPECT_TRUE(s.stopped);
        EXPECT_NE(s.printed.find(text), std::string::npos) << s.printed;
    }
    BandPassMeshes flat = cubic_meshes(2, 2);
    flat.coarse.step[2] = flat.coarse.step[0];
    EXPECT_EQ(engine::testing::run_until_stop([&] { cache.for_meshes(flat, "zero volume", "TEST"); }).message,
              "zero volume");
}

TEST(FineInCoarse, BandPassIgnoresAPlacementOfOtherMeshes) {
    auto band = [](const std::array<double, 3>& k, int b, int) { return testing::sc_s_band(k) + 0.7 * (b - 1); };
    BandPassCase plain(2, 4, 2, 1, band), given(2, 4, 2, 1, band);
    const FineInCoarse stale = fine_in_coarse(cubic_meshes(2, 2), "zero volume", "TEST");
    const FineInCoarse own = fine_in_coarse(given.meshes, "zero volume", "TEST");
    for (const FineInCoarse* g : {&stale, &own}) {
        const auto a = plain.at(0.1);
        const auto b = BND_TTRINT(0.1, 1, given.meshes, given.settings, given.bands, given.weights, nullptr, g);
        EXPECT_EQ(a.tos, b.tos);
        EXPECT_EQ(a.dos, b.dos);
        EXPECT_EQ(plain.weights.wtos, given.weights.wtos);
        EXPECT_EQ(plain.weights.wdos, given.weights.wdos);
    }
}

TEST(LevelShortcuts, FilledAndEmptyTetrahedraAreThoseOfTheKernel) {
    // Near-coinciding corners and corners close under, on and over the
    // level: wherever the shortcut claims a filled or empty tetrahedron, the
    // kernel of the band passes agrees exactly, shifts and all.  Corners on
    // the level are neither: their DOS weights are the mean of both sides.
    const double ef = 0.4;
    const std::vector<Corner4> corners = {
        {0.1, 0.2, 0.3, 0.35},          {0.4 - 1.1e-6, 0.1, 0.4 - 1.1e-6, 0.4 - 1.1e-6},
        {0.4 - 1e-6, 0.4 - 1e-6, 0.4 - 1e-6, 0.4 - 1e-6}, {0.4, 0.5, 0.6, 0.4},
        {0.4 + 1e-9, 0.4 + 1e-9, 0.4, 0.4}, {0.4 - 1e-9, 0.5, 0.6, 0.7},
        {0.4 - 3e-7, 0.4 - 3e-7, 0.4 - 3e-7, 0.2}, {-3.0, -3.0, -3.0, -3.0},
        {0.4 + 1.1e-6, 0.5, 0.6, 0.4 + 1.1e-6}, {0.5, 0.6, 0.7, 0.8},
    };
    int filled = 0, empty = 0;
    for (const Corner4& e : corners) {
        const CornerWeights w = level_weights(e, ef, 0.3, 'B');
        if (wholly_filled_at(e, ef)) {
            ++filled;
            for (double x : w.w) EXPECT_EQ(x, 0.3 / 4.0);
            for (double x : w.dw) EXPECT_EQ(x, 0.0);
            EXPECT_EQ(w.n, 0.3);
            EXPECT_EQ(w.dos, 0.0);
        }
        if (wholly_empty_at(e, ef)) {
            // The bits of CornerWeights{} (positive zeros), which the band
            // passes take in place of the kernel's.
            ++empty;
            const CornerWeights zero{};
            EXPECT_EQ(std::memcmp(&w, &zero, sizeof w), 0);
        }
    }
    EXPECT_EQ(filled, 3);
    EXPECT_EQ(empty, 2);
}

TEST(LevelShortcuts, SlopesAreTheLowOrdersOfTheFullPolynomials) {
    // The kernel reads values and slopes off the cut polynomials; they must
    // be the full polynomials' own coefficients, bit for bit.
    const std::vector<std::array<double, 4>> sorted = {
        {0.0, 1.0, 2.0, 3.0}, {-0.31, -0.3, 0.2, 0.9}, {0.5, 0.5 + 1e-7, 0.7, 0.7 + 5e-8}, {-2.0, 1e-9, 2e-9, 4.0}};
    for (const auto& e : sorted)
        for (int segment = 0; segment < 3; ++segment)
            for (double origin : {e[0], 0.5 * (e[segment] + e[segment + 1]), e[3], 0.123})
                for (double scale : {1.0, 0.01}) {
                    const auto full = detail::occupation_polynomials(e, segment, origin, scale);
                    const auto cut = detail::occupation_slopes(e, segment, origin, scale);
                    for (int c = 0; c < 4; ++c) {
                        EXPECT_EQ(cut[c][0], full[c][0]) << segment << " " << origin;
                        EXPECT_EQ(cut[c][1], full[c][1]) << segment << " " << origin;
                    }
                }
}

TEST(LevelShortcuts, StatesFilledCrossingAndEmptyGetThePlainCornerWeights) {
    // Three bands on a 2-mesh: one below the level everywhere, one crossing
    // it (some of its tetrahedra wholly below), one above it.  Every state's
    // weight at a point is the sum over the tetrahedra touching it of its
    // own corner weight.
    auto band = [](const std::array<double, 3>& k, int b, int s) {
        return testing::sc_s_band(k) + 4.0 * (b - 2) + 0.2 * (s - 1);
    };
    for (int nspin : {1, 2})
        for (double ef : {-0.3, 0.9, -2.95}) {
            BandPassCase c(2, 2, 3, nspin, band);
            c.settings.bzint = 1;
            const auto r = c.at(ef);
            const int nstate = 3 * nspin;
            std::vector<double> expected(static_cast<std::size_t>(8 * nstate), 0.0);
            double tos = 0.0;
            const auto& g = c.meshes.coarse;
            for (int i3 = 0; i3 < 2; ++i3)
                for (int i2 = 0; i2 < 2; ++i2)
                    for (int i1 = 0; i1 < 2; ++i1)
                        for (const auto& tet : c.meshes.corners)
                            for (int st = 1; st <= nstate; ++st) {
                                Corner4 e{};
                                std::array<int, 4> p{};
                                for (int m = 0; m < 4; ++m) {
                                    p[m] = g.at(i1 + tet[m][0], i2 + tet[m][1], i3 + tet[m][2]);
                                    e[m] = c.ew[static_cast<std::size_t>((st - 1) + nstate * (p[m] - 1))];
                                }
                                const auto w = TTR_INTSEL(e, ef, 1.0 / 48, 'B');
                                tos += 2.0 / nspin * w.n;
                                for (int m = 0; m < 4; ++m)
                                    expected[static_cast<std::size_t>((st - 1) + nstate * (p[m] - 1))] += 2.0 / nspin * w.w[m];
                            }
            EXPECT_NEAR(r.tos, tos, 1e-13) << nspin << " " << ef;
            for (int st = 1; st <= nstate; ++st)
                for (int j = 1; j <= 8; ++j)
                    EXPECT_NEAR(c.weights.tos(st, j), expected[static_cast<std::size_t>((st - 1) + nstate * (j - 1))], 1e-14)
                        << "state " << st << " point " << j << " ef " << ef;
        }
}


// On a symmetry-reduced mesh many fine tetrahedra carry the same corner
// numbers; the integration works each state's corner weights out once per
// set of them.  Its counts and weights keep every bit of working them out
// for each tetrahedron (a placement whose pairs are not numbered), for every
// scheme, both spin channels and levels below, inside and above the bands.
TEST(FineInCoarse, CornerSetsChangeNoBitOfTheIntegration) {
    auto band = [](const std::array<double, 3>& k, int b, int s) {
        return testing::sc_s_band(k) + 1.5 * (b - 1) + 0.07 * (s - 1);
    };
    const testing::FoldedGrid coarse = testing::folded_grid(4), fine = testing::folded_grid(8);
    struct Scheme {
        int bzint;
        double temp;
    };
    for (const Scheme scheme : {Scheme{1, 0.0}, Scheme{0, 0.0}, Scheme{1, 0.02}, Scheme{2, 0.0}})
        for (int nspin : {1, 2})
            for (double ef : {-4.0, -0.6, 0.8, 2.3, 9.0}) {
                BandPassCase numbered(coarse, fine, 3, nspin, band), alone(coarse, fine, 3, nspin, band);
                for (BandPassCase* c : {&numbered, &alone}) {
                    c->settings.bzint = scheme.bzint;
                    c->settings.temp = scheme.temp;
                }
                const FineInCoarse g = fine_in_coarse(numbered.meshes, "zero volume", "TEST");
                ASSERT_GT(g.fine_sets, 0);
                ASSERT_LT(4 * g.fine_sets, static_cast<int>(g.pairs.size()));  // the sets repeat
                FineInCoarse unnumbered = g;
                unnumbered.fine_sets = 0;
                const LevelCount a = BND_TTRINT(ef, 1, numbered.meshes, numbered.settings, numbered.bands,
                                                numbered.weights, nullptr, &g);
                const LevelCount b = BND_TTRINT(ef, 1, alone.meshes, alone.settings, alone.bands, alone.weights,
                                                nullptr, &unnumbered);
                const std::string where = std::to_string(scheme.bzint) + " " + std::to_string(scheme.temp) + " " +
                                          std::to_string(nspin) + " " + std::to_string(ef);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a.tos), std::bit_cast<std::uint64_t>(b.tos)) << where;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a.dos), std::bit_cast<std::uint64_t>(b.dos)) << where;
                EXPECT_EQ(numbered.weights.wtos, alone.weights.wtos) << where;
                EXPECT_EQ(numbered.weights.wdos, alone.weights.wdos) << where;
            }
}

// Pairs are numbered by their fine corners in order: two pairs share a
// number exactly when their corner numbers agree.
TEST(FineInCoarse, PairsShareASetExactlyWhenTheirFineCornersAgree) {
    for (const BandPassMeshes& m : {sheared(2, 4), cubic_meshes(1, 3)}) {
        const FineInCoarse g = fine_in_coarse(m, "zero volume", "TEST");
        std::map<std::array<int, 4>, int> set_of;
        std::set<int> numbers;
        for (const auto& pair : g.pairs) {
            ASSERT_GE(pair.fine_set, 0);
            ASSERT_LT(pair.fine_set, g.fine_sets);
            const auto [at, added] = set_of.try_emplace(pair.fine, pair.fine_set);
            EXPECT_EQ(at->second, pair.fine_set);
            if (added) {
                EXPECT_TRUE(numbers.insert(pair.fine_set).second);
            }
        }
        EXPECT_EQ(static_cast<int>(set_of.size()), g.fine_sets);
    }
}

// The memo works the weights of a state on a set of fine corners out once
// and hands them (or the code of an empty or filled tetrahedron) to every
// pair of that set.  Past its budget it keeps no more weights and takes no
// more states, so its callers work them out again each time; on a mesh
// whose tetrahedra hardly share their corners it keeps nothing at all.
TEST(FineInCoarse, CornerSetMemoKeepsWithinItsBudget) {
    BandPassMeshes folded;
    folded.coarse = testing::folded_grid(2).grid;
    folded.fine = testing::folded_grid(4).grid;
    folded.corners = testing::diagonal_corners();
    const FineInCoarse g = fine_in_coarse(folded, "zero volume", "TEST");
    // Three pairs: two of one set and one of another.
    const FineInCoarse::Pair& a = g.pairs.front();
    const auto same = std::find_if(g.pairs.begin() + 1, g.pairs.end(),
                                   [&](const FineInCoarse::Pair& q) { return q.fine_set == a.fine_set; });
    const auto other = std::find_if(g.pairs.begin(), g.pairs.end(),
                                    [&](const FineInCoarse::Pair& q) { return q.fine_set != a.fine_set; });
    ASSERT_NE(same, g.pairs.end());
    ASSERT_NE(other, g.pairs.end());
    const auto third = std::find_if(g.pairs.begin(), g.pairs.end(), [&](const FineInCoarse::Pair& q) {
        return q.fine_set != a.fine_set && q.fine_set != other->fine_set;
    });
    ASSERT_NE(third, g.pairs.end());

    int calls = 0;
    const auto weights_with = [&calls](double n) {
        return [&calls, n](CornerWeights& w) {
            ++calls;
            w = {};
            w.n = n;
            return CornerSetMemo::kWeights;
        };
    };
    const auto code = [&calls](int c) {
        return [&calls, c](CornerWeights&) {
            ++calls;
            return c;
        };
    };
    // Room for one state's codes and one set of weights.
    const std::size_t row = static_cast<std::size_t>(g.fine_sets) * sizeof(int);
    CornerSetMemo memo(g, 3, row + sizeof(CornerWeights));
    CornerSetMemo::Found f = memo.look_up(2, a, weights_with(0.25));
    EXPECT_EQ(f.code, CornerSetMemo::kWeights);
    EXPECT_EQ(f.weights->n, 0.25);
    f = memo.look_up(2, *same, weights_with(0.5));  // kept from the first pair of the set
    EXPECT_EQ(f.code, CornerSetMemo::kWeights);
    EXPECT_EQ(f.weights->n, 0.25);
    EXPECT_EQ(calls, 1);
    // No room for more weights: worked out each time.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(memo.look_up(2, *other, weights_with(0.5)).weights->n, 0.5);
    EXPECT_EQ(calls, 3);
    // Codes take no room beyond the state's row.
    for (int i = 0; i < 2; ++i) {
        f = memo.look_up(2, *third, code(CornerSetMemo::kFilled));
        EXPECT_EQ(f.code, CornerSetMemo::kFilled);
        EXPECT_EQ(f.weights, nullptr);
    }
    EXPECT_EQ(calls, 4);
    // No room for another state's row.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(memo.look_up(1, a, code(CornerSetMemo::kEmpty)).code, CornerSetMemo::kEmpty);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(memo.look_up(2, a, weights_with(0.5)).weights->n, 0.25);
    EXPECT_EQ(calls, 6);

    FineInCoarse unnumbered = g;
    unnumbered.fine_sets = 0;
    const FineInCoarse plain = fine_in_coarse(cubic_meshes(2, 4), "zero volume", "TEST");
    ASSERT_GT(2 * plain.fine_sets, static_cast<int>(plain.pairs.size()));
    for (const FineInCoarse* geometry : {static_cast<const FineInCoarse*>(&unnumbered), &plain}) {
        CornerSetMemo none(*geometry, 3);
        calls = 0;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(none.look_up(1, geometry->pairs.front(), weights_with(0.75)).weights->n, 0.75);
        EXPECT_EQ(calls, 2);
    }
}

}  // namespace
}  // namespace tetrahedra
