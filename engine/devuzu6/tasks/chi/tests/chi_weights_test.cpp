#include "chi_fixture.h"

#include "chi_tb/chi_checks.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace devuzu6 {
namespace {

using testing::CubicChi;

// The weights of a consistent run pass every sum rule of DELTET: per point
// the integration weights add up to the point weight 2 / N^3, the
// occupation and DOS weights at k to those of the band integration at E_F.
// The listing's totals: the weights of both spins add up to 2, the
// occupations and DOS weights, divided by nspin as the listing prints
// them, to half the electron count and half DOS(E_F), at k and k+q alike.
// A point weight that disagrees raises the first check alone.
TEST(OlderChiWeights, SumRulesAgainstTheBandIntegration) {
    CubicChi c(8, -0.125, 2);
    const kmesh::QTables t = testing::identity_qtables(8, {2, 2, 0});
    tetrahedra::BandWeights bw;
    ChiWeights w;
    {
        engine::testing::CapturedOutput quiet;
        TTRINT(c.efermi, 1, *c.pass, c.in, bw);
        w = CHITET(c.weight_input(t, 0.1), t.q, 0.05);
        EXPECT_EQ(quiet.lines_containing("WRONG"), 0) << quiet.str();
    }
    ChiCheckInput ci;
    ci.bands = &c.bands;
    ci.q = &t;
    ci.window = {1, 1, 2, 1};
    ci.omega = 0.05;
    ci.point_weights.assign(512, 2.0 / 512 / 2);
    ci.at_fermi_level = &bw;
    const auto r = engine::testing::run_until_stop([&] { DELTET(ci, w); });
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.printed.find("IERR"), std::string::npos) << r.printed;
    std::istringstream lines(r.printed);
    int al = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(" AL-states: ", 0) != 0) continue;
        std::istringstream v(line.substr(line.find("==") + 2));
        double test = 0, tos = 0, dos = 0;
        v >> test >> tos >> dos;
        EXPECT_NEAR(test, 2.0, 1e-10) << line;
        EXPECT_NEAR(tos, 0.5, 1e-9) << line;
        EXPECT_NEAR(dos, c.dos / 2, 1e-6) << line;
        ++al;
    }
    EXPECT_EQ(al, 2);
    EXPECT_NE(r.printed.find(" UP-states: TEST,TOSK,DOSK=="), std::string::npos);

    ci.point_weights[7] *= 1.5;
    const auto bad = engine::testing::run_until_stop([&] { DELTET(ci, w); });
    EXPECT_NE(bad.printed.find("<DELTET>: IERR1.NE.0"), std::string::npos);
    EXPECT_EQ(bad.printed.find("IERR3"), std::string::npos);
}

// A coarse tetrahedron of no volume ends the run through the orderly stop.
TEST(OlderChiWeights, FlatMeshStopsThroughTheOrderlyStop) {
    CubicChi c(4, -0.125, 1);
    c.in.meshes.coarse.step[2] = c.in.meshes.coarse.step[1];
    c.in.meshes.fine = c.in.meshes.coarse;
    const kmesh::QTables t = testing::identity_qtables(4, {1, 0, 0});
    const auto r = engine::testing::run_until_stop([&] { CHITET(c.weight_input(t, 0.1), t.q, 0.0); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::fatal);
    EXPECT_EQ(r.message, "<DELTET>:: INTERNAL ERROR: W=0");
}

}  // namespace
}  // namespace devuzu6

namespace devuzu6 {
namespace {

// The resonance weights at omega > 0: the sum of X4 layer 1 over every
// record is 2 / nspin times the joint density of states of transitions
// from the occupied k to the empty k+q at omega.  For q = (1/2, 0, 0) and
// omega = 0.3 Ry the midpoint histogram of e(k+q) - e(k) on 512^3 points
// (bins 0.01 and 0.02 Ry wide) gives 0.6814 and 0.6812; the 16^3
// tetrahedron sum gives 0.6827.  At q = 0 one band has no transitions.
TEST(OlderChiWeights, ResonanceWeightsAreTheJointDensityOfStates) {
    CubicChi c(16, -0.125, 1);
    auto total = [&c](const std::array<int, 3>& step) {
        const kmesh::QTables t = testing::identity_qtables(16, step);
        engine::testing::CapturedOutput quiet;
        const ChiWeights w = CHITET(c.weight_input(t, 0.1), t.q, 0.3);
        double s = 0.0;
        for (const ChiWeightRecord& r : w.records) s += r.X4(1, 1, 1);
        return s;
    };
    EXPECT_NEAR(total({8, 0, 0}), 0.6813, 0.01 * 0.6813);
    EXPECT_NEAR(total({0, 0, 0}), 0.0, 1e-12);
}

}  // namespace
}  // namespace devuzu6

namespace devuzu6 {
namespace {

// The static resonance weights (X4 layer 3) summed over every record: the
// listing's Im chi / omega at omega = 0, 2 / nspin times the nesting
// function <delta(e(k) - E_F) delta(e(k+q) - E_F)>.  For the half-filled
// band and q = (qx, 0, 0) it is (2 / 4t^2) 2 rho(cos pi qx) / (4 pi sin pi
// qx), rho the density of cos 2 pi ky + cos 2 pi kz, K(sqrt(1 - E^2/4)) /
// pi^2 (mpmath): 2.1584 at qx = 3/16, where the 16^3 tetrahedra give
// 2.2125, and 1.8052 at qx = 1/4.  At qx = 1/4 the bands cross on the mesh
// planes kx = -1/8 and 3/8, equal there up to rounding: each line lies in
// faces shared by two tetrahedra, and counted by one of them only the sum
// was half (0.928).  At q = 0 every band coincides with itself at k+q:
// there are no transitions, and the limit is 0 (the double delta of a band
// with itself once gave 1.9e16 here).
TEST(OlderChiWeights, StaticResonanceWeightsAreTheNestingFunction) {
    CubicChi c(16, -0.125, 1);
    auto total = [&c](const std::array<int, 3>& step) {
        const kmesh::QTables t = testing::identity_qtables(16, step);
        engine::testing::CapturedOutput quiet;
        const ChiWeights w = CHITET(c.weight_input(t, 0.1), t.q, 0.0);
        double s = 0.0;
        for (const ChiWeightRecord& r : w.records) s += r.X4(1, 1, 3);
        return s;
    };
    struct Case {
        int step;
        double nesting;
    };
    for (const Case& q : {Case{3, 2.1584}, Case{4, 1.8052}})
        EXPECT_NEAR(total({q.step, 0, 0}), q.nesting, 0.04 * q.nesting) << "qx = " << q.step << "/16";
    EXPECT_EQ(total({0, 0, 0}), 0.0);
}

}  // namespace
}  // namespace devuzu6
