// The band-pair weights of one WGTFILE record: the four kinds of pair, the
// checks that correct inconsistent weights for the rest of the call, the
// spin pairs and the complex weights of the schemes.

#include "lrt_setup/band_pair_weights.h"

#include "../../lrt_chi/tests/free_bands.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/chitet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace lrt_setup {
namespace {

// Window bands 3..4 of one spin (NW = 2), bands 1..2 below, 5..6 above.
struct Record {
    lrt_chi::WeightRecordLayout layout{2, 0};
    std::vector<double> r = std::vector<double>(static_cast<std::size_t>(layout.reals), 0.0);
    Record() {
        r[0] = 0.25;  // WKPT
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                for (int pl = 1; pl <= 6; ++pl) r[static_cast<std::size_t>(layout.p(a, b, pl))] = 0.01 * pl + 0.1 * a + 0.001 * b;
        r[static_cast<std::size_t>(layout.b(1, 1))] = 0.2;
        r[static_cast<std::size_t>(layout.b(1, 2))] = 0.15;
        r[static_cast<std::size_t>(layout.b(2, 1))] = 0.05;
        r[static_cast<std::size_t>(layout.b(2, 2))] = 0.08;
        r[static_cast<std::size_t>(layout.i(1, 2, 1))] = 0.3;
    }
    PairWeightSettings settings() const { return {1, 3, 4, 6, 1, 0.01, 1, 1}; }
};

TEST(BandPairWeights, FourKindsOfPair) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DELTOS");
    const auto& L = rec.layout;
    auto at = [&](std::int64_t i) { return rec.r[static_cast<std::size_t>(i)]; };
    const double dh = -0.3, dg = 0.4, br = 0.01;
    struct Case {
        const char* kind;
        int m, n;
        double h, g;
    } cases[] = {
        {"both in the window", 3, 4,
         at(L.p(1, 2, 1)) + at(L.p(1, 2, 3)) + at(L.b(1, 1)) * dh / (dh * dh + br * br) - at(L.p(1, 2, 5)),
         at(L.p(2, 1, 2)) + at(L.p(2, 1, 4)) + at(L.b(1, 2)) * dg / (dg * dg + br * br) - at(L.p(2, 1, 6))},
        {"window to above", 4, 5, 0.05 / dh, 0.08 / dg},
        {"below to above", 1, 6, 0.25 / dh, 0.25 / dg},
        {"below to window", 2, 3, (0.25 - 0.15) / dh, (0.25 - 0.2) / dg},
    };
    for (const Case& c : cases) {
        const auto r = w.pair(c.m, 1, c.n, 1, dh, dg, 1.0);
        EXPECT_DOUBLE_EQ(r.wh.real(), c.h) << c.kind;
        EXPECT_DOUBLE_EQ(r.wg.real(), c.g) << c.kind;
        EXPECT_EQ(r.wh.imag(), 0.0) << c.kind;
    }
    EXPECT_EQ(w.diagonal(1, 1, 1.0).wh, cplx(0.25, 0.0));
    EXPECT_EQ(w.diagonal(4, 1, 1.0).wg, cplx(0.08, 0.0));
}

// A degenerate pair with an inconsistent weight prints the line, and the
// corrected weight holds for later pairs and the diagonal weights.
TEST(BandPairWeights, ChecksCorrectForTheRestOfTheCall) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DTOSINT");
    const auto r = engine::testing::run_until_stop([&] {
        const auto a = w.pair(3, 1, 5, 1, 0.0, 0.5, 1.0);  // check 1: WOCC(1,1) = 0.2 -> 0
        EXPECT_EQ(a.wh, cplx(0.0, 0.0));
        EXPECT_DOUBLE_EQ(a.wg.real(), 0.15 / 0.5);
        EXPECT_EQ(w.diagonal(3, 1, 1.0).wh, cplx(0.0, 0.0));
        const auto b = w.pair(2, 1, 4, 1, 0.3, 0.0, 1.0);  // check 4: WOCC(2,1) = 0.05 -> WKPT
        EXPECT_DOUBLE_EQ(b.wh.real(), (0.25 - 0.08) / 0.3);
        EXPECT_EQ(b.wg, cplx(0.0, 0.0));
        // Consistent already: no line.
        w.pair(3, 1, 6, 1, 0.0, 0.2, 1.0);
    });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" <DTOSINT> :: ERROR IN WEIGHTS", " <DTOSINT> :: ERROR IN WEIGHTS"}));
}

// A filled band and an empty one whose transition energy equals the
// frequency: no division by zero, weight 0 and the line.
TEST(BandPairWeights, FilledToEmptyAtTheTransitionEnergy) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DELTOS");
    const auto r = engine::testing::run_until_stop([&] {
        const auto a = w.pair(1, 1, 5, 1, 0.0, -0.7, 1.0);
        EXPECT_EQ(a.wh, cplx(0.0, 0.0));
        EXPECT_DOUBLE_EQ(a.wg.real(), 0.25 / -0.7);
        EXPECT_TRUE(std::isfinite(a.wh.real()));
    });
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" <DELTOS> :: ERROR IN WEIGHTS"}));
}

TEST(BandPairWeights, SpinPairsAndSchemes) {
    const auto one = spin_pairs(2, 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].spin_kq, 2);
    EXPECT_EQ(one[1].factor, 1.0);
    const auto four = spin_pairs(2, 2);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[2].spin_k, 1);
    EXPECT_EQ(four[2].spin_kq, 2);
    EXPECT_EQ(four[2].factor, std::numbers::sqrt2);
    EXPECT_EQ(four[3].factor, -std::numbers::sqrt2);

    Record rec;
    const double pdel = -std::numbers::pi * 0.3;
    struct Case {
        int scheme, task;
        bool has_imag, wg_zero, diag_zero;
    } cases[] = {{1, 1, false, false, false}, {2, 4, false, false, false}, {3, 2, true, false, false}, {3, 4, true, true, true}};
    for (const Case& c : cases) {
        PairWeightSettings s = rec.settings();
        s.scheme = c.scheme;
        s.task = c.task;
        BandPairWeights w(rec.r, rec.layout, s, "DELTOS");
        const auto r = w.pair(3, 1, 4, 1, -0.3, 0.4, 2.0);
        EXPECT_EQ(r.wh.imag(), c.has_imag && c.task != 4 ? 2.0 * pdel : 0.0) << c.scheme << c.task;
        if (c.scheme == 3 && c.task == 4) {
            EXPECT_EQ(r.wh.real(), 2.0 * pdel);
        }
        EXPECT_EQ(r.wg == cplx(0.0, 0.0), c.wg_zero) << c.scheme << c.task;
        EXPECT_EQ(w.diagonal(3, 1, 2.0).wh == cplx(0.0, 0.0), c.diag_zero) << c.scheme << c.task;
    }
    // Panels after the first have no partner bands.
    PairWeightSettings later = rec.settings();
    later.panel = 2;
    BandPairWeights w(rec.r, rec.layout, later, "DELTOS");
    const auto stop = engine::testing::run_until_stop([&] { w.pair(1, 1, 3, 1, 0.1, 0.1, 1.0); });
    EXPECT_EQ(stop.message, "<DELTOS>: Error in empty bands for ipan>1");
}

// Degenerate window states share their weights: a pair's weight becomes the
// mean over the group at k and the group at k + q (with the same states on
// both sides, the diagonal pairs and the others apart), an occupation weight
// the mean over its group, on every plane of the record; levels apart and
// states of different spin labels keep their own, and sums over a group stay.
TEST(BandPairWeights, DegenerateStatesShareTheirWeights) {
    struct Case {
        const char* what;
        std::vector<double> at_k, at_kq;
        bool k_group, kq_group;
        bool same = false;  // k + q is k, with its states
    } cases[] = {
        {"no degeneracy", {0.1, 0.2}, {0.3, 0.4}, false, false},
        {"apart by more than rounding", {0.1, 0.1 + 1e-6}, {0.3, 0.3 + 1e-6}, false, false},
        {"degenerate at k", {0.1, 0.1 + 1e-12}, {0.3, 0.4}, true, false},
        {"degenerate at k + q", {0.1, 0.2}, {0.3, 0.3}, false, true},
        {"degenerate at both", {0.1, 0.1}, {0.3, 0.3}, true, true},
        {"the same degenerate states on both sides", {0.1, 0.1}, {0.1, 0.1}, true, true, true},
        {"the same states, not degenerate", {0.1, 0.2}, {0.1, 0.2}, false, false, true},
    };
    for (const Case& c : cases) {
        Record rec;
        const auto& L = rec.layout;
        for (std::int64_t i = L.I; i < L.reals; ++i) rec.r[static_cast<std::size_t>(i)] = 0.001 * static_cast<double>(i % 7);
        rec.r[static_cast<std::size_t>(L.b(1, 3))] = 0.4;
        rec.r[static_cast<std::size_t>(L.b(2, 4))] = 0.6;
        BandPairWeights w(rec.r, L, rec.settings(), "DELTOS");
        w.average_over_degenerate_states(c.at_k, c.at_kq, c.same);
        BandPairWeights got(rec.r, L, rec.settings(), "DELTOS");  // the record as read
        // The record's value at a, b on a plane block, before and after.
        const auto before = [&](std::int64_t start, int a, int b) {
            return rec.r[static_cast<std::size_t>(start + (a - 1) + 2 * (b - 1))];
        };
        const auto expected = [&](std::int64_t start, int a, int b) {
            double sum = 0.0;
            int count = 0;
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int b2 = 1; b2 <= 2; ++b2)
                    if ((a2 == a || c.k_group) && (b2 == b || c.kq_group) && (!c.same || (a2 == b2) == (a == b))) {
                        sum += before(start, a2, b2);
                        ++count;
                    }
            return sum / count;
        };
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) {
                for (int pl = 1; pl <= 6; ++pl)
                    EXPECT_NEAR(w.pair_weight(a, b, pl), expected(L.p(1, 1, pl), a, b), 1e-15) << c.what << " plane " << pl;
                EXPECT_EQ(got.pair_weight(a, b, 1), before(L.p(1, 1, 1), a, b)) << c.what;
            }
        for (int col = 1; col <= 4; ++col) {
            const bool grouped = col % 2 == 1 ? c.k_group : c.kq_group;
            const double b1 = rec.r[static_cast<std::size_t>(L.b(1, col))], b2 = rec.r[static_cast<std::size_t>(L.b(2, col))];
            EXPECT_NEAR(w.occupation(3, 1, col), grouped ? 0.5 * (b1 + b2) : b1, 1e-15) << c.what << " column " << col;
            EXPECT_NEAR(w.occupation(3, 1, col) + w.occupation(4, 1, col), b1 + b2, 1e-15) << c.what << " column " << col;
        }
        // The resonance plane goes through pair(): its imaginary part under
        // the magnon scheme is -pi times the pair's mean there.
        PairWeightSettings magnons = rec.settings();
        magnons.scheme = 3;
        BandPairWeights m(rec.r, L, magnons, "DELTOS");
        m.average_over_degenerate_states(c.at_k, c.at_kq, c.same);
        EXPECT_NEAR(m.pair(3, 1, 4, 1, 0.5, 0.5, 1.0).wh.imag(), -std::numbers::pi * expected(L.i(1, 1, 1), 1, 2), 1e-15)
            << c.what;
    }
    // Two spin labels of one band at equal energies are two states.
    lrt_chi::WeightRecordLayout layout(2, 0);
    std::vector<double> r(static_cast<std::size_t>(layout.reals), 0.0);
    r[static_cast<std::size_t>(layout.b(1, 1))] = 0.3;
    BandPairWeights w(r, layout, {2, 3, 3, 6, 1, 0.01, 1, 1}, "DELTOS");
    w.average_over_degenerate_states(std::vector<double>{0.1, 0.1}, std::vector<double>{0.2, 0.2});
    EXPECT_EQ(w.occupation(3, 1, 1), 0.3);
    EXPECT_EQ(w.occupation(3, 2, 1), 0.0);
    // With spinor orbitals the labels are one sequence in energy: the two
    // states of equal energy are one group and share the weight.
    PairWeightSettings spinor{2, 3, 3, 6, 1, 0.01, 1, 1};
    spinor.norbs = 2;
    BandPairWeights ws(r, layout, spinor, "DELTOS");
    ws.average_over_degenerate_states(std::vector<double>{0.1, 0.1}, std::vector<double>{0.2, 0.2});
    EXPECT_DOUBLE_EQ(ws.occupation(3, 1, 1), 0.15);
    EXPECT_DOUBLE_EQ(ws.occupation(3, 2, 1), 0.15);
    // Energies that do not fit the record stop, naming the caller.
    const auto stop = engine::testing::run_until_stop(
        [&] { w.average_over_degenerate_states(std::vector<double>{0.1}, std::vector<double>{0.2, 0.2}); });
    ASSERT_TRUE(stop.stopped);
    std::string said;
    for (const std::string& line : stop.lines()) said += line + "\n";
    EXPECT_NE(said.find("DELTOS"), std::string::npos) << said;
    EXPECT_NE(said.find("1 and 2 window states do not fit the weight record's 2"), std::string::npos) << said;
}

// Two free-electron bands eps = |k|^2 + offset of an fcc crystal (A = 2 pi
// bohr) and the weights CHITET gives them in two cells that hold one
// crystal: the one-atom cell at q = X = (0, 0, 1) and the cell of two
// atoms whose reciprocal lattice is spanned by (1, 1, 1), (-1, 1, 1) and
// (0, 0, 1), at q = 0.  Both meshes step by (1, 1, 1) / n, (-1, 1, 1) / n,
// (0, 0, 2) / n, with n n n divisions in the one-atom cell and n n n/2 in
// the two-atom cell, so their tetrahedra are one set.  The two-atom cell's
// four states at a point k are the one-atom cell's two bands at k and at
// k + X, in that order, each taken at the point where the tetrahedron
// corner lies (no image is folded back onto the cell).
struct FoldedFreeBands {
    static constexpr int n = 4, fine = 2 * n;  // band and weight mesh divisions
    static constexpr double ef = 0.6;
    static constexpr std::array<double, 2> offset{0.0, 0.35};
    static constexpr std::array<lrt_chi::Vec3, 3> step{{{1, 1, 1}, {-1, 1, 1}, {0, 0, 2}}};

    struct Cell {
        lrt_chi::ChiMeshes meshes;
        std::vector<double> energies;
        lrt_chi::ChiBands bands;
        lrt_chi::ChiSettings settings;
        lrt_chi::Vec3 q{};
        int states = 0;
        std::vector<std::vector<double>> records;  // data records by point, from 1 (index 0 unused)

        // The record of band-mesh point (i1, i2, i3).
        const std::vector<double>& at(int i1, int i2, int i3) const {
            const auto& d = meshes.ndiv;
            return records[static_cast<std::size_t>(1 + i1 + d[0] * (i2 + d[1] * i3))];
        }
    };

    // |k|^2 of the shortest image of k under the one-atom reciprocal lattice.
    static double free(const lrt_chi::Vec3& k) {
        double e = 1e300;
        for (int g1 = -2; g1 <= 2; ++g1)
            for (int g2 = -2; g2 <= 2; ++g2)
                for (int g3 = -2; g3 <= 2; ++g3) {
                    double k2 = 0.0;
                    for (std::size_t x = 0; x < 3; ++x) {
                        const double v = k[x] + g1 * step[0][x] + g2 * step[1][x] + g3 * step[2][x];
                        k2 += v * v;
                    }
                    e = std::min(e, k2);
                }
        return e;
    }
    // The point of fine-mesh coordinates (i1, i2, i3), and that point + X.
    static lrt_chi::Vec3 point(int i1, int i2, int i3, bool plus_x) {
        lrt_chi::Vec3 k{};
        for (std::size_t x = 0; x < 3; ++x) k[x] = (i1 * step[0][x] + i2 * step[1][x] + i3 * step[2][x]) / fine;
        if (plus_x) k[2] += 1.0;
        return k;
    }
    // Band b (0, 1) at fine-mesh point (i1, i2, i3), at k or at k + X.
    static double band(int b, int i1, int i2, int i3, bool plus_x) {
        return free(point(i1, i2, i3, plus_x)) + offset[static_cast<std::size_t>(b)];
    }

    // two: the two-atom cell at q = 0, else the one-atom cell at X.
    static Cell make(bool two, double broad, const std::filesystem::path& file) {
        Cell c;
        const std::array<int, 3> div{n, n, two ? n / 2 : n}, wdiv{fine, fine, two ? fine / 2 : fine};
        auto& m = c.meshes;
        m.ndiv = div;
        m.ndiw = wdiv;
        for (std::size_t d = 0; d < 3; ++d)
            for (std::size_t x = 0; x < 3; ++x) {
                m.ndiv_step[d][x] = step[d][x] / n;
                m.ndiw_step[d][x] = step[d][x] / fine;
            }
        m.npts = div[0] * div[1] * div[2];
        for (int i3 = 0; i3 <= div[2]; ++i3)
            for (int i2 = 0; i2 <= div[1]; ++i2)
                for (int i1 = 0; i1 <= div[0]; ++i1) {
                    m.kpoint.push_back(1 + i1 % div[0] + div[0] * (i2 % div[1] + div[1] * (i3 % div[2])));
                    m.star.push_back(1);
                }
        // Every weight-mesh point has energies of its own (np of them); the
        // one-atom cell's points at k + X follow them.
        const int np = (wdiv[0] + 1) * (wdiv[1] + 1) * (wdiv[2] + 1);
        const int nb = static_cast<int>(offset.size());
        c.states = two ? 2 * nb : nb;
        const int npoints = two ? np : 2 * np;
        c.energies.assign(static_cast<std::size_t>(c.states * npoints), 0.0);
        m.kq_ld = npoints;
        m.kq_index.resize(static_cast<std::size_t>(npoints));
        int id = 0;
        for (int i3 = 0; i3 <= wdiv[2]; ++i3)
            for (int i2 = 0; i2 <= wdiv[1]; ++i2)
                for (int i1 = 0; i1 <= wdiv[0]; ++i1, ++id) {
                    m.energy_index.push_back(id + 1);
                    m.operation.push_back(1);
                    auto e = [&](int point, int state) -> double& {
                        return c.energies[static_cast<std::size_t>(state + c.states * point)];
                    };
                    for (int b = 0; b < nb; ++b) {
                        e(id, b) = band(b, i1, i2, i3, false);
                        if (two)
                            e(id, nb + b) = band(b, i1, i2, i3, true);
                        else
                            e(np + id, b) = band(b, i1, i2, i3, true);
                    }
                    m.kq_index[static_cast<std::size_t>(id)] = two ? id + 1 : np + id + 1;
                    if (!two) m.kq_index[static_cast<std::size_t>(np + id)] = np + id + 1;
                }
        m.corners = lrt_chi::testing::diagonal_corners();
        m.lattice_constant = 2.0 * std::numbers::pi;
        c.bands.energies = {c.energies, c.states};
        c.bands.points = npoints;
        c.bands.total = c.states;
        c.bands.h_bands = c.states;
        c.settings.first_band = 1;
        c.settings.last_band = c.states;
        c.settings.ef = ef;
        c.settings.broad = broad;
        c.settings.scratch = file;
        if (!two) c.q = {0.0, 0.0, 1.0};
        const auto path = lrt_chi::CHITET(c.q, 0.0, m, c.bands, c.settings);
        lrt_chi::WgtFileReader in(path);
        const lrt_chi::WeightRecordLayout layout(c.states, 0);
        c.records.resize(static_cast<std::size_t>(m.npts + 1));
        for (int ip = 1; ip <= m.npts; ++ip) {
            c.records[static_cast<std::size_t>(ip)].resize(static_cast<std::size_t>(layout.reals));
            in.read(ip + 1, c.records[static_cast<std::size_t>(ip)]);
        }
        return c;
    }
};

// Folding of the pair weights.  The one-atom cell's pair (band m at k, band
// n at k + X) is the two-atom cell's pair (state m, state 2 + n) at k, on the
// same tetrahedra with the same corner energies: every plane of the pair
// weights, the occupation and state-density weights of both states, and
// the weights h and g the band-pair sums take from them (tetrahedron
// planes, the per-point principal value with its broadening, less the
// tetrahedron counterpart), must agree, the two-atom cell's weights being
// twice the one-atom cell's (its zone is half as large).  Two broadenings:
// the broadening enters planes 5, 6 and the per-point term.  The points
// compared lie inside the two-atom cell's mesh; at its faces the images of
// a point that differ by X exchange the two bands at k and at k + X.
TEST(BandPairWeights, PairsOfTheOneAtomCellAtXAreThoseOfItsTwoAtomCellAtGamma) {
    const std::filesystem::path dir = engine::testing::unique_temp_path("folded_weights");
    std::filesystem::create_directories(dir);
    using F = FoldedFreeBands;
    constexpr int nb = 2;
    std::array<double, 2> h_at{}, largest_h{};
    int pair_count = 0;
    for (std::size_t ib = 0; ib < 2; ++ib) {
        const double broad = ib == 0 ? 0.1 : 0.02;
        SCOPED_TRACE(broad);
        const F::Cell one = F::make(false, broad, dir / ("one" + std::to_string(ib)));
        const F::Cell two = F::make(true, broad, dir / ("two" + std::to_string(ib)));
        const lrt_chi::WeightRecordLayout L1(nb, 0), L2(2 * nb, 0);
        const PairWeightSettings s1{1, 1, nb, nb, 1, broad, 2, 1}, s2{1, 1, 2 * nb, 2 * nb, 1, broad, 2, 1};
        double worst = 0.0, scale = 0.0;
        for (int i2 = 1; i2 < F::n; ++i2)
            for (int i1 = 1; i1 < F::n; ++i1) {
                const int i3 = 1;
                const std::vector<double> &r1 = one.at(i1, i2, i3), &r2 = two.at(i1, i2, i3);
                auto v1 = [&](std::int64_t i) { return r1[static_cast<std::size_t>(i)]; };
                auto v2 = [&](std::int64_t i) { return 0.5 * r2[static_cast<std::size_t>(i)]; };
                auto compare = [&](double a, double b) {
                    worst = std::max(worst, std::fabs(a - b));
                    scale = std::max(scale, std::fabs(a));
                };
                compare(v1(0), v2(0));
                // Band b at k (occupation column 1, state density 3) is the
                // two-atom state b, at k + X (columns 2, 4) the state nb + b.
                for (int b = 1; b <= nb; ++b)
                    for (int col = 1; col <= 4; ++col)
                        compare(v1(L1.b(b, col)), v2(L2.b(col % 2 == 1 ? b : nb + b, col <= 2 ? 1 : 3)));
                BandPairWeights w1(r1, L1, s1, "DELTOS"), w2(r2, L2, s2, "DELTOS");
                const auto e = [&](int b, bool x) { return F::band(b - 1, 2 * i1, 2 * i2, 2 * i3, x); };
                for (int m = 1; m <= nb; ++m)
                    for (int n = 1; n <= nb; ++n) {
                        for (int pl = 1; pl <= 6; ++pl) compare(v1(L1.p(m, n, pl)), v2(L2.p(m, nb + n, pl)));
                        // h: m at k to n at k + X; g: n at k to m at k + X.
                        const double dh = e(m, false) - e(n, true), dg = e(n, false) - e(m, true);
                        const auto p1 = w1.pair(m, 1, n, 1, dh, dg, 1.0);
                        const double h2 = 0.5 * w2.pair(m, 1, nb + n, 1, dh, e(n, true) - e(m, false), 1.0).wh.real();
                        const double g2 = 0.5 * w2.pair(nb + m, 1, n, 1, e(m, true) - e(n, false), dg, 1.0).wg.real();
                        compare(p1.wh.real(), h2);
                        compare(p1.wg.real(), g2);
                        if (i1 == 1 && i2 == 2 && m == 1 && n == 1) h_at[ib] = p1.wh.real();
                        largest_h[ib] = std::max(largest_h[ib], std::fabs(p1.wh.real()));
                        ++pair_count;
                    }
                EXPECT_EQ(w1.reported() + w2.reported(), 0);
            }
        EXPECT_GT(scale, 1e-3);
        EXPECT_LT(worst, 1e-12 * scale) << worst << " of " << scale;
    }
    EXPECT_EQ(pair_count, 2 * 9 * nb * nb);
    // The pair weights are there and the broadening acts on them.
    EXPECT_GT(largest_h[1], 1e-2);
    EXPECT_GT(std::fabs(h_at[0] - h_at[1]), 1e-3 * std::fabs(h_at[0])) << h_at[0] << " " << h_at[1];
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lrt_setup
