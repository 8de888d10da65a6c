// Completion of the potential: nuclear and Zeeman terms, the potential
// zero, the spherical potentials, and the step-function product on a real
// plane-wave set.

#include "potential/completion.h"

#include "../../density/tests/sphere_fixture.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace potential {
namespace {

using density::testing::Cell;
using density::testing::make_cell;
constexpr double PI = 3.141592653589793;
// Equals sqrt(4π), about 3.545: a constant v inside a sphere is stored as v·sqrt(4π) in the
// spherical component, so tests divide by this to get back to plain energies.
const double F = 2 * std::sqrt(PI);

// The pointers in `in` aim at the other members of the same object. A copied Case therefore still
// points into its source until layout, meshes, fields, plane_waves and spheres are set again.
struct Case {
    Cell cell;
    SortFields fields;
    scfsetup::PlaneWaves pw;
    scfsetup::SphereSet spheres;
    CompletionInputs in;
};

// Two atoms of two sorts in a simple cubic cell of side 6 bohr (body centre).
Case make_case(int nspin, int norbs, bool plane_waves) {
    Case c;
    const double par = 6.0;
    // The plane waves come before the cell because make_cell sizes its coefficient arrays from
    // NPLW.
    if (plane_waves) {
        scfsetup::PlaneWaveInput pin;
        pin.nfftg = {6, 6, 6};
        pin.gbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        pin.par = par;
        pin.strain = pin.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        // Lives to the end of this block, so it spans both set-up calls.
        engine::testing::CapturedOutput quiet;
        c.pw = scfsetup::MAKEPLW(pin);
        scfsetup::PLW2MSH(c.pw);
    }
    // NPLW is the index of the last wave, not a count: loops run from 0 to NPLW inclusive, and -1
    // stands for no waves at all.
    c.cell = make_cell({2.0, 1.5}, 1, nspin, norbs, 200, 0.04, 1, plane_waves ? c.pw.NPLW : -1);
    // The atoms sit 6·√3/2 ≈ 5.20 bohr apart and the radii add up to 3.5, so the spheres do not
    // overlap and the interstitial volume is the cell minus both full spheres.
    c.spheres = {par, par * par * par, {{0, 0, 0}, {0.5, 0.5, 0.5}}, {2.0, 1.5}};
    c.fields.axmag = {{0, 0, 1}, {0, 0, 1}};
    c.fields.axext = {{0, 0, 1}, {0, 0, 1}};
    // Zero splitting and zero external field leave the nuclear term alone; a test that wants a
    // Zeeman term overwrites these after the call.
    c.fields.split = {0, 0};
    c.fields.ispl = {0, 0};
    c.fields.bext = {0, 0};
    c.in.layout = &c.cell.layout;
    c.in.meshes = &c.cell.meshes;
    c.in.ZNUC = {26, 8};
    c.in.SMT = {2.0, 1.5};
    c.in.VCELL = par * par * par;
    c.in.fields = &c.fields;
    c.in.plane_waves = &c.pw;
    c.in.spheres = &c.spheres;
    return c;
}

// With no electrons the potential is -2Z/r in Rydberg units. Its boundary values are -52/2 = -26
// and -16/1.5 ≈ -10.667, so their mean, the expected VAVSPH, is about -18.333. Both non-frozen
// LRWF settings must agree on it.
TEST(Completion, NucleiOnlyGiveZeroMeanBoundaryAndTwoZAtTheOrigin) {
    for (int lrwf : {1, 2}) {
        Case c = make_case(2, 1, false);
        c.in.LRWF = lrwf;
        const PotentialZero z = FULLPOT_AUX3(c.in, c.cell.pot, c.cell.rho);
        EXPECT_NEAR(z.VAVSPH, -(2 * 26 / 2.0 + 2 * 8 / 1.5) / 2, 1e-12);
        EXPECT_EQ(z.VAVINT, 0.0);  // no plane waves
        // Point 200 is the sphere boundary. The sum runs over two atoms and two spins, hence the
        // division by 4; subtracting VAVSPH from the potential must bring this mean to zero.
        double mean = 0;
        for (int a = 0; a < 2; ++a)
            for (int s = 0; s < 2; ++s) mean += c.cell.pot.V_MT(200, 0, a, s, 0).real() / std::sqrt(4 * PI) / 4;
        EXPECT_NEAR(mean, 0.0, 1e-12);
        for (int t = 0; t < 2; ++t)
            for (int s = 0; s < 2; ++s) {
                // The stored quantity is -r·V, which stays finite at the nucleus: 2Z, or 52 and 16
                // here. The zero shift carries a factor r and vanishes at the origin, so exact
                // equality holds.
                EXPECT_EQ(c.cell.pot.VSPH_POT(0, t, s), 2.0 * c.in.ZNUC[static_cast<std::size_t>(t)]);
                EXPECT_EQ(c.cell.meshes.vsph(0, t, s), 2.0 * c.in.ZNUC[static_cast<std::size_t>(t)]);
                const double r = c.cell.meshes.r(100, t);
                // From V = -2Z/r - VAVSPH follows -r·V = 2Z + r·VAVSPH. VAVSPH is negative, so the
                // value falls below 2Z away from the nucleus.
                EXPECT_NEAR(c.cell.pot.VSPH_POT(100, t, s), 2 * c.in.ZNUC[static_cast<std::size_t>(t)] + r * z.VAVSPH, 1e-10);
                // Unless LRWF is 0, the new spherical potential is also written to the frozen
                // store, ready for a later frozen run.
                EXPECT_EQ(c.cell.rho.VSPH_FRZ(100, t, s), c.cell.meshes.vsph(100, t, s));
            }
    }
}

// Each case is compared with a twin that has no splitting, so the nuclear term and the zero shift
// drop out of the difference. The shift is the same in both because the up and down terms cancel
// in the mean.
TEST(Completion, ZeemanTermsInTheSpheresAndTheSplitReset) {
    struct Z {
        int nspin, norbs;
        Axis axis;
        int ispl;
        cplx up, dn, t1, t2;  // expected change of component 1 divided by f·b (after the zero shift)
    };
    const double r2 = 1 / std::sqrt(2.0);
    // With ispl 2 the two spin channels move by +1 and -1. With ispl 1 and two orbital blocks the
    // transverse field appears in block 1 as (x + iy)/√2 for the first channel and (-x + iy)/√2
    // for the second. With one spin and ispl 0 nothing changes.
    for (const Z& k : {Z{1, 1, {0, 0, 1}, 0, 0, 0, 0, 0}, Z{2, 1, {0, 0, 1}, 2, 1, -1, 0, 0},
                       Z{2, 2, {1, 0, 0}, 1, 0, 0, r2, -r2}, Z{2, 2, {0, 1, 0}, 1, 0, 0, cplx(0, r2), cplx(0, r2)}}) {
        Case c = make_case(k.nspin, k.norbs, false);
        Case ref = make_case(k.nspin, k.norbs, false);
        c.fields.axmag = {k.axis, k.axis};
        c.fields.split = {0.01, 0.01};
        c.fields.ispl = {k.ispl, k.ispl};
        FULLPOT_AUX3(c.in, c.cell.pot, c.cell.rho);
        FULLPOT_AUX3(ref.in, ref.cell.pot, ref.cell.rho);
        // Last spin channel; for nspin 1 it is channel 0 again, so the second check then expects
        // k.up.
        const int ns = k.nspin - 1;
        auto delta = [&](int s, int b) { return (c.cell.pot.V_MT(50, 0, 1, s, b) - ref.cell.pot.V_MT(50, 0, 1, s, b)) / (F * 0.01); };
        EXPECT_NEAR(std::abs(delta(0, 0) - k.up), 0.0, 1e-10);
        EXPECT_NEAR(std::abs(delta(ns, 0) - (k.nspin == 1 ? k.up : k.dn)), 0.0, 1e-10);
        if (k.norbs == 2) {
            EXPECT_NEAR(std::abs(delta(0, 1) - k.t1), 0.0, 1e-10);
            EXPECT_NEAR(std::abs(delta(1, 1) - k.t2), 0.0, 1e-10);
        }
        // A splitting with ispl 1 survives the call, while 0 and 2 are cleared to zero, so a
        // second call with the same fields would not apply it again.
        EXPECT_EQ(c.fields.split[0], k.ispl == 1 ? 0.01 : 0.0);
    }
}

TEST(Completion, FrozenPotentialKeepsTheStoredSphericalPotential) {
    Case c = make_case(2, 1, false);
    c.in.LRWF = 0;
    // 1.25 is a marker unlike the nuclear result, which starts at 16 for this sort. Finding it in
    // the mesh shows the stored potential was copied there, and finding it unchanged in the store
    // shows it was not overwritten.
    for (double& v : c.cell.rho.VSPH_FRZ.data()) v = 1.25;
    FULLPOT_AUX3(c.in, c.cell.pot, c.cell.rho);
    EXPECT_EQ(c.cell.meshes.vsph(20, 1, 1), 1.25);
    EXPECT_EQ(c.cell.rho.VSPH_FRZ(20, 1, 1), 1.25);
    // LRWF 1: the spin average, equal in both channels.
    Case d = make_case(2, 1, false);
    // The ramp goes into spin 0 of the first atom alone, so the channels differ on input and can
    // agree afterwards only through the averaging.
    for (int i = 0; i <= 200; ++i) d.cell.pot.V_MT(i, 0, 0, 0, 0) = 0.3 * i;
    FULLPOT_AUX3(d.in, d.cell.pot, d.cell.rho);
    EXPECT_EQ(d.cell.meshes.vsph(20, 0, 0), d.cell.meshes.vsph(20, 0, 1));
}

TEST(Completion, ConstantInterstitialPotential) {
    Case c = make_case(1, 1, true);
    // Stops the test here if the set is too small, because the checks below index waves 1 and 5
    // directly.
    ASSERT_GT(c.pw.NPLW, 10);
    const double v = 0.4;
    c.cell.pot.V_PW(0, 0, 0) = v;
    // Cell volume less both spheres, with 8 = 2.0³ and 3.375 = 1.5³: 216 - 47.648 ≈ 168.352.
    const double vint = c.in.VCELL - 4 * PI / 3 * (8.0 + 3.375);
    const PotentialZero z = FULLPOT_AUX3(c.in, c.cell.pot, c.cell.rho);
    EXPECT_NEAR(z.VAVINT, v, 1e-12);
    // The step-function product of a constant: v Θ(−G), v × interstitial volume at G = 0.
    for (int g = 0; g <= c.pw.NPLW; ++g) c.cell.pot.V_PW(g, 0, 0) = g == 0 ? v : 0.0;
    // V_PW was set again after FULLPOT_AUX3, so this product starts from exactly v whatever that
    // call left there. At G = 0 the result is 0.4 · 168.352 ≈ 67.341.
    FULLPOT_AUX2(c.in, c.cell.pot);
    EXPECT_NEAR(std::abs(c.cell.pot.VTH_PW(0, 0, 0) - v * vint), 0.0, 1e-10);
    for (int g : {1, 5, c.pw.NPLW}) {
        // With V nonzero at G' = 0 alone, the convolution keeps a single term, the step-function
        // coefficient at -G; hence the sign flip on a copy of the wave.
        lattice::Vec3 minus = c.pw.GPLW[static_cast<std::size_t>(g)];
        for (double& x : minus) x = -x;
        EXPECT_NEAR(std::abs(c.cell.pot.VTH_PW(g, 0, 0) - v * scfsetup::LIB_PHASES(c.spheres, minus)), 0.0, 1e-10) << g;
    }
}

// The interstitial mean taken with the phases the run keeps: the same bits
// as with phases made at the call, also after the spheres change (kept
// phases of the old spheres would move the mean).
TEST(Completion, KeptWavePhasesGiveTheFreshInterstitialMean) {
    // Declared outside the loop on purpose: the second radius meets the phases stored for the
    // first and must not reuse them.
    density::StepPhases phases;
    for (double r2 : {1.5, 1.2}) {
        Case c = make_case(2, 1, true);
        // The radius is held both in the sphere set and in the inputs, so the two are changed
        // together.
        c.spheres.smt[1] = r2;
        c.in.SMT[1] = r2;
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g <= c.pw.NPLW; ++g)
                c.cell.pot.V_PW(g, s, 0) = cplx(0.3 / (1 + g) + 0.1 * s, 0.05 * std::sin(g + s));
        // Copied after V_PW is filled, so both runs start from equal potentials and neither sees
        // what the other writes.
        Case k = c;
        k.in.layout = &k.cell.layout;
        k.in.meshes = &k.cell.meshes;
        k.in.fields = &k.fields;
        k.in.plane_waves = &k.pw;
        k.in.spheres = &k.spheres;
        k.in.step_phases = &phases;
        const PotentialZero fresh = FULLPOT_AUX3(c.in, c.cell.pot, c.cell.rho);
        const PotentialZero kept = FULLPOT_AUX3(k.in, k.cell.pot, k.cell.rho);
        // Exact equality, not a tolerance: kept phases must reproduce the sum bit for bit.
        EXPECT_EQ(fresh.VAVINT, kept.VAVINT) << r2;
        // Guards against both means being zero, which would let the comparison above pass without
        // testing anything.
        EXPECT_NE(fresh.VAVINT, 0.0);
    }
}

}  // namespace
}  // namespace potential
