// The phase search: the energy found has the target phase, a start on the
// target is returned unchanged, and a search that cannot finish says so.

#include "numlib/ensearch.h"

#include "engine/testing/captured_output.h"
#include "radial/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace numlib {
namespace {

struct Sphere {
    radial::RadialMesh mesh = radial::make_radial_mesh(2.5, 600, 12.0 / 600);
    std::vector<double> rv;
    Sphere() {
        for (double r : mesh.r) rv.push_back(2.0 * 26.0 * std::exp(-r / 1.2) + 2.0);
    }
    radial::MeshView view() const { return {mesh.nrad, mesh.h, mesh.r, mesh.dr}; }
};

TEST(Ensearch, ReachesTargetPhases) {
    const Sphere sp;
    struct Case {
        int l;
        double start, shift;  // target = phase at start + shift
    };
    for (const Case c : {Case{0, -0.5, 0.3}, Case{1, 0.2, -0.4}, Case{2, -0.1, 0.05}, Case{3, 0.5, 0.2}}) {
        const double target = radial::RAD_PHASE(c.start, c.l, sp.rv, sp.view(), 1).phase + c.shift;
        const PhaseSearchResult r = ENSEARCH(c.start, target, c.l, sp.rv, sp.view(), 1);
        EXPECT_TRUE(r.converged) << c.l;
        // The phase rises with the energy: the root lies on the side of the shift.
        EXPECT_EQ(r.e > c.start, c.shift > 0.0) << c.l;
        EXPECT_NEAR(radial::RAD_PHASE(r.e, c.l, sp.rv, sp.view(), 1).phase, target, 1e-9) << c.l;
    }
    const double at = radial::RAD_PHASE(-0.3, 1, sp.rv, sp.view(), 1).phase;
    const PhaseSearchResult same = ENSEARCH(-0.3, at, 1, sp.rv, sp.view(), 1);
    EXPECT_EQ(same.e, -0.3);
    EXPECT_EQ(same.trials, 1);
}

TEST(Ensearch, OverflowIsReportedAndFlagged) {
    const Sphere sp;
    engine::testing::CapturedOutput out;
    const PhaseSearchResult r = ENSEARCH(-0.3, std::numeric_limits<double>::quiet_NaN(), 0, sp.rv, sp.view(), 1);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.trials, 100);
    EXPECT_EQ(out.lines_containing(" THE EXCEEDING OF ITMAX IN ENSEARCH"), 1);
    EXPECT_EQ(out.lines_containing(" DELTA_ENY="), 1);
}

}  // namespace
}  // namespace numlib
