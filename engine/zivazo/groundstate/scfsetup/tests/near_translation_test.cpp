// Cells close to a supercell, whose folded bands the tetrahedron weights
// cannot resolve: the translation that nearly maps the structure onto
// itself, and the warning that names the weights that converge such cells.

#include "scfsetup/near_translation.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scfsetup {
namespace {

const lattice::Mat3 kCube{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const lattice::Mat3 kFcc{{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};

GroupInput cell(const lattice::Mat3& tran, std::vector<lattice::Vec3> tau, std::vector<int> is, std::vector<double> znuc) {
    GroupInput in;
    in.tran = tran;
    in.tau = std::move(tau);
    in.is = std::move(is);
    in.znuc = std::move(znuc);
    in.nsort = static_cast<int>(in.znuc.size());
    return in;
}

// fcc Cu in its cubic cell of four atoms, the first moved by dz (units of a).
GroupInput copper4(double dz, double z1 = 29.0) {
    return cell(kCube, {{0, 0, dz}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}, {1, 2, 2, 2}, {z1, 29.0});
}

// The rock salt's cubic cell of eight atoms, the first Na moved by dz.
GroupInput rocksalt8(double dz) {
    return cell(kCube,
                {{0, 0, dz}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}, {.5, .5, .5}, {.5, 0, 0}, {0, .5, 0}, {0, 0, .5}},
                {1, 1, 1, 1, 2, 2, 2, 2}, {11.0, 17.0});
}

TEST(NearTranslation, FoundWhereAtomsLieCloseToASupercellsPositions) {
    struct Case {
        const char* name;
        GroupInput in;
        double par;
        double misfit;  // a.u., or below 0 for none
    } cases[] = {
        {"Cu4, an atom moved by 0.01 a", copper4(0.01), 6.822, 0.06822},
        {"Cu4 moved the other way, one sort per atom", cell(kCube, {{0, 0, -0.01}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}, {1, 2, 3, 4}, {29, 29, 29, 29}), 6.822, 0.06822},
        {"NaCl's cubic cell, a Na moved by 0.01 a", rocksalt8(0.01), 10.3333, 0.103333},
        {"Cu4 undisplaced: an exact translation, the group's own", copper4(0.0), 6.822, -1},
        {"Cu4, an atom moved by 0.1 a: beyond the reach", copper4(0.1), 6.822, -1},
        {"Cu4 with one Ni: no translation maps the Ni onto another", copper4(0.0, 28.0), 6.822, -1},
        {"primitive fcc Cu", cell(kFcc, {{0, 0, 0}}, {1}, {29}), 6.822, -1},
        {"primitive NaCl: the two atoms differ in charge", cell(kFcc, {{0, 0, 0}, {.5, .5, .5}}, {1, 2}, {11, 17}), 10.33, -1},
    };
    for (const Case& c : cases) {
        const auto near = near_translation(c.in, c.par);
        if (c.misfit < 0) {
            EXPECT_FALSE(near.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(near.has_value()) << c.name;
        EXPECT_NEAR(near->misfit, c.misfit, 1e-9) << c.name;
    }
}

TEST(NearTranslation, TetrahedronWeightsOnADistortedSupercellAreWarnedOfNamingGaussianWeights) {
    struct Case {
        int bzint;
        bool warned;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        engine::testing::CapturedOutput out;
        warn_tetrahedra_near_supercell(copper4(0.01), 6.822, c.bzint);
        EXPECT_EQ(out.lines_containing("Warning from <MAKEGRP>:"), c.warned ? 1 : 0) << c.bzint;
        EXPECT_EQ(out.lines_containing("may not converge; Gaussian weights (bzint = Gaus) converge such cells."), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(out.lines_containing("maps every atom to within 0.0682 a.u. of an atom of its kind:"), 1) << out.str();
        }
    }
    engine::testing::CapturedOutput out;
    warn_tetrahedra_near_supercell(copper4(0.0), 6.822, 1);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace scfsetup
