// Real-space hoppings: the zone sum inverts a nearest-neighbour s band of the
// simple-cubic lattice exactly, the on-site overlap normalises, the gates
// leave the tables alone and a zero on-site overlap is refused.
#include "tbmodel/real_space_hoppings.h"

#include "model_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tbmodel {
namespace {

// One atom, one s orbital; a 4 x 4 x 4 mesh with weights summing to 2; the
// band e0 + 2 t (cos 2 pi kx + cos 2 pi ky + cos 2 pi kz) and overlap o.
struct SBand {
    lattice::ClusterTables env;
    TightBindingModel model;
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    HoppingInputs in;
    hopping::HoppingArrays hop;
    int written = 0;
    const double e0 = -0.3, t = 0.125;

    SBand() {
        env.NENV = {6};
        env.NENVMAX = 6;
        env.RENV = {{{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
        env.IATENV = {{1, 1, 1, 1, 1, 1, 1}};
        env.IGENV = {{{0, 1, 2, 3, 4, 5, 6}}};
        ModelGeometry g;
        g.natom = 1;
        g.lmax = {0};
        g.tau = {{0, 0, 0}};
        g.env = &env;
        g.row = [](int, int, int) { return 0; };
        g.shell = [](int, int) { return true; };
        g.order = 1;
        model = TightBindingModel(g);
        testing::identity_group(rot, group);
        for (int i1 = 0; i1 < 4; ++i1)
            for (int i2 = 0; i2 < 4; ++i2)
                for (int i3 = 0; i3 < 4; ++i3) in.kpt.push_back({i1 / 4.0, i2 / 4.0, i3 / 4.0});
        in.wkpt.assign(in.kpt.size(), 2.0 / 64);
        in.hppflag = 2;
        in.lmtorep = 2;
        in.model = &model;
        in.env = &env;
        in.sort_of_atom = {1};
        in.natsort = {1};
        in.group = &group;
        in.rotations = &rot;
        in.write_hpp = [this] { ++written; };
        hop.allocate(0, 1, 6, 1, 1);
    }
    void run(double overlap) {
        for (int ik = 1; ik <= 64; ++ik) {
            const auto& k = in.kpt[static_cast<std::size_t>(ik - 1)];
            double e = e0;
            for (double x : k) e += 2.0 * t * std::cos(2.0 * std::numbers::pi * x);
            const cplx H[1] = {e}, O[1] = {overlap};
            GETHTB(ik, 1, H, O, in, hop);
        }
    }
    cplx h(int j) const { return hop.hoppings[hop.at(1, 1, 1, j, 1, 1)]; }
};

TEST(RealSpaceHoppings, ZoneSumRecoversTheNearestNeighbourModel) {
    SBand b;
    b.run(1.0);
    EXPECT_EQ(b.written, 1);
    EXPECT_NEAR(std::abs(b.h(0) - b.e0), 0.0, 1e-14);
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(std::abs(b.h(j) - b.t), 0.0, 1e-14) << j;
}

TEST(RealSpaceHoppings, OnSiteOverlapNormalises) {
    SBand b;
    b.run(4.0);  // NORMF = 1/2: every hopping scaled by 1/4
    EXPECT_NEAR(std::abs(b.h(0) - b.e0 / 4.0), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(b.hop.overlaps[b.hop.at(1, 1, 1, 0, 1, 1)] - 1.0), 0.0, 1e-14);
    SBand z;
    auto r = engine::testing::run_until_stop([&] { z.run(0.0); });
    EXPECT_EQ(r.message, "<GETHTB>: ZERO ON-SITE OVERLAP");
    EXPECT_EQ(z.written, 0);
    // A negative overlap has no real square root: Re(1/sqrt(-4)) = 0 would
    // have written every hopping of the shell as zero.
    SBand n;
    r = engine::testing::run_until_stop([&] { n.run(-4.0); });
    EXPECT_EQ(r.message, "<GETHTB>: NON-POSITIVE ON-SITE OVERLAP");
    EXPECT_NE(r.printed.find(" The on-site overlap of atom 1, l = 0, m = 0, spin 1 has the real part"), std::string::npos)
        << r.printed;
    EXPECT_EQ(n.written, 0);
}

TEST(RealSpaceHoppings, GatesLeaveTheTablesAlone) {
    struct Case {
        int hppflag, method, lmtorep;
        bool computes;
    };
    for (const Case& c : {Case{0, 3, 2, false}, Case{2, 2, 1, false}, Case{2, 1, 1, false}, Case{2, 3, 1, true}}) {
        SBand b;
        b.in.hppflag = c.hppflag;
        b.in.method = c.method;
        b.in.lmtorep = c.lmtorep;
        b.run(1.0);
        EXPECT_EQ(b.written, c.computes ? 1 : 0);
        EXPECT_EQ(b.h(1) != cplx(0, 0), c.computes);
    }
}

}  // namespace
}  // namespace tbmodel
