// The linear density update of the response loop: the sphere deviations of
// simple radial changes against their closed-form integrals, with the
// components routed by spins and channels; the sphere mix of a fresh start;
// the interstitial measure of constant-modulus waves and its stop on a mesh
// without interstitial points; the interstitial mix; the convergence test.

#include "lrt_loop/density_update.h"

#include "response_cell.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lrt_chi {
namespace {

using lrt_scf::cplx;
using lrt_scf::testing::Cell;
using lrt_scf::testing::make_cell;
constexpr double SQ2 = 1.4142135623730951;

// A change of dc (spin 0) and dz (last spin) in channel 0 and of a, b in
// channel 1, each times r^l in component (l, m) = (0, 0) and (1, 0) of atom 0.
struct Change {
    int nspin, norbs;
    cplx up, dn, a, b;
};

TEST(SphereDeviations, ClosedFormsForEachSpinAndChannelLayout) {
    for (const Change& ch : {Change{1, 1, {0.7, -0.2}, {}, {}, {}}, Change{2, 1, {0.7, -0.2}, {0.1, 0.4}, {}, {}},
                            Change{2, 2, {0.7, -0.2}, {0.1, 0.4}, {-0.3, 0.5}, {0.2, 0.1}}}) {
        Cell c = make_cell(0.5, 2, ch.nspin, 2.0, 600, 0.015);
        c.geo.norbs = ch.norbs;
        lrt_scf::FirstOrderFields in, out;
        in.allocate(c.geo);
        out.allocate(c.geo);
        const int Ls = ch.nspin - 1;
        for (int i = 0; i <= 600; ++i) {
            const double r = c.geo.mesh->r(i, 0);
            for (int lm : {1, 3}) {
                const double p = lm == 1 ? 1.0 : r;
                out.rho_mt(i, lm - 1, 0, 0, 0) = ch.up * p;
                if (ch.nspin == 2) out.rho_mt(i, lm - 1, 0, Ls, 0) = ch.dn * p;
                if (ch.norbs == 2) {
                    out.rho_mt(i, lm - 1, 0, 0, 1) = ch.a * p;
                    out.rho_mt(i, lm - 1, 0, Ls, 1) = ch.b * p;
                }
                // The same values in both densities of atom 1: no change there.
                in.rho_mt(i, lm - 1, 1, 0, 0) = out.rho_mt(i, lm - 1, 1, 0, 0) = cplx(5.0, 5.0);
            }
        }
        // Simpson on the logarithmic mesh (h = 0.015) integrates r⁴ to ~1e-6.
        const SphereDeviations d = sphere_deviations(c.geo, in, out);
        // The components of the change: channel 0 gives charge and z, the
        // last channel x and y (with one channel, the spins of channel 0).
        const cplx f = ch.up, l = ch.nspin == 2 ? ch.dn : ch.up;
        const cplx A = ch.norbs == 2 ? ch.a : f, B = ch.norbs == 2 ? (ch.nspin == 2 ? ch.b : ch.a) : l;
        const cplx comp[4] = {double(ch.nspin) * (f + l) / 2.0, (A - B) / SQ2, cplx(0, -1) * (A + B) / SQ2, f - l};
        const double R = c.geo.smt[0], s4 = lrt_scf::SQRT4PI;
        for (int j = 0; j < 4; ++j) {
            const cplx absc(std::fabs(comp[j].real()), std::fabs(comp[j].imag()));
            // l = 0: √4π ∫ r² dr = √4π R³/3;  l = 1, times r: √4π ∫ r⁴ dr / R = √4π R⁴/5.
            const cplx mono = absc * s4 * R * R * R / 3.0, dip = absc * s4 * std::pow(R, 4) / 5.0;
            const double dens = std::norm(comp[j]) * s4 * (R * R * R / 3.0 + std::pow(R, 5) / 5.0);
            EXPECT_LT(std::abs(d.monopole[static_cast<std::size_t>(j)] - mono), 2e-6 * (1 + std::abs(mono)))
                << ch.nspin << ch.norbs << " component " << j;
            EXPECT_LT(std::abs(d.dipole[static_cast<std::size_t>(j)] - dip), 2e-6 * (1 + std::abs(dip)))
                << ch.nspin << ch.norbs << " component " << j;
            EXPECT_LT(std::abs(d.density[static_cast<std::size_t>(j)] - dens), 2e-6 * (1 + dens))
                << ch.nspin << ch.norbs << " component " << j;
        }
        if (ch.nspin == 1) {
            EXPECT_EQ(d.monopole[3], cplx{});
        }
    }
}

// A fresh start (input zero): the mixed components are alpha times the
// charge part and beta times the spin part of the output; components up to
// the Broyden l limit and, with a Broyden stage, the local matrices keep
// the output.
TEST(SphereMix, FreshStartScalesChargeAndSpinParts) {
    const double alpha = 0.3, beta = 0.6;
    for (int lbroy : {-1, 0}) {
        Cell c = make_cell(0.5, 1, 2, 2.0, 40, 0.1);
        c.geo.norbs = 2;
        lrt_scf::FirstOrderFields in, out;
        in.allocate(c.geo);
        out.allocate(c.geo);
        zivazo::hub::LocalSet din(3, 2, 2, 2), dout(3, 2, 2, 2);
        for (int lm = 1; lm <= 4; ++lm)
            for (int i = 0; i <= 40; ++i) {
                out.rho_mt(i, lm - 1, 1, 0, 0) = cplx(1.0 + lm, 0.5);
                out.rho_mt(i, lm - 1, 1, 1, 0) = cplx(0.2, -lm);
                out.rho_mt(i, lm - 1, 1, 0, 1) = cplx(0.3, 0.1 * i);
            }
        dout(1, 2, 1, 1) = cplx(2.0, 0.0);
        dout(1, 2, 2, 1) = cplx(1.0, 0.0);
        const lrt_scf::FirstOrderFields before = out;
        mix_sphere(c.geo, alpha, beta, lbroy, in, out, din, dout);
        for (int lm = 1; lm <= 4; ++lm) {
            const cplx o1 = before.rho_mt(7, lm - 1, 1, 0, 0), o2 = before.rho_mt(7, lm - 1, 1, 1, 0);
            const bool mixed = lm > (lbroy + 1) * (lbroy + 1);
            const cplx want1 = mixed ? (alpha * (o1 + o2) + beta * (o1 - o2)) / 2.0 : o1;
            const cplx want2 = mixed ? (alpha * (o1 + o2) - beta * (o1 - o2)) / 2.0 : o2;
            EXPECT_LT(std::abs(out.rho_mt(7, lm - 1, 1, 0, 0) - want1), 1e-14) << lbroy << " " << lm;
            EXPECT_LT(std::abs(out.rho_mt(7, lm - 1, 1, 1, 0) - want2), 1e-14) << lbroy << " " << lm;
            const cplx x = before.rho_mt(7, lm - 1, 1, 0, 1);
            EXPECT_LT(std::abs(out.rho_mt(7, lm - 1, 1, 0, 1) - (mixed ? beta * x : x)), 1e-14);
        }
        EXPECT_LT(std::abs(dout(1, 2, 1, 1) - (lbroy < 0 ? cplx((alpha * 3 + beta * 1) / 2) : cplx(2.0))), 1e-14);
        EXPECT_LT(std::abs(dout(1, 2, 2, 1) - (lbroy < 0 ? cplx((alpha * 3 - beta * 1) / 2) : cplx(1.0))), 1e-14);
    }
}

// Single plane waves have the same modulus at every mesh point, so the
// measure is the modulus times the interstitial volume whichever points
// are interstitial.
TEST(InterstitialDeviation, ConstantModulusWavesGiveTheModulusTimesTheVolume) {
    Cell c = make_cell(1.5, 1, 2, 2.0, 40, 0.1);
    c.geo.norbs = 2;
    c.f.allocate(c.geo);
    const scfsetup::PlaneWaves pw = lrt_scf::testing::integer_waves(c.geo);
    const density::MeshGeometry mesh = lrt_scf::testing::cubic_mesh(c.geo, 8);
    std::vector<int> cls(static_cast<std::size_t>(mesh.points()), 0);
    for (std::size_t p = 0; p < cls.size(); p += 3) cls[p] = 1 + int(p % 2);  // some points in spheres
    density::PlaneWaveField fresh, old;
    fresh.allocate(c.geo.nplw(), 2, 2);
    old.allocate(c.geo.nplw(), 2, 2);
    const int g1 = lrt_scf::testing::wave_index(c.geo, {1.0, 0.0, 0.0});
    const cplx up(0.6, 0.8), a(0.3, 0.4), b(0.0, -2.0);
    fresh(g1, 0, 0) = up;   // the charge and z changes are both |up|/... per point
    fresh(0, 0, 1) = a;     // second channel, spin 1: |a| = 0.5
    fresh(g1, 1, 1) = b;    // second channel, spin 2: |b| = 2
    const double V = c.geo.vcell - 4.1887902047863905 * (std::pow(2.4, 3) + std::pow(2.0, 3));
    const Deviation w = interstitial_deviation(c.geo, mesh, pw, cls, {0.0, 0.0, 0.0}, fresh, old);
    EXPECT_NEAR(w[0].real(), std::abs(up) * V, 1e-10 * V);  // (2/2)·|up|
    EXPECT_NEAR(w[1].real(), std::fabs(0.5 - 2.0) * V / SQ2, 1e-10 * V);
    EXPECT_NEAR(w[2].real(), (0.5 + 2.0) * V / SQ2, 1e-10 * V);
    EXPECT_NEAR(w[3].real(), std::abs(up) * V, 1e-10 * V);
    for (const cplx& x : w) EXPECT_EQ(x.imag(), 0.0);
    // The old density is subtracted: equal densities measure nothing.
    const Deviation zero = interstitial_deviation(c.geo, mesh, pw, cls, {0.1, 0.0, 0.0}, fresh, fresh);
    for (const cplx& x : zero) EXPECT_EQ(x, cplx{});

    std::fill(cls.begin(), cls.end(), 1);
    const auto stop = engine::testing::run_until_stop(
        [&] { interstitial_deviation(c.geo, mesh, pw, cls, {0.0, 0.0, 0.0}, fresh, old); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("no interstitial point"), std::string::npos) << stop.printed << stop.message;
}

TEST(InterstitialMix, ChargeAndSpinWeights) {
    const double a = 0.25, s = 0.7;
    for (int nspin : {1, 2}) {
        Cell c = make_cell(0.5, 1, nspin, 2.0, 40, 0.1);
        density::PlaneWaveField fresh, old;
        fresh.allocate(c.geo.nplw(), nspin, 1);
        old.allocate(c.geo.nplw(), nspin, 1);
        fresh(0, 0, 0) = 2.0;
        old(0, 0, 0) = 1.0;
        if (nspin == 2) {
            fresh(0, 1, 0) = 0.5;
            old(0, 1, 0) = cplx(0.0, 1.0);
        }
        mix_interstitial(c.geo, a, s, old, fresh);
        if (nspin == 1) {
            EXPECT_LT(std::abs(fresh(0, 0, 0) - (a * 2.0 + (1 - a) * 1.0)), 1e-15);  // the spin weight plays no part
        } else {
            const cplx rho = a * 2.5 + (1 - a) * cplx(1.0, 1.0), m = s * 1.5 + (1 - s) * cplx(1.0, -1.0);
            EXPECT_LT(std::abs(fresh(0, 0, 0) - (rho + m) / 2.0), 1e-15);
            EXPECT_LT(std::abs(fresh(0, 1, 0) - (rho - m) / 2.0), 1e-15);
        }
    }
}

TEST(PairConvergence, ChargeAndMagneticPartsWithinTheAccuracy) {
    struct Case {
        int nspin, norbs, mode;
        Deviation d;
        bool want;
    };
    const double eps = 1e-4;
    const Case cases[] = {
        {1, 1, 2, {cplx(0.0, 1e-4), 1.0, 1.0, 1.0}, true},   // one spin: only the charge counts
        {1, 1, 2, {cplx(2e-4), 0.0, 0.0, 0.0}, false},
        {2, 1, 2, {cplx(1e-5), 1.0, 1.0, cplx(1e-4)}, true},  // collinear: z alone
        {2, 1, 2, {cplx(1e-5), 0.0, 0.0, cplx(1.1e-4)}, false},
        {2, 2, 2, {cplx(1e-5), 6e-5, 6e-5, 6e-5}, false},     // √(3·36e-10) > 1e-4
        {2, 2, 2, {cplx(1e-5), 5e-5, 5e-5, 5e-5}, true},
        {1, 1, 1, {}, false},  // fresh start and update never converge
        {1, 1, 3, {}, false},
        {1, 1, 5, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pair_converged(eps, c.d, c.nspin, c.norbs, c.mode), c.want)
            << c.nspin << " " << c.norbs << " mode " << c.mode << " " << c.d[0] << c.d[3];
}

}  // namespace
}  // namespace lrt_chi
