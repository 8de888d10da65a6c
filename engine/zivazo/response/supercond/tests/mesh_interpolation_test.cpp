// The dynamical matrices of the irreducible coarse q-points spread over the
// k-mesh by the group's rotations and the tetrahedron interpolation,
// checked against spring models whose matrix is known at every q.

#include "supercond/mesh_interpolation.h"

#include "engine/testing/captured_output.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/lblock.h"
#include "kmesh/group_ops.h"
#include "kmesh/reduce.h"
#include "lattice/vec3.h"
#include "scfsetup/space_group_setup.h"
#include "settings/pntfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace supercond {
namespace {

using lattice::Mat3;
using lattice::Vec3;
using lattice::operator+;
using lattice::operator-;
using lattice::operator*;

// Central springs K between the atom pairs listed, in the convention of the
// interpolation: D_ij(q) = sum_L Phi(i 0; j L) exp(-2 pi i q.L).
struct SpringCrystal {
    Mat3 a{};                 // lattice vectors, units of a
    std::vector<Vec3> tau;    // atoms
    struct Bond {
        int i, j;             // from 1
        Vec3 L;               // the cell of atom j
    };
    std::vector<Bond> bonds;  // every bond from each atom (both directions listed)
    double K = 0.05;

    int natom() const { return static_cast<int>(tau.size()); }
    std::vector<cplx> D(const Vec3& q) const {
        const int n = natom();
        std::vector<cplx> d(static_cast<std::size_t>(9 * n * n));
        for (const auto& b : bonds) {
            const Vec3 r = tau[static_cast<std::size_t>(b.j - 1)] + b.L - tau[static_cast<std::size_t>(b.i - 1)];
            const double rr = lattice::dot(r, r);
            const cplx e = std::polar(1.0, -2 * std::numbers::pi * lattice::dot(q, b.L));
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y) {
                    const double f = K * r[static_cast<std::size_t>(x)] * r[static_cast<std::size_t>(y)] / rr;
                    d[pair_index(x, b.i, y, b.j, n)] -= f * e;
                    d[pair_index(x, b.i, y, b.i, n)] += f;
                }
        }
        return d;
    }
};

const Mat3 FCC{{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};

// fcc, one atom, twelve nearest neighbours.
SpringCrystal fcc_springs() {
    SpringCrystal c;
    c.a = FCC;
    c.tau = {{0, 0, 0}};
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1})
            for (const Vec3& v : {Vec3{.5 * s1, .5 * s2, 0}, Vec3{.5 * s1, 0, .5 * s2}, Vec3{0, .5 * s1, .5 * s2}})
                c.bonds.push_back({1, 1, v});
    return c;
}

// Diamond: two atoms, four bonds each, so that the group's elements with a
// half-cell translation swap the atoms and carry lattice shifts.
SpringCrystal diamond_springs() {
    SpringCrystal c;
    c.a = FCC;
    c.tau = {{0, 0, 0}, {.25, .25, .25}};
    c.K = 0.07;
    for (const Vec3& b : {Vec3{1, 1, 1}, Vec3{1, -1, -1}, Vec3{-1, 1, -1}, Vec3{-1, -1, 1}}) {
        const Vec3 L = 0.25 * b - c.tau[1];  // atom 2 = atom 1 + bond - L
        c.bonds.push_back({1, 2, L});
        c.bonds.push_back({2, 1, Vec3{-L[0], -L[1], -L[2]}});
    }
    return c;
}

struct Mesh {
    scfsetup::GroupSetup group;
    std::vector<PairRotation> rotations;
    zivazo::QPointRecord pnt;
    Mat3 rlat{};
    tetrahedra::ReciprocalGrid grid;
    std::vector<std::vector<cplx>> files;  // the model at every irreducible point
};

Mesh coarse_mesh(const SpringCrystal& c, int n) {
    engine::testing::CapturedOutput quiet;
    Mesh m;
    scfsetup::GroupInput in;
    in.nsort = 1;
    in.is.assign(c.tau.size(), 1);
    in.znuc = {13.0};
    in.namein = {"Al        "};
    in.tau = c.tau;
    in.tran = c.a;
    in.axmag.assign(3, 0.0);
    in.axext.assign(3, 0.0);
    m.group = scfsetup::MAKEGRP(in);
    m.rotations = pair_rotations(m.group.rot, m.group.group);
    m.rlat = lattice::reciprocal(c.a);
    const kmesh::Divisions div{n, n, n};
    const Mat3 steps = kmesh::mesh_steps(m.rlat, div);
    const auto red = kmesh::MAKETTR_REDUCE(div, m.rlat, steps, kmesh::mesh_dual(steps),
                                           kmesh::group_ops(m.group.rot, m.group.group));
    m.pnt.ncdiv = div;
    m.pnt.ncpnt = red.count();
    m.pnt.cpnt = red.XKRED;
    m.pnt.cmap = red.IRED;
    m.pnt.cops = red.IOPRED;
    m.pnt.ctetra = red.ITETRED;
    m.grid = pnt_grid(m.pnt, PntMesh::coarse, m.rlat, m.rlat);
    for (const auto& q : m.pnt.cpnt) m.files.push_back(c.D(q));
    return m;
}

double largest_difference(std::span<const cplx> a, std::span<const cplx> b) {
    double d = 0;
    for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
}

// At the nodes of the coarse mesh the interpolation is the rotation alone: it
// must give the model's own matrix at every node, from the few irreducible
// points' files.  fcc exercises the 48 rotations; diamond also the atom
// swaps and lattice shifts of the elements with a half-cell translation.
TEST(MeshInterpolation, RotatedFilesGiveTheMatrixAtEveryNode) {
    struct Case {
        const char* name;
        SpringCrystal crystal;
        int ngroup, nirr;
    };
    const Case cases[] = {{"fcc", fcc_springs(), 48, 8}, {"diamond", diamond_springs(), 48, 8}};
    for (const auto& c : cases) {
        const Mesh m = coarse_mesh(c.crystal, 4);
        ASSERT_EQ(m.group.group.NGRP, c.ngroup) << c.name;
        ASSERT_EQ(m.pnt.ncpnt, c.nirr) << c.name;
        std::vector<Vec3d> nodes;
        for (int i3 = 0; i3 < 4; ++i3)
            for (int i2 = 0; i2 < 4; ++i2)
                for (int i1 = 0; i1 < 4; ++i1) nodes.push_back(lattice::combine(m.rlat, i1 / 4.0, i2 / 4.0, i3 / 4.0));
        // and the same nodes shifted by reciprocal-lattice vectors
        nodes.push_back(lattice::combine(m.rlat, 1.25, -0.5, 2.0));
        nodes.push_back(lattice::combine(m.rlat, -0.75, 0.25, -1.0));
        const auto d = interpolate_pair_blocks(m.files, m.pnt.cpnt, nodes, m.grid, m.rotations, c.crystal.natom());
        const std::size_t block = static_cast<std::size_t>(9 * c.crystal.natom() * c.crystal.natom());
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const auto want = c.crystal.D(nodes[k]);
            EXPECT_LT(largest_difference({d.data() + block * k, block}, want), 1e-13)
                << c.name << " node " << nodes[k][0] << " " << nodes[k][1] << " " << nodes[k][2];
        }
    }
}

// Between nodes the corners are mixed with the point's weights: on an edge
// of the mesh the matrix is the mean of the edge's two ends.
TEST(MeshInterpolation, BetweenNodesTheCornersAreMixedLinearly) {
    const SpringCrystal c = diamond_springs();
    const Mesh m = coarse_mesh(c, 4);
    auto at = [&](double x, double y, double z) { return lattice::combine(m.rlat, x / 4, y / 4, z / 4); };
    const std::vector<Vec3d> k{at(0.5, 0, 0), at(2, 1.5, 1), at(1.25, 0.25, 3.0)};
    const auto d = interpolate_pair_blocks(m.files, m.pnt.cpnt, k, m.grid, m.rotations, c.natom());
    const std::size_t block = 36;
    auto mix = [&](std::vector<std::pair<double, Vec3d>> terms) {
        std::vector<cplx> out(block);
        for (const auto& [w, q] : terms) {
            const auto dq = c.D(q);
            for (std::size_t e = 0; e < block; ++e) out[e] += w * dq[e];
        }
        return out;
    };
    EXPECT_LT(largest_difference({d.data(), block}, mix({{0.5, at(0, 0, 0)}, {0.5, at(1, 0, 0)}})), 1e-13);
    EXPECT_LT(largest_difference({d.data() + block, block}, mix({{0.5, at(2, 1, 1)}, {0.5, at(2, 2, 1)}})), 1e-13);
    // inside a cell the weights sum to one and the result is an interpolation, not the model itself
    const auto corner = tetrahedra::TTR_INTPNT(k[2], m.grid);
    EXPECT_NEAR(corner.w[0] + corner.w[1] + corner.w[2] + corner.w[3], 1.0, 1e-14);
    EXPECT_GT(largest_difference({d.data() + 2 * block, block}, c.D(k[2])), 1e-4);
}


// Coupling data that follow the group as the files of a phonon run do: on
// channel 0 and the transport slices the dynamical matrix (scaled), on
// block l the matrix times f_m1 g_m2, where f and g are the tight-binding
// harmonics of two periodic vector functions of q that rotate with q.
struct CouplingModel {
    const SpringCrystal& c;
    int L = 2;
    // sum over a star of lattice vectors b of b sin(2 pi q.b): nearest
    // neighbours (a/2)(1, 1, 0)... or second neighbours a (1, 0, 0)...
    static Vec3 star(const Vec3& q, bool second) {
        std::vector<Vec3> bs;
        if (second) {
            for (int s1 : {-1, 1}) bs.insert(bs.end(), {Vec3{1.0 * s1, 0, 0}, Vec3{0, 1.0 * s1, 0}, Vec3{0, 0, 1.0 * s1}});
        } else {
            for (int s1 : {-1, 1})
                for (int s2 : {-1, 1})
                    bs.insert(bs.end(), {Vec3{.5 * s1, .5 * s2, 0}, Vec3{.5 * s1, 0, .5 * s2}, Vec3{0, .5 * s1, .5 * s2}});
        }
        Vec3 v{};
        for (const Vec3& b : bs) v = v + std::sin(2 * std::numbers::pi * lattice::dot(q, b)) * b;
        return v;
    }
    CouplingFileData at(const Vec3& q) const {
        const int n = c.natom();
        const std::size_t block = static_cast<std::size_t>(9 * n * n);
        const auto d = c.D(q);
        const int K = harmonics::lblock_length(L);
        std::vector<double> f(static_cast<std::size_t>((L + 1) * (L + 1) + 1)), g(f.size());
        const Vec3 v = 0.4 * star(q, false) + 0.25 * star(q, true), w = 0.3 * star(q, true) - 0.2 * star(q, false);
        harmonics::LIB_TBHARM(v[0], v[1], v[2], f, 0.0, L, 1);  // 0.0: harm(0) is not used
        harmonics::LIB_TBHARM(w[0], w[1], w[2], g, 0.0, L, 1);
        CouplingFileData out;
        out.q = q;
        out.W.assign(block * static_cast<std::size_t>(K + 1), 0.0);
        out.T.assign(4 * block, 0.0);
        for (std::size_t e = 0; e < block; ++e) {
            out.W[e] = d[e];
            for (int l = 0; l <= L; ++l)
                for (int m1 = 0; m1 <= 2 * l; ++m1)
                    for (int m2 = 0; m2 <= 2 * l; ++m2)
                        out.W[e + block * static_cast<std::size_t>(1 + harmonics::lblock_offset(l) + m1 + (2 * l + 1) * m2)] =
                            d[e] * f[static_cast<std::size_t>(1 + l * l + m1)] * g[static_cast<std::size_t>(1 + l * l + m2)];
            for (std::size_t t = 0; t < 4; ++t) out.T[e + block * t] = (1.0 + static_cast<double>(t)) * d[e];
        }
        return out;
    }
};

// The coupling and transport data of the irreducible points, rotated onto
// every node: the harmonic index turns with the group's harmonics rotation,
// the rest as the dynamical matrix.
TEST(MeshInterpolation, RotatedCouplingFilesGiveTheDataAtEveryNode) {
    for (const SpringCrystal& c : {fcc_springs(), diamond_springs()}) {
        const Mesh m = coarse_mesh(c, 4);
        const CouplingModel model{c};
        std::vector<CouplingFileData> files;
        for (const auto& q : m.pnt.cpnt) files.push_back(model.at(q));
        std::vector<Vec3d> nodes;
        for (int i3 = 0; i3 < 4; ++i3)
            for (int i2 = 0; i2 < 4; ++i2)
                for (int i1 = 0; i1 < 4; ++i1) nodes.push_back(lattice::combine(m.rlat, i1 / 4.0, i2 / 4.0, i3 / 4.0));
        engine::testing::CapturedOutput quiet;
        const auto u = harmonic_rotations(m.group.rot, m.group.group, model.L, 1);
        const auto r = interpolate_coupling(files, m.pnt.cpnt, nodes, m.grid, m.rotations, u, c.natom(), model.L);
        const std::size_t nw = files[0].W.size(), nt = files[0].T.size();
        ASSERT_EQ(r.W.size(), nw * nodes.size());
        ASSERT_EQ(r.T.size(), nt * nodes.size());
        // the harmonics rotation is fitted through test vectors and carries
        // about 1e-9; a wrong rotation is off by the data's own size (1e-2)
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const auto want = model.at(nodes[k]);
            EXPECT_LT(largest_difference({r.W.data() + nw * k, nw}, want.W), 1e-8) << c.natom() << " atoms, node " << k;
            EXPECT_LT(largest_difference({r.T.data() + nt * k, nt}, want.T), 1e-12) << c.natom() << " atoms, node " << k;
        }
    }
}

}  // namespace
}  // namespace supercond
