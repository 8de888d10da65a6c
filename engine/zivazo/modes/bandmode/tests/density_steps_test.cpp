// The density steps on one atom: the valence charge the band sums give
// (an s head function with a fixed occupation) against the valence count,
// the core charge added by RenCOR, and non-finite densities stopping the
// run in the step that made them.

#include "bandmode/density_steps.h"

#include "../../../groundstate/density/tests/sphere_fixture.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
constexpr double PI = 3.141592653589793;

// One atom with an s head only, in a screened Coulomb well, in the
// atomic-sphere picture.  The band sums put `occupation` electrons in s.
struct OneAtom {
    density::testing::Cell cell = density::testing::make_cell({2.5}, 0, 1, 1, 300, 0.03);
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
    density::BandRecord record;
    std::vector<zivazo::SortSettings> sorts;
    density::SphericalField frozen;
    FullRhoInputs in;

    explicit OneAtom(double occupation, double zval) {
        for (int i = 0; i <= 300; ++i) cell.meshes.vsph(i, 0, 0) = 8.0 * std::exp(-cell.meshes.r(i, 0));
        record.lb = record.lt = 1;
        record.hh = {occupation};
        record.th = record.ht = record.tt = {0.0};
        auto& v = in.valence;
        v.layout = &cell.layout;
        v.comps = &cell.comps;
        v.meshes = &cell.meshes;
        v.SMT = {2.5};
        v.LMAXT = v.LMAXB = {0};
        v.LRTV = {0};
        v.NKAP = {1};
        v.gaunt = &gaunt;
        auto& o = v.orbitals;
        o.enu = [](int, int, int, int, int) { return -0.5; };
        o.dnu = [](int, int, int, int, int) { return -1.0; };
        o.hc_phi = [](int, int, int, int, int) { return density::cplx(1.0, 0.0); };
        o.hc_dot = o.tc_phi = o.tc_dot = [](int, int, int, int, int) { return density::cplx(0.0, 0.0); };
        o.hd_a = o.hd_b = o.td_a = o.td_b = o.hc_dot;
        o.tfac = [](int, int) { return 0.0; };
        o.basat = [](int, int, int, int) { return true; };
        v.records = [this](long long) { return record; };
        auto& r = in.renorm;
        r.layout = &cell.layout;
        r.comps = &cell.comps;
        r.meshes = &cell.meshes;
        r.ZNUC = {zval + 2.0};
        r.ZCOR = {2.0};
        r.SMT = r.SASA = {2.5};
        r.FILL = r.ZVTOT = zval;
        r.METHOD = 1;
        r.GPLW = {{0, 0, 0}};
    }
    double sphere_charge() const {
        // Simpson on the exponential mesh.
        const int n = 300;
        double q = 0.0;
        for (int i = 0; i <= n; ++i) {
            const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            q += w * cell.rho.RHO_MT(i, 0, 0, 0, 0).real() / std::sqrt(4 * PI) * cell.meshes.wrad(i, 0);
        }
        return q * 0.03 / 3.0;
    }
};

TEST(FullRhoStep, BandSumsHoldTheValenceCharge) {
    // An s orbital holding the whole valence count needs no renormalisation;
    // 95 % of it is scaled up; half of it stops the run, since scaling by
    // two would hide the electrons the band sums lost.
    for (double zval : {1.0, 2.0}) {
        OneAtom atom(zval, zval);
        FullRhoResult r;
        const auto o = run_until_stop([&] { r = full_rho_step(atom.in, atom.cell.pot, atom.cell.rho); });
        ASSERT_FALSE(o.stopped) << o.message;
        EXPECT_NEAR(r.renormalisation, 1.0, 1e-6) << zval;
        EXPECT_NEAR(atom.sphere_charge(), zval, 1e-6) << zval;

        OneAtom most(0.95 * zval, zval);
        run_until_stop([&] { r = full_rho_step(most.in, most.cell.pot, most.cell.rho); });
        EXPECT_NEAR(r.renormalisation, 1.0 / 0.95, 1e-6) << zval;

        OneAtom half(zval / 2, zval);
        const auto stop = run_until_stop([&] { full_rho_step(half.in, half.cell.pot, half.cell.rho); });
        EXPECT_TRUE(stop.stopped) << zval;
        EXPECT_NE(stop.printed.find("Terminated in <RENROV>:"), std::string::npos) << stop.printed;
        EXPECT_EQ(stop.printed.find("kfrm = keep"), std::string::npos) << stop.printed;

        // With the Fermi level held at chem the stop names the pair and the
        // count they gave.
        OneAtom kept(zval / 2, zval);
        kept.in.renorm.fermi_kept = true;
        kept.in.renorm.chem = 0.35;
        const auto at_chem = run_until_stop([&] { full_rho_step(kept.in, kept.cell.pot, kept.cell.rho); });
        EXPECT_TRUE(at_chem.stopped) << zval;
        EXPECT_NE(at_chem.printed.find("INIFILE kfrm = keep holds the Fermi level at chem = 0.3500000 Ry, where the bands hold " +
                                           std::string(zval == 1.0 ? "0.5000000" : "1.000000") + " electrons:\n"),
                  std::string::npos)
            << at_chem.printed;
        EXPECT_NE(at_chem.printed.find("give chem near the Fermi level of this density, or kfrm = find."), std::string::npos);
    }
}

TEST(DensitySteps, NonFiniteDensityStopsTheRunNamingTheStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        OneAtom atom(nan, 1.0);
        const auto o = run_until_stop([&] { full_rho_step(atom.in, atom.cell.pot, atom.cell.rho); });
        ASSERT_TRUE(o.stopped);
        EXPECT_NE(o.message.find("FullRHO"), std::string::npos) << o.message;
    }
    {
        // A valence density already broken reaches RenCOR: the step that
        // hands it on names itself.
        OneAtom atom(1.0, 1.0);
        zivazo::SortSettings s;
        s.znuc = 2.0;
        s.zcor = 0.0;
        s.name = "H         ";
        s.icor = 1;
        atom.sorts = {s};
        atom.frozen.allocate(300, 1, 1);
        atom.cell.rho.RHO_MT(10, 0, 0, 0, 0) = nan;
        density::CoreInputs core;
        core.layout = &atom.cell.layout;
        core.meshes = &atom.cell.meshes;
        core.sorts = &atom.sorts;
        core.RHO_CORFRZ = &atom.frozen;
        const auto o = run_until_stop([&] { ren_cor_step(core, atom.cell.pot, atom.cell.rho); });
        ASSERT_TRUE(o.stopped);
        EXPECT_NE(o.message.find("RenCOR"), std::string::npos) << o.message;
    }
}

}  // namespace
}  // namespace bandmode
