// The driver's switches and guards, and the kernel by differences.

#include "xc/functionals.h"
#include "xc/kernels.h"
#include "../src/xc_common.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace xc::test {
namespace {

SpinDensities with_gradient(double up, double dn) {
    SpinDensities p{up, dn};
    p.grad_up = {0.2, -0.1, 0.05};
    p.grad_dn = {0.1, 0.1, 0.0};
    for (int i = 0; i < 9; ++i) p.hess_up[i] = p.hess_dn[i] = 0.01 * (i + 1);
    p.lap_up = 0.3;
    p.lap_dn = -0.2;
    return p;
}

TEST(Excvxc, WrongCodesStopAndNoneGivesZeros) {
    engine::testing::CapturedOutput out;
    EXPECT_THROW(EXCVXC(SpinDensities{0.1, 0.1}, 7, 0), engine::RunStop);
    EXPECT_THROW(EXCVXC(SpinDensities{0.1, 0.1}, -1, 0), engine::RunStop);
    EXPECT_THROW(EXCVXC(SpinDensities{0.1, 0.1}, 4, 3), engine::RunStop);
    const XcValues v = EXCVXC(with_gradient(0.1, 0.2), LDA_NONE, GGA_PBE);
    EXPECT_EQ(v.exc_up, 0.0);
    EXPECT_EQ(v.vxc_dn, 0.0);
}

TEST(Excvxc, KnownValues) {
    // von Barth-Hedin at rs = rP = 30, unpolarised.
    const double n = 3.0 / (4.0 * 3.141592653589793 * 27000.0);
    EXPECT_NEAR(XC_LDAC13(n / 2, n / 2, 1).ec, -0.0504 * (2.0 * std::log(2.0) - 5.0 / 6.0), 1e-15);
    // Pure exchange: vx = (4/3) εx.
    const XcValues x = EXCVXC(SpinDensities{0.3, 0.0}, LDA_GASPAR, GGA_NONE);
    EXPECT_NEAR(x.vxc_up, 4.0 / 3.0 * x.exc_up, 1e-14);
    EXPECT_EQ(x.exc_dn, 0.0);
}

TEST(Excvxc, EqualSpinsGiveEqualChannels) {
    for (int ilda = 1; ilda <= 6; ++ilda)
        for (int igga = 0; igga <= 2; ++igga) {
            SpinDensities p = with_gradient(0.05, 0.05);
            p.grad_dn = p.grad_up;
            p.hess_dn = p.hess_up;
            p.lap_dn = p.lap_up;
            const XcValues v = EXCVXC(p, ilda, igga);
            EXPECT_NEAR(v.exc_up, v.exc_dn, 1e-14) << ilda << " " << igga;
            EXPECT_NEAR(v.vxc_up, v.vxc_dn, 1e-13) << ilda << " " << igga;
        }
}

// The shortcut for equal spins must give what the kernels give, bit for
// bit: the sphere and interstitial sums key their memos on exact values.
TEST(Excvxc, EqualSpinShortcutGivesTheKernelSumsExactly) {
    const double densities[] = {0.0, -0.0, -1e-3, 1e-12, 5e-10, 5.000001e-10, 1e-6, 0.0137, 0.5, 3.0, 1e3, 1e6};
    for (double rho : densities) {
        const LocalExchange x = XC_LDAX(2.0 * rho);
        const LocalCorrelation c = XC_LDAC4(rho, rho);
        const XcValues kernels{x.ex + c.ec, x.ex + c.ec, x.vx + c.vcup, x.vx + c.vcdn};
        for (const XcValues& v : {detail::equal_spin_values(rho), EXCVXC(SpinDensities{rho, rho}, LDA_VOSKO, GGA_NONE)}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v.exc_up), std::bit_cast<std::uint64_t>(kernels.exc_up)) << rho;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v.exc_dn), std::bit_cast<std::uint64_t>(kernels.exc_dn)) << rho;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v.vxc_up), std::bit_cast<std::uint64_t>(kernels.vxc_up)) << rho;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v.vxc_dn), std::bit_cast<std::uint64_t>(kernels.vxc_dn)) << rho;
        }
    }
    // Not finite: the general path.
    EXPECT_TRUE(std::isnan(EXCVXC(SpinDensities{std::nan(""), std::nan("")}, LDA_VOSKO, GGA_NONE).exc_up));
}

// The energy of a density takes the energies alone: they must be EXCVXC's
// to the last bit, whatever the second derivatives hold (the energy step
// does not form them), at unpolarised, polarised, fully polarised,
// negative, tiny and gradient-free points, for every local functional.
TEST(Excvxc, EnergiesAloneAreExcvxcsBitForBit) {
    struct Point {
        double up, dn;
        Gradient g_up, g_dn;
    };
    const std::complex<double> i{0.0, 1.0};
    const Point points[] = {
        {0.05, 0.05, {0.2, -0.1, 0.05}, {0.2, -0.1, 0.05}},
        {0.2, 0.07, {0.3 * i, 0.1, -0.2 * i}, {0.1, 0.1, 0.0}},
        {0.1, 0.0, {0.02, 0.01, -0.03}, {}},
        {0.1, -1e-3, {0.02, 0.01, -0.03}, {0.0, 0.001, 0.0}},
        {3.0, 2.5, {4.0, -1.0 + 2.0 * i, 0.5}, {-2.0, 1.0, 0.25 * i}},
        {1e-12, 1e-12, {1e-12, 0.0, 0.0}, {1e-12, 0.0, 0.0}},
        {2e-9, 1e-9, {1e-4, 0.0, 1e-4}, {0.0, 1e-4, 0.0}},
        {0.4, 0.4, {}, {}},
        {0.0, 0.0, {}, {}},
    };
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const Point& q : points)
        for (int ilda = 0; ilda <= 6; ++ilda)
            for (int igga = 0; igga <= 2; ++igga) {
                SpinDensities p{q.up, q.dn};
                p.grad_up = q.g_up;
                p.grad_dn = q.g_dn;
                SpinDensities bare = p;  // no second derivatives
                for (int k = 0; k < 9; ++k) {
                    p.hess_up[k] = 0.01 * (k + 1);
                    p.hess_dn[k] = -0.02 * k;
                }
                p.lap_up = 0.3;
                p.lap_dn = -0.2;
                const XcValues full = EXCVXC(p, ilda, igga);
                for (const SpinDensities& x : {p, bare}) {
                    const XcEnergies e = energies_per_particle(x, ilda, igga);
                    EXPECT_EQ(bits(e.exc_up), bits(full.exc_up)) << q.up << " " << q.dn << " " << ilda << " " << igga;
                    EXPECT_EQ(bits(e.exc_dn), bits(full.exc_dn)) << q.up << " " << q.dn << " " << ilda << " " << igga;
                }
            }
    engine::testing::CapturedOutput out;
    EXPECT_THROW(energies_per_particle(SpinDensities{0.1, 0.1}, 7, GGA_PBE), engine::RunStop);
    EXPECT_THROW(energies_per_particle(SpinDensities{0.1, 0.1}, LDA_PERDEW, 3), engine::RunStop);
}

// EXCVXC as the plain sum of the public kernels, each taking its own cube
// roots and building its second-order coefficients.
XcValues kernel_sum(const SpinDensities& p, int ilda, int igga) {
    if (ilda == LDA_NONE) return {};
    const LocalExchange xup = XC_LDAX(2.0 * p.rho_up), xdn = XC_LDAX(2.0 * p.rho_dn);
    LocalCorrelation c;
    if (ilda <= LDA_MORUZZI) c = XC_LDAC13(p.rho_up, p.rho_dn, ilda);
    else if (ilda == LDA_VOSKO) c = XC_LDAC4(p.rho_up, p.rho_dn);
    else if (ilda == LDA_PERDEW) c = XC_LDAC5(p.rho_up, p.rho_dn);
    XcValues out{xup.ex, xdn.ex, xup.vx, xdn.vx};
    out.exc_up += c.ec;
    out.exc_dn += c.ec;
    out.vxc_up += c.vcup;
    out.vxc_dn += c.vcdn;
    if (igga == GGA_NONE) return out;
    auto twice = [](auto a) {
        for (auto& x : a) x *= 2.0;
        return a;
    };
    const double nup = 2.0 * p.rho_up, ndn = 2.0 * p.rho_dn;
    const GradientExchange gup =
        igga == GGA_PW91 ? XC_GGAX91(nup, twice(p.grad_up), twice(p.hess_up), 2.0 * p.lap_up)
                         : XC_GGAX96(nup, twice(p.grad_up), twice(p.hess_up), 2.0 * p.lap_up, xup.ex, xup.vx);
    const GradientExchange gdn =
        igga == GGA_PW91 ? XC_GGAX91(ndn, twice(p.grad_dn), twice(p.hess_dn), 2.0 * p.lap_dn)
                         : XC_GGAX96(ndn, twice(p.grad_dn), twice(p.hess_dn), 2.0 * p.lap_dn, xdn.ex, xdn.vx);
    out.exc_up += gup.dex;
    out.exc_dn += gdn.dex;
    out.vxc_up += gup.dvx;
    out.vxc_dn += gdn.dvx;
    if (ilda == LDA_GASPAR) return out;
    const GradientCorrelation gc = igga == GGA_PW91 ? XC_GGAC91(p, c) : XC_GGAC96(p, c);
    out.exc_up += gc.dec;
    out.exc_dn += gc.dec;
    out.vxc_up += gc.dvcup;
    out.vxc_dn += gc.dvcdn;
    return out;
}

// The driver shares one density's cube roots among the kernels of an
// unpolarised point and leaves out the second-order coefficients: its values
// must stay those of the kernels on their own, to the last bit, for every
// functional, at equal spins of every size (also with unequal gradients),
// near the density threshold, polarised, fully polarised and negative.
TEST(Excvxc, DriverIsTheSumOfItsKernelsBitForBit) {
    struct Point {
        double up, dn;
        Gradient g_up, g_dn;
    };
    const std::complex<double> i{0.0, 1.0};
    const Gradient ga{0.2, -0.1 + 0.3 * i, 0.05}, gb{0.1 * i, 0.1, -0.02};
    std::vector<Point> points;
    for (double rho : {4e-10, 5e-10, 5.000001e-10, 1e-9, 1e-6, 1e-3, 0.0137, 0.05, 0.5, 3.0, 1e3, 1e6}) {
        points.push_back({rho, rho, ga, ga});
        points.push_back({rho, rho, ga, gb});
        points.push_back({rho, rho, {}, {}});
    }
    points.push_back({0.2, 0.07, ga, gb});
    points.push_back({0.1, 0.0, ga, {}});
    points.push_back({0.1, -1e-3, ga, gb});
    points.push_back({-1e-3, -1e-3, ga, ga});
    points.push_back({0.0, 0.0, ga, ga});
    points.push_back({0.05, std::nextafter(0.05, 1.0), ga, ga});
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const Point& q : points)
        for (int ilda = 0; ilda <= 6; ++ilda)
            for (int igga = 0; igga <= 2; ++igga) {
                SpinDensities p{q.up, q.dn};
                p.grad_up = q.g_up;
                p.grad_dn = q.g_dn;
                for (int k = 0; k < 9; ++k) {
                    p.hess_up[k] = 0.01 * (k + 1) + 0.02 * i;
                    p.hess_dn[k] = q.g_up == q.g_dn ? p.hess_up[k] : -0.02 * k;
                }
                p.lap_up = 0.3;
                p.lap_dn = q.g_up == q.g_dn ? 0.3 : -0.2;
                const XcValues v = EXCVXC(p, ilda, igga), ref = kernel_sum(p, ilda, igga);
                const XcEnergies e = energies_per_particle(p, ilda, igga);
                const auto where = [&] { return ::testing::Message() << q.up << " " << q.dn << " " << ilda << " " << igga; };
                EXPECT_EQ(bits(v.exc_up), bits(ref.exc_up)) << where();
                EXPECT_EQ(bits(v.exc_dn), bits(ref.exc_dn)) << where();
                EXPECT_EQ(bits(v.vxc_up), bits(ref.vxc_up)) << where();
                EXPECT_EQ(bits(v.vxc_dn), bits(ref.vxc_dn)) << where();
                EXPECT_EQ(bits(e.exc_up), bits(ref.exc_up)) << where();
                EXPECT_EQ(bits(e.exc_dn), bits(ref.exc_dn)) << where();
            }
}

// The unpolarised PBE entry reads the total density's derivatives where the
// general driver reads two channels of halves: its values must be the
// driver's for those halves, bit for bit, for every local part, at every
// size of density and gradient (around both thresholds, zero and negative
// densities, zero and complex gradients), potentials and energies alone.
TEST(Excvxc, UnpolarisedPbeIsTheDriverOnHalvesBitForBit) {
    const std::complex<double> i{0.0, 1.0};
    // The spherical components of a real vector, a general complex triple,
    // one along z, and none.
    const Gradient real_vec{-0.3 + 0.4 * i, 0.7, 0.3 + 0.4 * i}, general{0.2, -0.1 + 0.3 * i, 0.05 - 0.2 * i},
        along_z{0.0, 0.25, 0.0}, none{};
    std::vector<std::pair<double, Gradient>> points;
    for (double rho : {-1e-3, 0.0, 4e-10, 5e-10, 5.000001e-10, 1e-9, 1e-6, 1e-3, 0.0137, 0.05, 0.5, 3.0, 1e3, 1e6})
        for (const Gradient& g : {real_vec, general, along_z, none}) points.push_back({rho, g});
    for (double scale : {1e-10, 4e-10, 6e-10, 1e-6, 1e3})
        points.push_back({0.05, {scale * real_vec[0], scale * real_vec[1], scale * real_vec[2]}});
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const auto& [rho, g] : points)
        for (int ilda = 0; ilda <= 6; ++ilda) {
            Hessian h;
            for (int k = 0; k < 9; ++k) h[k] = 0.01 * (k + 1) + 0.02 * i * static_cast<double>(k % 3) - 0.03 * (k == 4);
            const double lap = h[4].real() - h[6].real() - h[2].real();
            SpinDensities p{rho, rho};
            for (int k = 0; k < 3; ++k) p.grad_up[k] = p.grad_dn[k] = g[k] / 2.0;
            for (int k = 0; k < 9; ++k) p.hess_up[k] = p.hess_dn[k] = h[k] / 2.0;
            p.lap_up = p.lap_dn = p.hess_up[4].real() - p.hess_up[6].real() - p.hess_up[2].real();
            const XcValues want = EXCVXC(p, ilda, GGA_PBE);
            const XcEnergies want_e = energies_per_particle(p, ilda, GGA_PBE);
            const XcValues got = unpolarised_pbe(rho, g.data(), h.data(), lap, ilda, false);
            const XcValues got_e = unpolarised_pbe(rho, g.data(), nullptr, 0.0, ilda, true);
            const auto where = [&] { return ::testing::Message() << rho << " " << g[1] << " " << ilda; };
            EXPECT_EQ(bits(got.exc_up), bits(want.exc_up)) << where();
            EXPECT_EQ(bits(got.exc_dn), bits(want.exc_dn)) << where();
            EXPECT_EQ(bits(got.vxc_up), bits(want.vxc_up)) << where();
            EXPECT_EQ(bits(got.vxc_dn), bits(want.vxc_dn)) << where();
            EXPECT_EQ(bits(got_e.exc_up), bits(want_e.exc_up)) << where();
            EXPECT_EQ(bits(got_e.exc_dn), bits(want_e.exc_dn)) << where();
            EXPECT_EQ(got_e.vxc_up, 0.0);
            EXPECT_EQ(got_e.vxc_dn, 0.0);
            // The invariants are all the point gives the functional; the
            // energies read no second derivative.
            const UnpolarisedInvariants q = unpolarised_invariants(g.data(), h.data());
            const XcValues by_q = unpolarised_pbe(rho, q, lap, ilda, false);
            const XcValues by_q_e = unpolarised_pbe(rho, UnpolarisedInvariants{q.gn2, 0.7}, -3.0, ilda, true);
            EXPECT_EQ(bits(by_q.exc_up), bits(want.exc_up)) << where();
            EXPECT_EQ(bits(by_q.vxc_up), bits(want.vxc_up)) << where();
            EXPECT_EQ(bits(by_q.vxc_dn), bits(want.vxc_dn)) << where();
            EXPECT_EQ(bits(by_q_e.exc_up), bits(want_e.exc_up)) << where();
            EXPECT_EQ(bits(by_q_e.exc_dn), bits(want_e.exc_dn)) << where();
        }
    engine::testing::CapturedOutput out;
    const Gradient g = real_vec;
    EXPECT_THROW(unpolarised_pbe(0.1, g.data(), nullptr, 0.0, 7, true), engine::RunStop);
}

// The terms of one density, made once, serve every point of that density:
// at each gradient (zero, below and above the threshold, real and complex,
// large) and second-derivative set the values must be the driver's on the
// halves, bit for bit, for every local part and density size, potentials
// and energies alone, whichever point came first; so must the terms written
// into a record that held those of the density and local part before.
TEST(Excvxc, KeptDensityTermsGiveTheDriverAtEveryGradientBitForBit) {
    const std::complex<double> i{0.0, 1.0};
    const Gradient real_vec{-0.3 + 0.4 * i, 0.7, 0.3 + 0.4 * i}, general{0.2, -0.1 + 0.3 * i, 0.05 - 0.2 * i};
    std::vector<Gradient> gradients{{}, {0.0, 1e-10, 0.0}, {0.0, 5e-9, 0.0}, real_vec, general};
    for (double scale : {1e-3, 0.37, 20.0, 4e3})
        gradients.push_back({scale * general[0], scale * real_vec[1], scale * general[2]});
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    UnpolarisedDensityTerms reused, energy_reused;
    for (double rho : {-1e-3, 0.0, 4e-10, 5e-10, 5.000001e-10, 1e-9, 1e-6, 1e-3, 0.0137, 0.05, 0.5, 3.0, 1e3, 1e6})
        for (int ilda = 0; ilda <= 6; ++ilda) {
            const UnpolarisedDensityTerms terms = unpolarised_density_terms(rho, ilda, false);
            const UnpolarisedDensityTerms energy_terms = unpolarised_density_terms(rho, ilda, true);
            unpolarised_density_terms(rho, ilda, false, reused);
            unpolarised_density_terms(rho, ilda, true, energy_reused);
            for (std::size_t k = 0; k < gradients.size(); ++k) {
                const Gradient& g = gradients[k];
                Hessian h;
                for (int j = 0; j < 9; ++j)
                    h[j] = (0.01 * (j + 1) - 0.02 * i * static_cast<double>(j % 3) + 0.03 * (j == 4)) * (1.0 + k);
                const double lap = h[4].real() - h[6].real() - h[2].real();
                SpinDensities p{rho, rho};
                for (int j = 0; j < 3; ++j) p.grad_up[j] = p.grad_dn[j] = g[j] / 2.0;
                for (int j = 0; j < 9; ++j) p.hess_up[j] = p.hess_dn[j] = h[j] / 2.0;
                p.lap_up = p.lap_dn = p.hess_up[4].real() - p.hess_up[6].real() - p.hess_up[2].real();
                const XcValues want = EXCVXC(p, ilda, GGA_PBE);
                const XcEnergies want_e = energies_per_particle(p, ilda, GGA_PBE);
                const UnpolarisedInvariants q = unpolarised_invariants(g.data(), h.data());
                const XcValues got = unpolarised_pbe(terms, q, lap);
                const XcValues got_e = unpolarised_pbe(energy_terms, UnpolarisedInvariants{q.gn2, 0.0}, 0.0);
                const auto where = [&] { return ::testing::Message() << rho << " gradient " << k << " " << ilda; };
                EXPECT_EQ(bits(got.exc_up), bits(want.exc_up)) << where();
                EXPECT_EQ(bits(got.exc_dn), bits(want.exc_dn)) << where();
                EXPECT_EQ(bits(got.vxc_up), bits(want.vxc_up)) << where();
                EXPECT_EQ(bits(got.vxc_dn), bits(want.vxc_dn)) << where();
                EXPECT_EQ(bits(got_e.exc_up), bits(want_e.exc_up)) << where();
                EXPECT_EQ(bits(got_e.exc_dn), bits(want_e.exc_dn)) << where();
                EXPECT_EQ(got_e.vxc_up, 0.0);
                const XcValues in_place = unpolarised_pbe(reused, q, lap);
                const XcValues in_place_e = unpolarised_pbe(energy_reused, UnpolarisedInvariants{q.gn2, 0.0}, 0.0);
                for (const auto& [a, b] : {std::pair{in_place.exc_up, got.exc_up}, std::pair{in_place.exc_dn, got.exc_dn},
                                           std::pair{in_place.vxc_up, got.vxc_up}, std::pair{in_place.vxc_dn, got.vxc_dn},
                                           std::pair{in_place_e.exc_up, got_e.exc_up},
                                           std::pair{in_place_e.vxc_dn, got_e.vxc_dn}})
                    EXPECT_EQ(bits(a), bits(b)) << where();
            }
        }
    engine::testing::CapturedOutput out;
    EXPECT_THROW(unpolarised_density_terms(0.1, 7, false), engine::RunStop);
}

// The gradient products form only the real parts they return: those must
// be the real parts of the complex sums of complex products, bit for bit,
// for components of every size and sign, zeros of both signs among them.
TEST(Excvxc, RealPartsOfTheGradientProductsAreThoseOfTheComplexSumsBitForBit) {
    const double parts[] = {0.0, -0.0, 1.0, -0.75, 3.1e-9, -7.7e-6, 0.3333333333333333, -2.5e3, 6.02e5, 1e-300};
    const auto part = [&](std::size_t k) { return parts[k % std::size(parts)]; };
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    int compared = 0;
    for (std::size_t seed = 0; seed < 400; ++seed) {
        Gradient g, b;
        Hessian h;
        for (std::size_t j = 0; j < 3; ++j) {
            g[j] = {part(seed + 3 * j), part(7 * seed + j + 1) * (1.0 + 0.1 * static_cast<double>(j))};
            b[j] = {part(5 * seed + j + 2) * 0.9, part(11 * seed + 2 * j + 3)};
        }
        for (std::size_t j = 0; j < 9; ++j) h[j] = {part(13 * seed + j) * 1.1, part(17 * seed + 2 * j + 5)};
        std::complex<double> sum = 0.0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) sum += std::conj(g[i]) * std::conj(g[j]) * h[i + 3 * j];
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += (g[i] * std::conj(b[i])).real();
        EXPECT_EQ(bits(detail::grad_grad_hess(g.data(), h.data())), bits(sum.real())) << seed;
        EXPECT_EQ(bits(detail::dot(g, b)), bits(d)) << seed;
        ++compared;
    }
    EXPECT_EQ(compared, 400);
}

TEST(Excvxc, ZeroGradientGivesTheLocalResult) {
    for (int igga = 1; igga <= 2; ++igga) {
        const XcValues g = EXCVXC(SpinDensities{0.2, 0.07}, LDA_PERDEW, igga);
        const XcValues l = EXCVXC(SpinDensities{0.2, 0.07}, LDA_PERDEW, GGA_NONE);
        EXPECT_EQ(g.exc_up, l.exc_up);
        EXPECT_EQ(g.vxc_dn, l.vxc_dn);
    }
}

TEST(Excvxc, FullPolarisationWithGradientStaysFinite) {
    for (int ilda : {LDA_VOSKO, LDA_PERDEW})
        for (int igga = 1; igga <= 2; ++igga)
            for (double dn : {0.0, -1e-3}) {
                const XcValues v = EXCVXC(with_gradient(0.1, dn), ilda, igga);
                EXPECT_TRUE(std::isfinite(v.exc_up) && std::isfinite(v.exc_dn) && std::isfinite(v.vxc_up) &&
                            std::isfinite(v.vxc_dn))
                    << ilda << " " << igga << " " << dn;
            }
}

TEST(XcKernel, ExchangeKernelIsTheDerivativeOfTheExchangePotential) {
    // vx(2ρ↑) ∝ ρ↑^(1/3): its derivative is vx/(3ρ↑); the down potential
    // does not depend on ρ↑.
    const double up = 0.04, dn = 0.01;
    const XcValues v = EXCVXC(SpinDensities{up, dn}, LDA_GASPAR, GGA_NONE);
    const XcValues d = EXCVXC_SPH(SpinDensities{up, dn}, LDA_GASPAR, GGA_NONE, 1, 2);
    EXPECT_NEAR(d.vxc_up, v.vxc_up / (3.0 * up), 1e-9 * std::fabs(d.vxc_up));
    EXPECT_EQ(d.vxc_dn, 0.0);
    // Total-density mode moves both spins: the sum of the two spin derivatives.
    const XcValues d2 = EXCVXC_SPH(SpinDensities{up, dn}, LDA_VOSKO, GGA_NONE, 2, 2);
    const XcValues d1 = EXCVXC_SPH(SpinDensities{up, dn}, LDA_VOSKO, GGA_NONE, 1, 2);
    const XcValues dt = EXCVXC_SPH(SpinDensities{up, dn}, LDA_VOSKO, GGA_NONE, 1, 1);
    EXPECT_NEAR(dt.vxc_up, (d1.vxc_up + d2.vxc_up) / 2.0, 1e-5 * std::fabs(dt.vxc_up));
}

}  // namespace
}  // namespace xc::test

namespace xc::test {
namespace {

TEST(XcKernel, GradientDerivativesAndSecondOrderCoefficients) {
    // The energy of the point changes with the gradient as its first
    // derivative says; G2VXC collects the exchange of one spin and the
    // correlation of both.
    SpinDensities p{0.2, 0.1};
    p.grad_up = {0.2, -0.1, 0.05};
    p.grad_dn = {0.05, 0.02, -0.01};
    const XcGradientDerivatives d = EXCVXC_GRD(p, LDA_PERDEW, GGA_PBE, 1, 2);
    SpinDensities q = p;
    q.grad_up[1] += 1e-6;
    const double de = (EXCVXC(q, LDA_PERDEW, GGA_PBE).exc_up - EXCVXC(p, LDA_PERDEW, GGA_PBE).exc_up) / 1e-6;
    EXPECT_NEAR(d.exc_up[1].real(), de, 1e-4 * std::fabs(de));

    const XcSecondOrder none = G2VXC(p, LDA_PERDEW, GGA_NONE, 1, 1);
    EXPECT_EQ(none.k0up, 0.0);
    const XcSecondOrder so = G2VXC(p, LDA_GASPAR, GGA_PBE, 2, 3);
    EXPECT_EQ(so.k0up, 0.0);  // exchange of the down spin only
    EXPECT_NE(so.k0dn, 0.0);
    const XcSecondOrder both = G2VXC(p, LDA_PERDEW, GGA_PBE, 1, 1);
    EXPECT_NE(both.k0dn, 0.0);  // the correlation part reaches both spins
    engine::testing::CapturedOutput out;
    EXPECT_THROW(G2VXC(p, 9, 1, 1, 1), engine::RunStop);
}

}  // namespace
}  // namespace xc::test
