#include "flex/flx_transfer.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "flex/chi_text_files.h"
#include "flex/flx_flxint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace flex {
namespace {

// A 4 x 4 x 4 simple-cubic mesh (steps 1/4) reduced by the inversion:
// every node is represented by the smaller of itself and its image, and
// element 2 (the inversion) carries the representative onto the other.
struct InversionMesh {
    std::vector<int> point, element;
    std::vector<Vec3> kpoints;
    std::vector<std::array<int, 3>> reps;
    TransferMesh mesh;
    InversionMesh() {
        for (int i3 = 0; i3 < 4; ++i3)
            for (int i2 = 0; i2 < 4; ++i2)
                for (int i1 = 0; i1 < 4; ++i1) {
                    const std::array<int, 3> m{i1, i2, i3}, im{(4 - i1) % 4, (4 - i2) % 4, (4 - i3) % 4};
                    const auto rep = std::min(m, im);
                    auto at = std::find(reps.begin(), reps.end(), rep);
                    if (at == reps.end()) {
                        reps.push_back(rep);
                        kpoints.push_back({rep[0] / 4.0, rep[1] / 4.0, rep[2] / 4.0});
                        at = reps.end() - 1;
                    }
                    point.push_back(int(at - reps.begin()) + 1);
                    element.push_back(m == rep ? 1 : 2);
                }
        mesh.ndiv = {4, 4, 4};
        mesh.to_grid = {{{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}};
        mesh.point = point;
        mesh.element = element;
        mesh.kpoints = kpoints;
        mesh.rotate_inverse = [](const Vec3& k, int g) { return g == 1 ? k : Vec3{-k[0], -k[1], -k[2]}; };
    }
};

TEST(FlxTransfer, NodesOfTheMomentumTransfer) {
    InversionMesh im;
    struct Case {
        Vec3 q, kprime;
        std::array<int, 3> node;
        Vec3 v;  // the point as generated from its representative
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // -1 wraps to N - 1; the node is the inversion image of (1, 0, 0).
        {{0, 0, 0}, {0.25, 0, 0}, {3, 0, 0}, {-0.25, 0, 0}},
        // -N wraps to 0, and a whole reciprocal vector is dropped.
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // Its own representative: v is q - k itself.
        {{0.5, 0.25, 0.75}, {0, 0, 0}, {2, 1, 3}, {0.5, 0.25, 0.75}},
        {{0.5, 0.5, 0.5}, {-0.25, 0.75, 0}, {3, 3, 2}, {-0.25, -0.25, -0.5}},
        // Within 0.001 of the grid in grid units.
        {{0.00009 / 4 * 10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TransferPoint t = locate_transfer(c.q, c.kprime, im.mesh);
        EXPECT_EQ(t.node, c.node);
        const std::size_t at = std::size_t(c.node[0] + 4 * (c.node[1] + 4 * c.node[2]));
        EXPECT_EQ(t.point, im.point[at]);
        EXPECT_EQ(t.element, im.element[at]);
        for (int x = 0; x < 3; ++x) EXPECT_DOUBLE_EQ(t.v[std::size_t(x)], c.v[std::size_t(x)]) << x;
    }
}

TEST(FlxTransfer, OffTheGridOrInconsistentTablesStop) {
    InversionMesh im;
    const auto off = engine::testing::run_until_stop([&] { locate_transfer({0.0011 / 4, 0, 0}, {0, 0, 0}, im.mesh); });
    EXPECT_TRUE(off.stopped);
    EXPECT_EQ(off.message, "<FLX_FLXINT>:: K-POINT IS NOT ON GRID");

    // Node (3, 0, 0) claimed by its representative with the identity.
    im.element[3] = 1;
    const auto bad = engine::testing::run_until_stop([&] { locate_transfer({0, 0, 0}, {0.25, 0, 0}, im.mesh); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_EQ(bad.message, "<FLX_FLXINT>:: Error in k-points");
    ASSERT_EQ(bad.lines().size(), 1u);
    EXPECT_EQ(bad.lines()[0], " <FLX_FLXINT>:: Error in k-points:           1           0           0           3           0           0");

    im.element[3] = 0;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { locate_transfer({0, 0, 0}, {0.25, 0, 0}, im.mesh); }).stopped);
}

// The interaction look-up on the inversion mesh: a cell of `natom` atoms
// with one correlated shell l each, the identity and the inversion as the
// space group (the inversion maps every atom onto itself), and one
// interaction record per irreducible point.
class FlxFlxint : public engine::testing::ScratchFolderTest {
protected:
    FlxFlxint() : ScratchFolderTest("flex_flxint") {}

    InversionMesh im;
    susceptibility::ChiChannels channels;
    susceptibility::ChiGroup group;
    susceptibility::ChiArrays arrays;
    chiq::PairShells rotation;
    susceptibility::ChiRecordFiles records{[this](RecordKind, int iq) { return dir / ("int" + std::to_string(iq)); }};
    FlxintInput in;

    void build(int natom, int l, int harm) {
        susceptibility::CorrelatedShells cs;
        for (int a = 1; a <= natom; ++a) {
            cs.lmaxb.push_back(l);
            cs.corrat.push_back(true);
            cs.corrl.push_back(std::vector<bool>(std::size_t(l + 1), false));
            cs.corrl.back()[std::size_t(l)] = true;
            in.positions.push_back({0.5 * (a - 1), 0.0, 0.0});
        }
        channels = susceptibility::ChiChannels(cs);
        group.ngrp = 2;
        group.natom = natom;
        group.rotidx = {1, 2};
        group.trans = {{0, 0, 0}, {0, 0, 0}};
        group.rots = {{1.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}};
        group.nlbk = harmonics::lblock_length(l);
        group.rotl.assign(std::size_t(2 * group.nlbk), 0.0);
        for (int g = 0; g < 2; ++g)
            for (int m = -l; m <= l; ++m)  // the inversion is (-1)^l on shell l
                group.rotl[std::size_t(susceptibility::lblock_slot(l, m, m) - 1 + group.nlbk * g)] = g == 0 || l % 2 == 0 ? 1.0 : -1.0;
        for (int g = 0; g < 2; ++g)
            for (int a = 1; a <= natom; ++a) {
                group.atmap.push_back(a);
                group.pos.push_back({0, 0, 0});
            }
        susceptibility::ChiDims d;
        d.natom = natom;
        d.lmxb = l;
        d.nchi = channels.nchi();
        susceptibility::ChiFlags f;
        f.tchi0 = 1;
        f.twint = 1;
        arrays.CHI_ALLOCATE('A', d, f, nullptr);
        rotation = pair_shells(channels, 1, [](int, int) { return std::pair{chiq::ShellFrame{}, chiq::ShellFrame{}}; });
        in.mesh = &im.mesh;
        in.channels = &channels;
        in.group = &group;
        in.records = &records;
        in.rotation = &rotation;
        in.inpharm = in.outharm = harm;
        in.inpsys = in.outsys = 1;
    }
    std::size_t nn() const { return std::size_t(channels.nchi()) * std::size_t(channels.nchi()); }
    void store(int iq, int l, const std::vector<std::complex<double>>& w) {
        arrays.wintq = w;
        records.CHI_INTFILES(iq, l, 'W', arrays);
    }
};

// Every irreducible point keeps its own record; a term reads the record of
// the representative of q - k', and at q index 0 always record 0.  With s
// orbitals at the origin nothing turns or rephases, so the record is split
// element by element into its real and imaginary parts.
TEST_F(FlxFlxint, ReadsTheRepresentativesRecordAndSplitsIt) {
    build(1, 0, 2);
    for (int p = 0; p <= int(im.kpoints.size()); ++p) store(p, 1, {{double(p), 0.5 * p + 1.0}});
    in.positions[0] = {0, 0, 0};
    struct Case {
        int i, g0, iq;
        Vec3 q;
        int record;
    };
    // k' = (1/4, 0, 0): q - k' = (-1/4, 0, 0) is node 3, the inversion image
    // of point 2 ((1/4, 0, 0)); with q = (1/2, 0, 0) it is point 2 itself.
    const std::size_t p100 = std::size_t(im.point[1]);
    for (const Case c : {Case{int(p100), 1, 1, {0, 0, 0}, int(p100)}, Case{int(p100), 2, 1, {0.5, 0, 0}, int(im.point[3])},
                         Case{int(p100), 1, 0, {0.5, 0, 0}, 0}, Case{1, 1, 5, {0.5, 0.5, 0}, im.point[2 + 4 * 2]}}) {
        SCOPED_TRACE(testing::Message() << "i " << c.i << " g0 " << c.g0 << " iq " << c.iq);
        in.q = c.q;
        FLX_FLXINT(c.i, c.g0, c.iq, 1, in, arrays);
        EXPECT_EQ(arrays.wintq[0], std::complex<double>(c.record, 0.0));
        EXPECT_EQ(arrays.chi0q[0], std::complex<double>(0.5 * c.record + 1.0, 0.0));
    }
}

// The split is made without the position phases of the two atoms: a record
// W(a, b) = r e^{i 2 pi v.(tau_a - tau_b)} with real r is all real part,
// and Re + i Im always gives the record back.
TEST_F(FlxFlxint, SplitsWithoutThePositionPhases) {
    build(2, 0, 2);
    const Vec3 v{-0.25, 0, 0};  // q - k' for q = 0, k' = (1/4, 0, 0), as generated from its representative
    const double r[2][2] = {{1.5, -0.25}, {0.75, 2.0}};
    std::vector<std::complex<double>> w(nn()), mixed(nn());
    for (int P = 1; P <= 2; ++P)
        for (int Q = 1; Q <= 2; ++Q) {
            const double dphi = 2 * std::numbers::pi * v[0] * (in.positions[std::size_t(P - 1)][0] - in.positions[std::size_t(Q - 1)][0]);
            w[std::size_t(P - 1 + 2 * (Q - 1))] = std::polar(r[P - 1][Q - 1], dphi);
            mixed[std::size_t(P - 1 + 2 * (Q - 1))] = std::polar(r[P - 1][Q - 1], dphi + 0.3 * P - 0.7 * Q);
        }
    store(im.point[1], 0, w);
    in.q = {0, 0, 0};
    FLX_FLXINT(im.point[1], 1, 1, 0, in, arrays);
    for (std::size_t e = 0; e < nn(); ++e) {
        EXPECT_NEAR(std::abs(arrays.wintq[e] - w[e]), 0.0, 1e-14) << e;
        EXPECT_NEAR(std::abs(arrays.chi0q[e]), 0.0, 1e-14) << e;
    }
    store(im.point[1], 0, mixed);
    FLX_FLXINT(im.point[1], 1, 1, 0, in, arrays);
    for (std::size_t e = 0; e < nn(); ++e) {
        EXPECT_NEAR(std::abs(arrays.wintq[e] + std::complex<double>(0, 1) * arrays.chi0q[e] - mixed[e]), 0.0, 1e-14) << e;
        EXPECT_GT(std::abs(arrays.chi0q[e]), 1e-3) << e;
    }
}

// The split is made in the output harmonics: a p-shell interaction that is
// real in cubic harmonics has no imaginary part there, although its
// spherical elements are complex; one that is imaginary in cubic harmonics
// is all imaginary part.  The inversion (D = -1 on p) leaves a p pair
// matrix as it is.
TEST_F(FlxFlxint, SplitsInTheOutputHarmonics) {
    build(1, 1, 1);
    const std::size_t n = std::size_t(channels.nchi());
    ASSERT_EQ(n, 9u);
    std::vector<std::complex<double>> cubic(nn());
    for (std::size_t e = 0; e < nn(); ++e) cubic[e] = std::sin(1.0 + 0.37 * double(e));
    std::vector<std::complex<double>> ours = cubic;
    chiq::CHI_ROTCHI(rotation, -1, 1, ours);
    bool complex_elements = false;
    for (const auto& x : ours) complex_elements = complex_elements || std::abs(x.imag()) > 1e-3;
    ASSERT_TRUE(complex_elements);
    in.positions[0] = {0, 0, 0};
    in.q = {0.5, 0, 0};
    for (const auto& [factor, real_part] : {std::pair{std::complex<double>(1, 0), true}, std::pair{std::complex<double>(0, 1), false}}) {
        std::vector<std::complex<double>> rec(nn());
        for (std::size_t e = 0; e < nn(); ++e) rec[e] = factor * ours[e];
        store(im.point[3], 2, rec);
        FLX_FLXINT(im.point[1], 2, 1, 2, in, arrays);  // node 3: the inversion image of point 2
        const auto& full = real_part ? arrays.wintq : arrays.chi0q;
        const auto& none = real_part ? arrays.chi0q : arrays.wintq;
        for (std::size_t e = 0; e < nn(); ++e) {
            EXPECT_NEAR(std::abs(full[e] - ours[e]), 0.0, 1e-13) << e;
            EXPECT_NEAR(std::abs(none[e]), 0.0, 1e-13) << e;
        }
    }
}

// An element that exchanges the two atoms carries the representative's
// record onto q - k' with the atoms of every pair exchanged (the position
// phases cancel in Re + i Im).
TEST_F(FlxFlxint, TheGeneratingElementTurnsTheRecord) {
    build(2, 0, 2);
    group.atmap = {1, 2, 2, 1};
    const std::vector<std::complex<double>> w{{1.0, 0.1}, {0.2, -0.3}, {-0.4, 0.5}, {0.6, 0.7}};
    store(im.point[1], 0, w);
    in.q = {0, 0, 0};
    FLX_FLXINT(im.point[1], 1, 1, 0, in, arrays);  // node 3: the inversion image of point 2
    const std::size_t swapped[] = {3, 2, 1, 0};
    for (std::size_t e = 0; e < 4; ++e)
        EXPECT_NEAR(std::abs(arrays.wintq[e] + std::complex<double>(0, 1) * arrays.chi0q[e] - w[swapped[e]]), 0.0, 1e-14) << e;
}

}  // namespace
}  // namespace flex
