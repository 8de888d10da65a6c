#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"

namespace {

// Engine output of the set-up steps goes to a buffer during a test.
using engine::testing::CapturedOutput;
using numkernels::cplx;
using numkernels::GROUPS;
using numkernels::GRP_FINDPOS;
using numkernels::MAKEGRP_AUX;
using numkernels::SpaceGroup;

struct Crystal {
    std::array<double, 9> a{};
    std::vector<double> tau;
    std::vector<int> is;
    int nsort = 1;
    std::vector<double> axmag, axext;
    int natom() const { return static_cast<int>(is.size()); }
};

Crystal cubic(double edge, std::vector<double> tau, std::vector<int> is) {
    Crystal c;
    c.a = {edge, 0, 0, 0, edge, 0, 0, 0, edge};
    c.tau = std::move(tau);
    c.is = std::move(is);
    c.axmag.assign(3, 0.0);
    c.axext.assign(3, 0.0);
    return c;
}

SpaceGroup find_group(harmonics::RotationData& rot, Crystal& c, int norbs = 1) {
    harmonics::WIGMAT(rot, 2, 'C');
    SpaceGroup g;
    const auto tau_in = c.tau;
    GROUPS(rot, g, c.a, c.tau, c.is, c.natom(), c.nsort, norbs, c.axmag, c.axext, 1e-5);
    for (std::size_t i = 0; i < tau_in.size(); ++i) EXPECT_NEAR(c.tau[i], tau_in[i], 1e-14);
    EXPECT_EQ(rot.NROT, g.NGRP);
    MAKEGRP_AUX(rot, g);
    return g;
}

harmonics::RotationData rotation_data() {
    harmonics::RotationData rot;
    rot.lrotg = 2;
    return rot;
}

// Every element satisfies M(TAU(K) - t) = TAU(IPATOM(K)) + RDC(K) with a
// lattice vector RDC, by an independent evaluation of the rotation.
void expect_consistent(const harmonics::RotationData& rot, const SpaceGroup& g, const Crystal& c) {
    for (int e = 1; e <= g.NGRP; ++e) {
        const auto t = g.taugrp(e);
        for (int k = 1; k <= c.natom(); ++k) {
            std::array<double, 3> x{}, y{};
            for (int i = 0; i < 3; ++i) x[i] = c.tau[3 * (k - 1) + i] - t[i];
            kernels::LIB_ROTVEC(x[0], x[1], x[2], y[0], y[1], y[2], rot.u(g.irgrp(e)).subspan(1, 9), 1);
            const int img = g.ipatom(k, e);
            ASSERT_GE(img, 1);
            EXPECT_EQ(c.is[img - 1], c.is[k - 1]);
            const auto r = g.rdc(k, e);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], c.tau[3 * (img - 1) + i] + r[i], 1e-9);
        }
    }
}

// MULTAB(j, i) names the element whose atom permutation is that of j
// followed by i, and every row is a permutation of the elements.
void expect_group_table(const SpaceGroup& g, int natom) {
    for (int i = 1; i <= g.NGRP; ++i) {
        std::set<int> row;
        for (int j = 1; j <= g.NGRP; ++j) {
            const int k = g.multab(j, i);
            ASSERT_GE(k, 1) << j << " " << i;
            row.insert(k);
            for (int a = 1; a <= natom; ++a) EXPECT_EQ(g.ipatom(a, k), g.ipatom(g.ipatom(a, j), i)) << j << " " << i;
        }
        EXPECT_EQ(static_cast<int>(row.size()), g.NGRP);
    }
}

TEST(Groups, OneAtomInASimpleCubicCell) {
    CapturedOutput quiet;
    for (std::array<double, 3> o : {std::array<double, 3>{0, 0, 0}, {0.3, 0.1, 0.2}}) {
        auto rot = rotation_data();
        Crystal c = cubic(1.7, {o[0], o[1], o[2]}, {1});
        const SpaceGroup g = find_group(rot, c);
        ASSERT_EQ(g.NGRP, 48);
        for (int e = 1; e <= 48; ++e) {
            EXPECT_EQ(g.irgrp(e), e);
            EXPECT_EQ(g.ipatom(1, e), 1);
            // t = o - M^-1 o
            std::array<double, 3> back{};
            kernels::LIB_ROTVEC(o[0], o[1], o[2], back[0], back[1], back[2], rot.u(e).subspan(1, 9), 2);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.taugrp(e)[i], o[i] - back[i], 1e-12);
            EXPECT_EQ(g.sphase(1, e), cplx(1.0, 0.0));
            EXPECT_EQ(g.uspingrp(1, 1, e), cplx(1.0, 0.0));
            EXPECT_EQ(g.uspingrp(2, 1, e), cplx(0.0, 0.0));
        }
        expect_consistent(rot, g, c);
        expect_group_table(g, 1);
    }
}

TEST(Groups, DoubledCellGivesTwoElementsPerRotation) {
    // Simple cubic of edge 1 described in a 2 x 1 x 1 cell: the rotations that
    // keep the tetragonal cell (16) each come with the translations 0 and a1/2.
    CapturedOutput quiet;
    auto rot = rotation_data();
    Crystal c = cubic(1.0, {0, 0, 0, 1.0, 0, 0}, {1, 1});
    c.a = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    const SpaceGroup g = find_group(rot, c);
    ASSERT_EQ(g.NGRP, 32);
    for (int e = 1; e <= 32; e += 2) {
        EXPECT_EQ(g.irgrp(e), g.irgrp(e + 1));
        EXPECT_NEAR(std::abs(g.taugrp(e)[0]), 0.0, 1e-12);
        EXPECT_NEAR(g.taugrp(e + 1)[0], 1.0, 1e-12);
        EXPECT_EQ(g.ipatom(1, e + 1), 2);
    }
    expect_consistent(rot, g, c);
    // With rotations alone the table would name the last element of a
    // rotation; the whole elements must compose, translation included.
    expect_group_table(g, 2);
}

TEST(Groups, AtomsOfOtherClassesAreNeverImages) {
    // CsCl: two classes, the body centre is not a translation of the group.
    CapturedOutput quiet;
    auto rot = rotation_data();
    Crystal c = cubic(1.0, {0, 0, 0, 0.5, 0.5, 0.5}, {1, 2});
    c.nsort = 2;
    c.axmag.assign(6, 0.0);
    c.axext.assign(6, 0.0);
    const SpaceGroup g = find_group(rot, c);
    EXPECT_EQ(g.NGRP, 48);
    for (int e = 1; e <= 48; ++e) EXPECT_EQ(g.ipatom(2, e), 2);
    expect_consistent(rot, g, c);

    // The same positions with one class: bcc in a simple cubic cell, 96 elements.
    Crystal same = cubic(1.0, {0, 0, 0, 0.5, 0.5, 0.5}, {1, 1});
    auto rot2 = rotation_data();
    const SpaceGroup g2 = find_group(rot2, same);
    EXPECT_EQ(g2.NGRP, 96);
    expect_group_table(g2, 2);
}

TEST(Groups, SpinOrbitKeepsTheMagnetisationAxis) {
    CapturedOutput quiet;
    auto rot = rotation_data();
    Crystal c = cubic(1.0, {0, 0, 0}, {1});
    c.axmag = {0, 0, 1};
    c.axext = {0, 0, 2};
    const SpaceGroup g = find_group(rot, c, 2);
    // Rotations about z and their products with the inversion: C4h.
    EXPECT_EQ(g.NGRP, 8);
    bool inversion_seen = false;
    for (int e = 1; e <= g.NGRP; ++e) {
        const auto us = rot.uspin(g.irgrp(e));
        EXPECT_EQ(g.uspingrp(1, 1, e), us[0]);
        EXPECT_EQ(g.uspingrp(2, 2, e), us[3]);
        // The spin matrix stays diagonal in the frame of the axis.
        EXPECT_LT(std::abs(us[1]), 1e-5);
        if (g.irgrp(e) == rot.IINV) {
            inversion_seen = true;
            EXPECT_LT(std::abs(g.sphase(1, e) - cplx(0, 1)), 1e-12);
            EXPECT_LT(std::abs(g.sphase(2, e) - cplx(0, 1)), 1e-12);
        }
    }
    EXPECT_TRUE(inversion_seen);
    expect_group_table(g, 1);

    // Zero axes: every rotation stays and all phases are 1.
    auto rot2 = rotation_data();
    Crystal plain = cubic(1.0, {0, 0, 0}, {1});
    const SpaceGroup g2 = find_group(rot2, plain, 2);
    EXPECT_EQ(g2.NGRP, 48);
    for (int e = 1; e <= 48; ++e) EXPECT_EQ(g2.sphase(1, e), cplx(1.0, 0.0));
}

TEST(Groups, InconsistentSpinSelectionStops) {
    // A spin matrix that keeps the z axis within the 1e-4 test but is not
    // diagonal in its frame beyond 1e-5.
    CapturedOutput quiet;
    auto rot = rotation_data();
    harmonics::WIGMAT(rot, 2, 'C');
    auto us = rot.uspin(1);
    us[0] = 1.0;
    us[1] = -3e-5;
    us[2] = 3e-5;
    us[3] = 1.0;
    Crystal c = cubic(1.0, {0, 0, 0}, {1});
    c.axmag = {0, 0, 1};
    SpaceGroup g;
    try {
        GROUPS(rot, g, c.a, c.tau, c.is, 1, 1, 2, c.axmag, c.axext, 1e-5);
        FAIL() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<GROUPS> :: Error in SO element selection");
    }
}

// The product table against a scan of every element: MULTAB(j, i) is the
// last element k whose rotation is R_j R_i (as the table applies them,
// y -> R y + t) and whose translation differs from R_j t_i + t_j by a
// lattice vector.  Supercells repeat every rotation with each of their
// translations, and with the atoms moved off the origin the translations of
// some elements lie at the edges of the bins in which the table looks them
// up (the shifts below put the inversion's, twice the shift, on one edge and
// just either side of it).
TEST(Groups, ProductTableOfSupercellsIsThatOfAScanOverEveryElement) {
    CapturedOutput quiet;
    struct Case {
        const char* name;
        std::array<int, 3> cells;
        double shift;        // of every atom along x, in units of the edge
        double z_of_first;   // of the first atom, a lower symmetry
    };
    const double edge_of_bin = 100.5 / 1024.0 / 2.0;
    const std::vector<Case> cases = {
        {"2x2x2", {2, 2, 2}, 0.0, 0.0},
        {"2x2x2 at a bin edge", {2, 2, 2}, edge_of_bin, 0.0},
        {"2x2x2 just below it", {2, 2, 2}, edge_of_bin - 2e-7, 0.0},
        {"2x2x2 just above it", {2, 2, 2}, edge_of_bin + 2e-7, 0.0},
        {"2x2x1, first atom moved", {2, 2, 1}, 0.0, 0.01},
    };
    auto turn = [](const harmonics::RotationData& rot, int h, const std::array<double, 3>& x) {
        std::array<double, 3> y{};
        kernels::LIB_ROTVEC(x[0], x[1], x[2], y[0], y[1], y[2], rot.u(h).subspan(1, 9), 2);
        return y;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> tau;
        std::vector<int> is;
        for (int x = 0; x < k.cells[0]; ++x)
            for (int y = 0; y < k.cells[1]; ++y)
                for (int z = 0; z < k.cells[2]; ++z) {
                    const double sx = k.shift * k.cells[0];
                    const double dz = is.empty() ? k.z_of_first : 0.0;
                    tau.insert(tau.end(), {x + sx, double(y), z + dz});
                    is.push_back(1);
                }
        Crystal c = cubic(1.0, tau, is);
        c.a = {double(k.cells[0]), 0, 0, 0, double(k.cells[1]), 0, 0, 0, double(k.cells[2])};
        auto rot = rotation_data();
        const SpaceGroup g = find_group(rot, c);
        ASSERT_GE(g.NGRP, 2 * static_cast<int>(is.size()));
        expect_group_table(g, c.natom());
        // Each element's rotation as the images of the three axes.
        using Images = std::array<std::array<double, 3>, 3>;
        std::vector<Images> images(static_cast<std::size_t>(g.NGRP) + 1);
        for (int e = 1; e <= g.NGRP; ++e)
            for (int d = 0; d < 3; ++d) {
                std::array<double, 3> axis{};
                axis[d] = 1.0;
                images[e][d] = turn(rot, g.irgrp(e), axis);
            }
        int checked = 0;
        for (int i = 1; i <= g.NGRP; ++i)
            for (int j = 1; j <= g.NGRP; ++j) {
                const auto ti = turn(rot, g.irgrp(j), g.taugrp(i));
                const auto tj = g.taugrp(j);
                Images want{};
                for (int d = 0; d < 3; ++d) want[d] = turn(rot, g.irgrp(j), images[i][d]);
                int last = 0;
                for (int e = g.NGRP; e >= 1 && last == 0; --e) {
                    bool same = true;
                    for (int d = 0; d < 3 && same; ++d)
                        for (int x = 0; x < 3; ++x) same = same && std::abs(want[d][x] - images[e][d][x]) < 1e-9;
                    const auto te = g.taugrp(e);
                    for (int d = 0; d < 3 && same; ++d) {
                        const double f = (te[d] - ti[d] - tj[d]) / c.a[4 * d];
                        same = std::abs(f - std::round(f)) < 1e-6;
                    }
                    if (same) last = e;
                }
                ASSERT_EQ(g.multab(j, i), last) << "j " << j << ", i " << i;
                ++checked;
            }
        EXPECT_EQ(checked, g.NGRP * g.NGRP);
    }
}

TEST(GrpFindpos, ReducedCoordinatesNearOneMatchAndClassesEndTheSearch) {
    const std::vector<double> pos = {0.5, 0.5, 0.5, 5e-8, 0.25, 0.75, 5e-8, 0.25, 0.75};
    const std::vector<int> ival = {1, 2, 1};
    int out = -1;
    GRP_FINDPOS(0.99999995, 0.25, 0.75, pos, out, 3, ival, 2, 1e-5);
    EXPECT_EQ(out, 2);
    // The first match is of another class: the search ends with 0 even though
    // atom 3 of the right class sits at the same place.
    GRP_FINDPOS(0.99999995, 0.25, 0.75, pos, out, 3, ival, 1, 1e-5);
    EXPECT_EQ(out, 0);
    GRP_FINDPOS(0.3, 0.3, 0.3, pos, out, 3, ival, 1, 1e-5);
    EXPECT_EQ(out, 0);
}

}  // namespace
