// The potential step on one atom of an fcc cell in the atomic-sphere
// picture: the potential zero puts the mean boundary potential at 0 for any
// density, the same density gives the same potential, and a density that is
// not finite stops the run naming the step.

#include "bandmode/potential_step.h"

#include "../../../groundstate/density/tests/sphere_fixture.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bandmode {
namespace {

using density::testing::Cell;
using density::testing::make_cell;
using engine::testing::run_until_stop;
constexpr double PI = 3.141592653589793;

// The inputs of full_pot_step for one atom. The pointers in `in` refer to the object's own
// members, so a copied FccAtom would still point into the old one; the tests build each one in
// place. Member order matters too: wsr is computed from vcell, and the constructor hands it to
// make_cell.
struct FccAtom {
    static constexpr double par = 6.8;
    double vcell = par * par * par / 4;
    // Radius of the sphere with the volume of the cell: par 6.8 gives vcell 314.432 / 4 = 78.608
    // and wsr about 2.657.
    double wsr = std::cbrt(3 * vcell / (4 * PI));
    Cell cell;
    density::Moments moments;
    potential::SortFields fields;
    scfsetup::PlaneWaves no_plane_waves;
    scfsetup::SphereSet spheres;
    FullPotInputs in;

    // A one-electron density exp(-2 a r) spread over the spins.
    FccAtom(int nspin, double a) : cell(make_cell({wsr}, 0, nspin, 1, 400, 0.025)) {
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= 400; ++i) {
                const double r = cell.meshes.r(i, 0);
                // The factor sqrt(4 pi) makes this the coefficient of the constant l = 0 harmonic
                // 1/sqrt(4 pi). The density a^3 exp(-2 a r)/pi integrates to 1 over all space;
                // within wsr it holds about 0.90 for a = 1.0 and 0.62 for a = 0.6.
                cell.rho.RHO_MT(i, 0, 0, s, 0) = std::sqrt(4 * PI) * a * a * a * std::exp(-2 * a * r) / PI / nspin;
            }
        moments.allocate(cell.comps.NLMC, 1, nspin, 1);
        fields.axmag = fields.axext = {{0, 0, 1}};
        fields.split = {0.0};
        fields.ispl = {0};
        fields.bext = {0.0};
        spheres = {par, vcell, {{0, 0, 0}}, {wsr}};
        auto& h = in.hartree;
        h.layout = &cell.layout;
        h.comps = &cell.comps;
        h.meshes = &cell.meshes;
        h.SMT = {wsr};
        h.FILL = h.ZVTOT = 1.0;
        h.VCELL = vcell;
        h.PAR = par;
        auto& x = in.sphere_xc;
        x.layout = &cell.layout;
        x.comps = &cell.comps;
        x.meshes = &cell.meshes;
        x.ZNUC = {1.0};
        x.SMT = {wsr};
        in.plane_wave_xc.layout = &cell.layout;
        in.plane_wave_xc.plane_waves = &no_plane_waves;
        auto& c = in.completion;
        c.layout = &cell.layout;
        c.meshes = &cell.meshes;
        c.ZNUC = {1.0};
        c.SMT = {wsr};
        c.VCELL = vcell;
        c.fields = &fields;
        c.plane_waves = &no_plane_waves;
        c.spheres = &spheres;
        auto& r = in.report;
        r.layout = &cell.layout;
        r.NAME = {"H         "};
        r.SMT = r.SASA = {wsr};
        r.PAR = par;
        r.VCELL = vcell;
        r.FILL = r.ZVTOT = 1.0;
        r.TAU = {{0, 0, 0}};
    }
    engine::testing::Stopped run() {
        return run_until_stop([&] { full_pot_step(in, cell.rho, moments, cell.pot); });
    }
    double mean_boundary_potential() const {
        const int n = cell.layout.NSPIN;
        // Point 400 is the last one of the mesh. Dividing by sqrt(4 pi) turns the l = 0
        // coefficient into a potential, and dividing by n averages over the spins, so opposite
        // shifts of the two spins cancel here.
        double mean = 0.0;
        for (int s = 0; s < n; ++s) mean += cell.pot.V_MT(400, 0, 0, s, 0).real() / std::sqrt(4 * PI) / n;
        return mean;
    }
};

TEST(FullPotStep, MeanBoundaryPotentialIsZeroAndRepeatable) {
    for (int nspin : {1, 2})
        for (double a : {1.0, 0.6}) {
            FccAtom atom(nspin, a);
            const auto o = atom.run();
            ASSERT_FALSE(o.stopped) << o.message;
            EXPECT_NEAR(atom.mean_boundary_potential(), 0.0, 1e-12) << nspin << " " << a;

            FccAtom again(nspin, a);
            again.run();
            // Exact equality over the whole array: the second atom is built anew from the same
            // inputs, so even a rounding difference between the runs fails.
            EXPECT_EQ(again.cell.pot.V_MT.data(), atom.cell.pot.V_MT.data());
        }
}

TEST(FullPotStep, NonFiniteDensityStopsTheRunNamingTheStep) {
    FccAtom atom(1, 1.0);
    // A single bad point halfway along the mesh has to be enough to stop the step.
    atom.cell.rho.RHO_MT(200, 0, 0, 0, 0) = std::numeric_limits<double>::quiet_NaN();
    const auto o = atom.run();
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.kind, engine::StopKind::fatal);
    EXPECT_NE(o.message.find("FullPOT"), std::string::npos) << o.message;
}

}  // namespace
}  // namespace bandmode
