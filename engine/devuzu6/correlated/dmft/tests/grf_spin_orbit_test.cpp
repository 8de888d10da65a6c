// The Green-function task with spin-orbit coupling, where a point-group
// element turns the spin with the orbitals:
//  - an s-p tight-binding model on a simple cubic lattice with l.s on the p
//    shell (and, under the smaller groups, an exchange field that they
//    keep): the local spectral matrices of the irreducible k-points with
//    the group's average equal the plain sum over the whole zone, which
//    needs no symmetry at all;
//  - a spin-orbit-split p level at one k-point: its local matrix is the
//    closed form of the j = 3/2 and j = 1/2 projectors, invariant, and comes
//    back unchanged, l.s weight included;
//  - with spin-orbit coupling, projections without their spin-flip blocks
//    stop the point.
// A rotation of each spin block on its own fails the first two (under C4x
// every spin rotation entry has modulus 1/sqrt 2, C2x exchanges up-up with
// down-down), and the average W A W^+ in place of conj(W) A W^T fails the
// threefold row.
#include "dmft_pass/grf_pass.h"
#include "dmft_pass/kpoint_matrices.h"

#include "sp_atom_settings.h"
#include "cubic_spin_group.h"
#include "sp_spin_orbit_model.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
#include "kernels/list_directed.h"
#include "numkernels/space_group.h"
#include "numlib/eigen_herm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;
std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kPi = std::numbers::pi;

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("grf_spin_orbit_test") {}
};

using dmft_test::CubicGroup;
using dmft_test::ls;
using dmft_test::SpModel;

// The eigenvectors X of an 8 x 8 spin-orbital matrix in the model's order,
// on the pass's rows, and the left vectors L = conj(X).  The bands of the
// cubic rows are Kramers pairs: a Hermitian solver keeps each pair's
// vectors orthonormal, where the inverse of a general solver's nearly
// parallel pair would lose digits.
PencilPoles poles_of(const PassLayout& layout, const std::array<cplx, 64>& h) {
    auto row = [&layout](int o, int s) { return o == 0 ? layout.idxbas(0, 0, 1, 1, s) : layout.idxbas(1, o - 2, 1, 1, s); };
    std::vector<cplx> hk(64), ok(64);
    for (int s2 = 1; s2 <= 2; ++s2)
        for (int o2 = 0; o2 < 4; ++o2) {
            const std::size_t c = at(row(o2, s2) - 1);
            ok[c + 8 * c] = 1.0;
            for (int s1 = 1; s1 <= 2; ++s1)
                for (int o1 = 0; o1 < 4; ++o1)
                    hk[at(row(o1, s1) - 1) + 8 * c] = h[at(o1 + 4 * (s1 - 1) + 8 * (o2 + 4 * (s2 - 1)))];
        }
    std::vector<double> e(8);
    int fallbk = 0;
    EXPECT_EQ(numlib::LIB_EIGEN1C(8, hk, ok, e, 1, 1, 1, fallbk, 0, 1e-10), numlib::kEigOk);
    PencilPoles poles;
    poles.m = 8;
    poles.e.assign(e.begin(), e.end());
    poles.x = hk;
    for (const cplx v : hk) poles.l.push_back(std::conj(v));
    return poles;
}

// One point of the task on the given k-points (fractions of the simple
// cubic zone) with their weights, optionally averaged over a group: the
// density record and the s and p blocks of both spins, as written.  The
// caller captures the listing.
struct GrfPoint {
    std::vector<double> head;
    std::vector<std::vector<cplx>> blocks;  // spin 1 s, p, spin 2 s, p
};

GrfPoint grf_point(const SpModel& model, const std::vector<std::array<double, 3>>& kpts, const std::vector<double>& weight,
                   cplx z, const CubicGroup* site, const numkernels::SpaceGroup* group, bool spin_flips = true) {
    TempDir dir;
    PassSettings p = dmft_test::sp_atom_settings(2, static_cast<int>(kpts.size()), static_cast<int>(kpts.size()), 5);
    p.norbs = 2;
    const PassLayout layout(p);
    GrfSettings g;
    g.sort_name = {"X"};
    g.emin = g.emax = 0.0;
    g.nenrgrf = 1;
    g.ndiv = g.ndiw = {4, 4, 4};
    g.mqn = [](int, int, int) { return 0; };
    std::vector<std::vector<cplx>> e;
    GrfProjections proj;
    proj.spin_flips = spin_flips;
    {
        GrfFile f(dir.path / "grf", p, g);
        for (std::size_t k = 0; k < kpts.size(); ++k) {
            const PencilPoles poles = poles_of(layout, model.h(kpts[k]));
            e.push_back(poles.e);
            VUR_GRFOUT(layout, p, poles.l, poles.x, proj, nullptr, {});
        }
        GrfPointInput in;
        in.nkp = p.nkp;
        in.wgrf = [&](int n, int k) { return weight[at(k - 1)] / (z - e[at(k - 1)][at(n - 1)]); };
        in.bnorm = [](int, int) { return cplx(1.0); };
        if (group) {
            in.rot = &site->rot;
            in.group = group;
        }
        VUR_GRFPOINT(0, layout, p, g, in, proj, f, nullptr);
        f.finish();
    }
    std::ifstream file(dir.path / "grf");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    GrfPoint r;
    EXPECT_EQ(lines.size(), 13u + 1u + 4u);
    if (lines.size() != 18u) return r;
    r.head.assign(5, 0.0);
    EXPECT_EQ(kernels::read_values(lines[13], r.head), kernels::ListStatus::ok);
    for (int b = 0; b < 4; ++b) {
        std::vector<cplx> v(b % 2 == 0 ? 1u : 9u);
        EXPECT_EQ(kernels::read_values(lines[at(14 + b)], v), kernels::ListStatus::ok);
        r.blocks.push_back(v);
    }
    return r;
}

// The points of the N^3 mesh (i1, i2, i3)/N and their classes under a
// group of signed permutations: one point per class (its smallest member)
// with the class size as its weight.
using Op = std::array<int, 6>;  // image coordinate c comes from op[c] with sign op[3 + c]
std::vector<Op> k_operations(char kind) {
    if (kind == 'E') return {{0, 1, 2, 1, 1, 1}};
    if (kind == 'x') return {{0, 1, 2, 1, 1, 1}, {0, 1, 2, 1, -1, -1}};
    if (kind == '3') return {{0, 1, 2, 1, 1, 1}, {1, 2, 0, 1, 1, 1}, {2, 0, 1, 1, 1, 1}};
    std::vector<Op> ops;
    std::array<int, 3> perm{0, 1, 2};
    do
        for (int signs = 0; signs < 8; ++signs)
            ops.push_back({perm[0], perm[1], perm[2], signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1});
    while (std::next_permutation(perm.begin(), perm.end()));
    return ops;
}

void mesh_classes(int N, const std::vector<Op>& ops, std::vector<std::array<double, 3>>& kpts, std::vector<double>& weight) {
    std::set<std::array<int, 3>> seen;
    for (int i3 = 0; i3 < N; ++i3)
        for (int i2 = 0; i2 < N; ++i2)
            for (int i1 = 0; i1 < N; ++i1) {
                const std::array<int, 3> q{i1, i2, i3};
                std::set<std::array<int, 3>> star;
                for (const Op& op : ops) {
                    std::array<int, 3> img;
                    for (int c = 0; c < 3; ++c) img[at(c)] = ((op[at(3 + c)] * q[at(op[at(c)])]) % N + N) % N;
                    star.insert(img);
                }
                if (seen.count(*star.begin())) continue;
                seen.insert(*star.begin());
                const auto& rep = *star.begin();
                kpts.push_back({double(rep[0]) / N, double(rep[1]) / N, double(rep[2]) / N});
                weight.push_back(static_cast<double>(star.size()));
            }
}

// Rows: the whole cubic group (C4x turns every spin by a quarter turn); C2x
// alone, with an exchange field along x that it keeps (it exchanges up-up
// with down-down); the threefold axis (1, 1, 1) alone, with the field
// along it, a group whose elements' complex conjugates are not its
// elements, so that only the transposed form conj(W) A W^T of the
// average gives the sum back.
TEST(OlderGrfSpinOrbit, IrreducibleKPointsWithTheGroupGiveTheFullZoneSum) {
    const CubicGroup site;
    engine::testing::CapturedOutput quiet;
    ASSERT_EQ(site.group.NGRP, 48);
    ASSERT_EQ(site.elements('E').size(), 1u);
    const double f = 0.07, d = f / std::sqrt(3.0);
    const struct {
        const char* name;
        char kind;
        std::array<double, 3> b;
        std::size_t elements, classes;
    } rows[] = {{"cubic group, l.s", 'O', {0, 0, 0}, 48, 10},
                {"C2x alone, l.s and exchange along x", 'x', {f, 0, 0}, 1, 40},
                {"C3 about (1, 1, 1), l.s and exchange along it", '3', {d, d, d}, 2, 24}};
    const int N = 4;
    const cplx z(0.05, 0.04);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SpModel model{0.15, row.b};
        std::vector<int> chosen = site.elements(row.kind);
        ASSERT_EQ(chosen.size(), row.elements);
        if (row.kind != 'O') chosen.insert(chosen.begin(), site.elements('E').front());
        const numkernels::SpaceGroup group = site.subgroup(chosen), alone = site.subgroup(site.elements('E'));
        std::vector<std::array<double, 3>> full, irr;
        std::vector<double> ones, mult;
        mesh_classes(N, k_operations('E'), full, ones);
        mesh_classes(N, k_operations(row.kind), irr, mult);
        ASSERT_EQ(full.size(), 64u);
        ASSERT_EQ(irr.size(), row.classes);
        const GrfPoint want = grf_point(model, full, ones, z, &site, &alone);
        const GrfPoint got = grf_point(model, irr, mult, z, &site, &group);
        ASSERT_EQ(want.blocks.size(), 4u);
        ASSERT_EQ(got.blocks.size(), 4u);
        // The reference's own densities: half the total each.
        EXPECT_NEAR(want.head[3], want.head[4], 1e-12);
        EXPECT_GT(want.head[3], 1.0);
        for (int s = 3; s <= 4; ++s) EXPECT_NEAR(got.head[at(s)], want.head[at(s)], 1e-10);
        // The sum has spin structure the average must keep: l.s splits the
        // p diagonal, and up-up differs from down-down.
        const auto& up = want.blocks[1];
        const auto& down = want.blocks[3];
        ASSERT_GT(std::abs(up[0] - up[8]), 1e-3);
        ASSERT_GT(std::abs(up[0] - down[0]), 1e-3);
        for (std::size_t b = 0; b < 4; ++b)
            for (std::size_t x = 0; x < want.blocks[b].size(); ++x)
                EXPECT_LT(std::abs(got.blocks[b][x] - want.blocks[b][x]), 1e-10) << "block " << b << " element " << x;
    }
}

// The atom's p level ep split by lambda l.s (no hopping): the local matrix
// is the transpose of rho = w(ep + lambda/2) P(3/2) + w(ep - lambda) P(1/2),
// P(3/2) = 2/3 (1 + l.s), P(1/2) = 2/3 (1/2 - l.s), w(e) = -Im 1/(z - e)/pi:
// diagonal, 2/3 [w(ep + lambda/2)(1 + m s/2) + w(ep - lambda)(1/2 - m s/2)]
// at (m, spin s = +-1), invariant under every element of the site.  The s
// level gives w(es) on each spin.
TEST(OlderGrfSpinOrbit, SpinOrbitSplitLevelComesBackUnchanged) {
    const CubicGroup site;
    engine::testing::CapturedOutput quiet;
    const double lambda = 0.2, ep = SpModel::ep;
    const cplx z(0.05, 0.03);
    auto w = [&z](double e) { return -std::imag(1.0 / (z - e)) / kPi; };
    const double w32 = w(ep + lambda / 2), w12 = w(ep - lambda);
    for (const bool cubic : {true, false}) {
        SCOPED_TRACE(cubic ? "cubic group" : "E and C2x");
        std::vector<int> chosen = site.elements(cubic ? 'O' : 'x');
        if (!cubic) chosen.insert(chosen.begin(), site.elements('E').front());
        const numkernels::SpaceGroup group = site.subgroup(chosen);
        const GrfPoint got = grf_point(SpModel{lambda, {}, false}, {{0.0, 0.0, 0.0}}, {1.0}, z, &site, &group);
        ASSERT_EQ(got.blocks.size(), 4u);
        double ls_weight = 0.0;
        for (int s = 1; s <= 2; ++s) {
            const double sz = s == 1 ? 1.0 : -1.0;
            EXPECT_LT(std::abs(got.blocks[at(2 * s - 2)][0] - w(SpModel::es)), 1e-12) << "s level, spin " << s;
            const auto& p = got.blocks[at(2 * s - 1)];
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    const double want = m1 != m2 ? 0.0 : 2.0 / 3.0 * (w32 * (1 + m1 * sz / 2) + w12 * (0.5 - m1 * sz / 2));
                    EXPECT_LT(std::abs(p[at(m1 + 1 + 3 * (m2 + 1))] - want), 1e-12) << s << " " << m1 << " " << m2;
                }
            for (int m = -1; m <= 1; ++m) ls_weight += std::real(p[at(4 * (m + 1))] * ls(m, s, m, s));
        }
        // The spin-diagonal part of Tr(A l.s): 2/3 (w(3/2) - w(1/2)).
        EXPECT_NEAR(ls_weight, 2.0 / 3.0 * (w32 - w12), 1e-12);
        ASSERT_GT(std::abs(w32 - w12), 0.1);
    }
}

TEST(OlderGrfSpinOrbit, ProjectionsWithoutTheirSpinFlipBlocksStopThePoint) {
    const CubicGroup site;
    const numkernels::SpaceGroup alone = site.subgroup(site.elements('E'));
    const auto r = engine::testing::run_until_stop(
        [&] { (void)grf_point(SpModel{0.2, {}}, {{0.0, 0.0, 0.0}}, {1.0}, cplx(0.0, 0.1), &site, &alone, false); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("VUR_GRFPOINT"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find("spin-flip projections"), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace devuzu6
