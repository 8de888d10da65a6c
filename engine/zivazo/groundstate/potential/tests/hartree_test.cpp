// The Hartree potential against closed forms: the hydrogen 1s density, a
// pure l = 2 shell, the boundary term, a doping background and the
// plane-wave kernel.

#include "potential/hartree.h"

#include "../../density/tests/sphere_fixture.h"
#include "engine/run_stop.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>

namespace potential {
namespace {

using density::testing::Cell;
using density::testing::make_cell;
constexpr double PI = 3.141592653589793;

// The result points into the cell, which must outlive it. PAR, GPLW, FILL, ZVTOT and VCELL keep
// their defaults; tests that need them set them afterwards.
HartreeInputs inputs_of(const Cell& c) {
    HartreeInputs in;
    in.layout = &c.layout;
    in.comps = &c.comps;
    in.meshes = &c.meshes;
    in.SMT = c.smt;
    return in;
}

// Sized from the cell's own layout. With no moments the boundary term drops out, and the sphere
// potential comes from the charge inside the sphere.
density::Moments zero_moments(const Cell& c) {
    density::Moments m;
    m.allocate(c.comps.NLMC, c.layout.NATOM, c.layout.NSPIN, c.layout.NORBS);
    return m;
}

// ρ = e^(−2r)/π split evenly over the spins.
TEST(Hartree, HydrogenOneSForBothSpinCounts) {
    // Dividing the density by nspin keeps the total at one electron, so one and two spins must
    // give the same potential in each channel.
    for (int nspin : {1, 2}) {
        Cell c = make_cell({20.0}, 0, nspin, 1, 800, 0.02);
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= 800; ++i)
                c.rho.RHO_MT(i, 0, 0, s, 0) = std::sqrt(4 * PI) * std::exp(-2 * c.meshes.r(i, 0)) / PI / nspin;
        const HartreeInputs in = inputs_of(c);
        POT_HARTREEMT(in, c.rho, zero_moments(c), c.pot);
        std::vector<double> f(801), fi(801);
        for (int s = 0; s < nspin; ++s) {
            // The limit of the closed form below at r = 0: (1 - e^(-2r))/r tends to 2 and e^(-2r)
            // to 1, which gives 2·(2 - 1) = 2. It is checked apart because the formula divides by
            // r.
            EXPECT_NEAR(c.pot.V_MT(0, 0, 0, s, 0).real() / std::sqrt(4 * PI), 2.0, 1e-8);
            for (int i : {1, 50, 300, 500, 700, 800}) {
                const double r = c.meshes.r(i, 0);
                // Rydberg form, tending to 2/r once the whole electron is enclosed: at the
                // boundary r = 20 it gives 0.1.
                const double exact = 2.0 * (1.0 / r - std::exp(-2 * r) * (1.0 + 1.0 / r));
                EXPECT_NEAR(c.pot.V_MT(i, 0, 0, s, 0).real() / std::sqrt(4 * PI), exact, 1e-8 * (1 + exact)) << r;
            }
        }
        // Integrand of the density times its own potential. The density is summed over spins, but
        // the potential is taken from channel 0 since every channel feels the same one.
        for (int i = 0; i <= 800; ++i) {
            double rho = 0;
            for (int s = 0; s < nspin; ++s) rho += c.rho.RHO_MT(i, 0, 0, s, 0).real();
            f[static_cast<std::size_t>(i)] = rho * c.pot.V_MT(i, 0, 0, 0, 0).real() / (4 * PI) * c.meshes.wrad(i, 0);
        }
        radial::LIB_SIMPSON(0.02, f, fi);
        // The 1s self-repulsion is 5/8 hartree, or 1.25 Ry. The running integral at the last point
        // covers the whole sphere.
        EXPECT_NEAR(fi[800], 1.25, 1e-8);
    }
}

// A shell ρ_2m(r) = r² e^(−r): V(r) = 8π/5 [r^−3 ∫_0^r ρ r'^4 + r² ∫_r^∞ ρ r'^−1],
// closed forms through the incomplete gamma functions.
TEST(Hartree, QuadrupoleComponentMatchesTheGreenFunctionIntegral) {
    // The reference integrates to infinity, so the sphere is made large enough for the rest not to
    // matter: beyond r = 40 the outer integral is 41·e^(-40), about 2e-16.
    Cell c = make_cell({40.0}, 2, 1, 1, 1000, 0.02);
    // Components are numbered from 1 as l(l+1) + m + 1, so l = 2, m = 1 gives 8.
    const int comp = c.comps.component(2 * 3 + 1 + 1, 0);  // l = 2, m = 1
    for (int i = 0; i <= 1000; ++i) {
        const double r = c.meshes.r(i, 0);
        // The imaginary part is half the real part, so by linearity the potential must keep the
        // same ratio; both parts are checked below.
        c.rho.RHO_MT(i, comp, 0, 0, 0) = {r * r * std::exp(-r), 0.5 * r * r * std::exp(-r)};
    }
    POT_HARTREEMT(inputs_of(c), c.rho, zero_moments(c), c.pot);
    // The power 6 comes from r² of the density times r'^4. The closed form is 720·(1 - e^(-r)·Σ
    // r^k/k!) for k up to 6. At r = 0.1 the bracket is only about 2e-11, the difference of two
    // numbers near 1, so most digits would be lost; the series avoids that.
    auto lower = [](double r) {  // ∫_0^r x^6 e^−x, by its series where the closed form cancels
        double sum = 0, term = 1;
        if (r < 2.0) {
            for (int k = 0; k < 60; ++k) {
                if (k > 0) term *= -r / k;
                sum += term * std::pow(r, 7) / (7 + k);
            }
            return sum;
        }
        for (int k = 0; k <= 6; ++k) {
            if (k > 0) term *= r / k;
            sum += term;
        }
        return 720.0 * (1 - std::exp(-r) * sum);
    };
    // The r² of the density times r'^-1 leaves x·e^(-x), whose integral from r to infinity is (r +
    // 1)·e^(-r).
    auto upper = [](double r) { return std::exp(-r) * (r + 1); };  // ∫_r^∞ x e^−x
    for (int i : {400, 600, 800, 900}) {
        const double r = c.meshes.r(i, 0);
        const double exact = 8 * PI / 5 * (lower(r) / (r * r * r) + r * r * upper(r));
        EXPECT_NEAR(c.pot.V_MT(i, comp, 0, 0, 0).real(), exact, 1e-7 * exact) << r;
        EXPECT_NEAR(c.pot.V_MT(i, comp, 0, 0, 0).imag(), 0.5 * exact, 1e-7 * exact) << r;
    }
    // A component with l > 0 must vanish at the centre, and exactly so, although the inner term
    // carries r^-3.
    EXPECT_EQ(c.pot.V_MT(0, comp, 0, 0, 0), density::cplx(0.0));
    // Other components stay empty.
    EXPECT_EQ(c.pot.V_MT(500, 0, 0, 0, 0), density::cplx(0.0));
}

TEST(Hartree, BoundaryTermIsTwiceTheSpinSumOfBothAmplitudes) {
    Cell c = make_cell({2.0}, 1, 2, 1, 100, 0.03);
    density::Moments m = zero_moments(c);
    const int comp = c.comps.component(3, 0);  // l = 1, m = 0
    // The first index separates the two boundary amplitudes, the last is the spin. All four values
    // add up to 0.7 + 0.3i, so the potential at the boundary is 1.4 + 0.6i in both channels.
    m.qlm(0, comp, 0, 0) = {0.1, 0.0};
    m.qlm(1, comp, 0, 0) = {0.2, 0.0};
    m.qlm(0, comp, 0, 1) = {0.0, 0.3};
    m.qlm(1, comp, 0, 1) = {0.4, 0.0};
    POT_HARTREEMT(inputs_of(c), c.rho, m, c.pot);
    const density::cplx amp = 2.0 * density::cplx(0.7, 0.3);
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(std::abs(c.pot.V_MT(100, comp, 0, s, 0) - amp), 0.0, 1e-14);
        const double r = c.meshes.r(50, 0);
        // Inside the sphere the boundary value is continued as (r/S)^l, here r/2 for l = 1 and S =
        // 2.
        EXPECT_NEAR(std::abs(c.pot.V_MT(50, comp, 0, s, 0) - amp * r / 2.0), 0.0, 1e-14);
    }
}

TEST(Hartree, DopingBackgroundLowersTheSphericalComponent) {
    Cell c = make_cell({2.5}, 0, 1, 1, 200, 0.03);
    HartreeInputs in = inputs_of(c);
    // The excess of FILL over ZVTOT, 0.5 electrons spread over a volume of 100, is balanced by a
    // uniform positive background of density 0.005.
    in.FILL = 9.5;
    in.ZVTOT = 9.0;
    in.VCELL = 100.0;
    POT_HARTREEMT(in, c.rho, zero_moments(c), c.pot);
    const double rho0 = 0.005, s = 2.5;
    // A uniform ball gives 4πρ(S² - r²/3) in Rydberg units: 8π/3·ρS² at the boundary and 4πρS² at
    // the centre. With the factor sqrt(4π) and the negative sign these are about -0.928 and
    // -1.392.
    EXPECT_NEAR(c.pot.V_MT(200, 0, 0, 0, 0).real(), -rho0 * std::sqrt(4 * PI) * (8 * PI / 3) * s * s, 1e-12);
    EXPECT_NEAR(c.pot.V_MT(0, 0, 0, 0, 0).real(), -rho0 * std::sqrt(4 * PI) * 4 * PI * s * s, 1e-12);
}

TEST(Hartree, PlaneWavesGetEightPiOverGSquaredAndZeroAtGZero) {
    Cell c = make_cell({2.0}, 0, 2, 1, 100, 0.03, 1, 2);
    HartreeInputs in = inputs_of(c);
    in.PAR = 4.0;
    // Chosen so that the squared length of each wave equals its index (0, 1, 2), which is why g2
    // below is simply g·(2π/4)².
    in.GPLW = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int g = 0; g <= 2; ++g)
        for (int s = 0; s < 2; ++s) {
            c.rho.RHO_PW(g, s, 0) = {0.1 * (g + 1), 0.05 * s};
            c.rho.AUX_PW(g, s, 0) = {0.01 * s, 0.0};
        }
    c.pot.V_PW(0, 0, 0) = 7.0;  // overwritten, not added to
    POT_HARTREEG(in, c.rho, c.pot);
    // The kernel 8π/G² has no value at G = 0, so that coefficient is set to zero.
    EXPECT_EQ(c.pot.V_PW(0, 0, 0), density::cplx(0.0));
    for (int g = 1; g <= 2; ++g) {
        const double g2 = g * std::pow(2 * PI / 4.0, 2);
        // Sum over both spins of the density and the auxiliary density: 0.1(g+1) twice, 0.05i and
        // 0.01 from the second spin. For g = 1 this is 0.41 + 0.05i, and both channels get the
        // same potential.
        const density::cplx rho = {0.2 * (g + 1) + 0.01, 0.05};
        for (int s = 0; s < 2; ++s) EXPECT_NEAR(std::abs(c.pot.V_PW(g, s, 0) - 8 * PI * rho / g2), 0.0, 1e-14);
    }
}

}  // namespace
}  // namespace potential

namespace potential {
namespace {

// One plane wave of density, its Rayleigh expansion inside the sphere: with
// the boundary sums of MULTFTR the sphere Hartree potential must be the
// expansion of 8π ρ(G)/G² e^(iG·r), component by component.
TEST(Hartree, SpherePotentialOfAPlaneWaveMatchesItsInterstitialPotential) {
    // Expansion up to l = 3, which makes (3+1)² = 16 components; the loops and the size of y below
    // rely on that number.
    const int L = 3;
    Cell c = make_cell({2.0}, L, 1, 1, 800, 0.015, 1, 1);
    density::MomentInputs min;
    min.layout = &c.layout;
    min.comps = &c.comps;
    min.meshes = &c.meshes;
    min.ZNUC = {0.0};
    min.SMT = c.smt;
    min.PAR = 6.0;
    min.VCELL = 216.0;
    // Off the origin, so the phase matters: G·τ = 0.1 - 0.2 - 0.15 = -0.25 turns, a factor -i.
    min.TAU = {{0.1, -0.2, 0.15}};
    min.GPLW = {{0, 0, 0}, {1.0, 1.0, -1.0}};
    min.lmax_rsmh = L;
    min.RSMH.assign(static_cast<std::size_t>(L + 1), 1.0);
    const density::cplx rho_g(0.02, -0.01);
    c.rho.RHO_PW(1, 0, 0) = rho_g;
    const lattice::Vec3 gv = min.GPLW[1];
    const double k = 2 * PI / min.PAR, gx = k * gv[0], gy = k * gv[1], gz = k * gv[2];
    const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
    std::vector<density::cplx> y(16);
    harmonics::LIB_YLM(gx / g, gy / g, gz / g, L, y);
    const density::cplx phase = std::polar(1.0, 2 * PI * (gv[0] * 0.1 - gv[1] * 0.2 + gv[2] * 0.15));
    std::vector<double> j(static_cast<std::size_t>(L + 1)), dj(j.size());
    // One wave inside the sphere, component by component. Amplitude 1 gives the density and 8π/G²
    // the potential, so the input and the expected result share the same formula.
    auto expansion = [&](int i, int lm, double amplitude) {
        lattice::LIB_BESSR(g * c.meshes.r(i, 0), j, dj, L);
        // Recovers l from the index counted from 0, where l covers l² to l² + 2l: 4 to 8 give 2,
        // and 9 gives 3.
        const int l = static_cast<int>(std::sqrt(static_cast<double>(lm)));
        return amplitude * 4 * PI * j[static_cast<std::size_t>(l)] * std::conj(y[static_cast<std::size_t>(lm)]) * phase * rho_g;
    };
    for (int i = 0; i <= 800; ++i)
        for (int lm = 0; lm < 16; ++lm) c.rho.RHO_MT(i, c.comps.component(lm + 1, 0), 0, 0, 0) = expansion(i, lm, 1.0);
    density::Moments m;
    // RHO_BESEXP and MULTFTR fill the moments that POT_HARTREEMT reads for its boundary term, so
    // both must run before it.
    density::RHO_BESEXP(min, c.rho, m);
    density::MULTFTR(min, c.rho, m);
    // The sphere density is already the expansion of the plane wave, so the sphere and wave
    // multipoles agree and no auxiliary charge is left over.
    for (const density::cplx& a : c.rho.AUX_PW.data()) EXPECT_NEAR(std::abs(a), 0.0, 1e-12);
    POT_HARTREEMT(inputs_of(c), c.rho, m, c.pot);
    for (int i : {300, 600, 800})
        for (int lm = 0; lm < 16; ++lm) {
            const density::cplx exact = expansion(i, lm, 8 * PI / (g * g));
            // The tolerance scales with 4π·(8π/G²)·|ρ(G)|, not with each component, since some
            // components are close to zero and a relative bound would fail on them.
            EXPECT_NEAR(std::abs(c.pot.V_MT(i, c.comps.component(lm + 1, 0), 0, 0, 0) - exact), 0.0, 1e-7 * 32 * PI * PI / (g * g) * std::abs(rho_g))  // quadrature, relative to the potential scale
                << i << " " << lm;
        }
}

}  // namespace
}  // namespace potential

namespace potential {
namespace {

// The long steps poll the run's abort file once, on entry.
TEST(Hartree, AbortPollRunsOnceOnEntry) {
    Cell c = make_cell({2.0}, 0, 1, 1, 60, 0.05);
    HartreeInputs in = inputs_of(c);
    int polls = 0;
    // Counts the polls: one from each of the two calls makes 2, so a poll inside a loop would be
    // noticed.
    in.check_abort = [&] { ++polls; };
    POT_HARTREEMT(in, c.rho, zero_moments(c), c.pot);
    POT_HARTREEG(in, c.rho, c.pot);
    EXPECT_EQ(polls, 2);
    in.check_abort = [] { throw engine::RunStop("Aborted.", engine::StopKind::aborted); };
    // A marker value: if it is unchanged after the throw, the poll came before the first write to
    // this element.
    c.pot.V_MT(0, 0, 0, 0, 0) = 5.0;
    EXPECT_THROW(POT_HARTREEMT(in, c.rho, zero_moments(c), c.pot), engine::RunStop);
    EXPECT_EQ(c.pot.V_MT(0, 0, 0, 0, 0), density::cplx(5.0));  // nothing added before the poll
}

}  // namespace
}  // namespace potential
