// Pair weights on degenerate states: the grouping of the window states by
// energy, and the exchange sums of CHI_INTCHI on three chain bands, the
// lower two touching at k = 0 and the upper two at k = pi, whose
// eigenvectors there are fixed only up to a rotation of the pair.  The band-by-band tetrahedron
// weights of the two bands differ at those points (their neighbours
// differ), so without one weight per degenerate block the sums move with
// the rotation.

#include "susceptibility/chi_sums.h"
#include "susceptibility/degenerate_pairs.h"

#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/chitet.h"
#include "lrt_chi/wgtfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;

TEST(DegenerateGroups, StatesWithinTheDistanceShareAGroup) {
    struct Case {
        const char* what;
        std::vector<double> energies;
        int nspin;
        bool spin_orbit;
        std::vector<int> groups;
    };
    const double d = 0.5 * kDegenerateStates;
    const std::vector<Case> cases = {
        {"one spin, a pair and a single", {0.1, 0.1 + d, 0.3}, 1, false, {0, 0, 1}},
        {"one spin, out of order", {0.3, 0.1, 0.1 + d}, 1, false, {1, 0, 0}},
        {"a chain of neighbours each within the distance", {0.1, 0.1 + d, 0.1 + 2 * d}, 1, false, {0, 0, 0}},
        {"just apart", {0.1, 0.1 + 2.5 * d}, 1, false, {0, 1}},
        // p = (n - first) nspin + s: spin 1 at even offsets, spin 2 at odd ones.
        {"two spins never share a group", {0.1, 0.1, 0.2, 0.2}, 2, false, {0, 2, 1, 3}},
        {"spin-orbit coupling: one set of groups", {0.1, 0.1, 0.2, 0.2}, 2, true, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(degenerate_groups(c.energies, c.nspin, c.spin_orbit), c.groups) << c.what;
}

TEST(DegenerateGroups, BlockMeanKeepsTheBlockSum) {
    // Rows: groups {0, 0, 1}; columns: {0, 1, 1}.
    std::vector<double> w = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // (p, p') at p + 3 p'
    average_over_degenerate_blocks(w, {0, 0, 1}, {0, 1, 1});
    const std::vector<double> expected = {1.5, 1.5, 3, 6, 6, 7.5, 6, 6, 7.5};
    EXPECT_EQ(w, expected);
}

// Three bands of the chain, one spin, on the mesh of nd points:
//   e1 = -2 t cos k, e2 = e1 + d (1 - cos k), e3 = e2 + d (1 + cos k).
struct TwoBands {
    int nd = 60, s = 15;
    double t = 0.25, split = 0.2;
    lrt_chi::ChiMeshes meshes;
    std::vector<double> energies;  // (band, point), band fastest
    lrt_chi::ChiBands bands;
    lrt_chi::ChiSettings settings;
    lrt_chi::Vec3 q{};

    void build(const fs::path& scratch) {
        meshes.ndiv = meshes.ndiw = {nd, 1, 1};
        meshes.ndiv_step = meshes.ndiw_step = {{{1.0 / nd, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        meshes.npts = nd;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i <= nd; ++i) {
                meshes.kpoint.push_back(1 + i % nd);
                meshes.star.push_back(1);
                meshes.energy_index.push_back(1 + i % nd);
                meshes.operation.push_back(1);
            }
        const int shift = s * (nd / 30);
        meshes.kq_ld = nd;
        for (int i = 0; i < nd; ++i) {
            meshes.kq_index.push_back(1 + (i + shift) % nd);
            const double k = 2.0 * std::numbers::pi * i / nd;
            // Bands that touch (a crossing's odd splitting cancels between
            // the two sides of the point at first order).
            const double e1 = -2.0 * t * std::cos(k), e2 = e1 + split * (1.0 - std::cos(k));
            energies.push_back(e1);
            energies.push_back(e2);
            energies.push_back(e2 + split * (1.0 + std::cos(k)));
        }
        meshes.corners = {{{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
                           {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
                           {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}}}};
        meshes.lattice_constant = 1.0;
        bands.energies = {energies, 3};
        bands.points = nd;
        bands.total = bands.h_bands = 3;
        settings.first_band = 1;
        settings.last_band = 3;
        // The level just above the bands' bottom, where they touch: the level
        // cuts the tetrahedra of k = 0, differently for the two bands.
        settings.ef = -2.0 * t + 0.002;
        settings.broad = 0.01;
        settings.scratch = scratch;
        q = {double(s) / 30, 0.0, 0.0};
    }
};

using Unitary = std::array<cplx, 9>;  // U(r, c) at r + 3 c

// A unitary on bands `first` and `first` + 1 (from 0) of one point.
Unitary rotation(int first, double angle, double phase) {
    Unitary U{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const cplx e = std::polar(1.0, phase);
    const std::size_t a = std::size_t(first), b = a + 1;
    U[a + 3 * a] = std::cos(angle);
    U[b + 3 * a] = std::sin(angle) * std::conj(e);
    U[a + 3 * b] = -std::sin(angle) * e;
    U[b + 3 * b] = std::cos(angle);
    return U;
}

class DegenerateExchangeSums : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("degenerate_pairs");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The exchange sums of the pair of point k (from 1) and its partner,
    // with the vertex `vertex` (jeyband) whose states are turned by U at k
    // and by V at the partner.
    std::vector<cplx> sums(const TwoBands& b, const fs::path& wgtfile, int k, std::vector<cplx> vertex,
                           const Unitary& U, const Unitary& V) {
        CorrelatedShells cs;
        cs.nspin = 1;
        cs.lmaxb = {0};
        cs.corrat = {true};
        cs.corrl = {std::vector<bool>{true}};
        ChiChannels channels(cs);
        ChiDims d;
        d.lmxb = d.lmxt = 0;
        d.nchi = channels.nchi();
        d.ncsite = 1;
        d.nbas = d.nbw = 3;
        ChiArrays arrays;
        arrays.CHI_ALLOCATE('A', d, ChiFlags{0, 0, 0, 0, 1}, nullptr);
        EXPECT_EQ(arrays.jeyband.size(), vertex.size());
        // jeyband(a, b, ...): a the state at the partner (conjugated), b at k.
        for (std::size_t off = 0; off < vertex.size(); off += 9)
            for (int a = 0; a < 3; ++a)
                for (int c = 0; c < 3; ++c) {
                    cplx x{};
                    for (int a2 = 0; a2 < 3; ++a2)
                        for (int c2 = 0; c2 < 3; ++c2)
                            x += std::conj(V[std::size_t(a2 + 3 * a)]) * vertex[off + std::size_t(a2 + 3 * c2)] * U[std::size_t(c2 + 3 * c)];
                    arrays.jeyband[off + std::size_t(a + 3 * c)] = x;
                }
        const ChiRecordFiles files{[this](RecordKind kind, int iq) {
            return dir / (std::string(record_routine(kind)) + "_" + std::to_string(iq));
        }};
        CHI_SAVCHI(1, 0, arrays, files);
        const lrt_chi::WgtFileReader wgt(wgtfile);
        IntchiInput in;
        in.wgt = &wgt;
        in.nk = b.nd;
        in.enekpt = b.energies;
        in.broad = b.settings.broad;
        CHI_INTCHI(arrays, channels, k, b.meshes.kq_index[std::size_t(k - 1)], 1, 0, in);
        return {arrays.jeyq.begin(), arrays.jeyq.begin() + std::ptrdiff_t(arrays.jey_slice())};
    }
};

// The pair of k = 0 and k + q = pi: turning the degenerate states at
// either point (bands 1 and 2 at k, bands 2 and 3 at k + q) leaves every
// exchange sum as it was, to rounding.
TEST_F(DegenerateExchangeSums, RotatingDegenerateStatesLeavesTheSums) {
    TwoBands b;
    b.build(dir / "wgt");
    ASSERT_EQ(b.meshes.kq_index[0], 1 + b.nd / 2);
    const fs::path wgtfile = lrt_chi::CHITET(b.q, 0.0, b.meshes, b.bands, b.settings);
    std::mt19937 rng(136);
    std::normal_distribution<double> normal;
    std::vector<cplx> vertex(9 * 1 * 1 * 3 * 1 * 3);
    for (cplx& x : vertex) x = {normal(rng), normal(rng)};
    const Unitary one = rotation(0, 0.0, 0.0);
    const std::vector<cplx> kept = sums(b, wgtfile, 1, vertex, one, one);
    double largest = 0.0;
    for (const cplx& x : kept) largest = std::max(largest, std::abs(x));
    ASSERT_GT(largest, 1e-3);
    struct Turn {
        const char* what;
        Unitary U, V;
    };
    for (const Turn& turn : {Turn{"at k", rotation(0, 0.7, 0.3), one}, Turn{"at the partner", one, rotation(1, -0.4, 1.1)},
                             Turn{"at both", rotation(0, 1.2, -0.5), rotation(1, 0.3, 2.0)}}) {
        const std::vector<cplx> now = sums(b, wgtfile, 1, vertex, turn.U, turn.V);
        for (std::size_t e = 0; e < kept.size(); ++e)
            ASSERT_LE(std::abs(now[e] - kept[e]), 1e-12 * largest) << turn.what << ", element " << e;
    }
}

}  // namespace
}  // namespace susceptibility
