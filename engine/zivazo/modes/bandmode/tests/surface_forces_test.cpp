// The surface force terms on one sphere in a simple-cubic cell, with
// densities and potentials made of a few plane waves: the plane-wave form
// must be the derivative of the sphere integral with respect to the sphere's
// position (checked by moving the sphere), full and fast mode must agree,
// and the sphere form, fed with the harmonic expansion of the same plane
// waves at the radius, must give the same surface integral.

#include "bandmode/multipole_force.h"
#include "bandmode/surface_forces.h"

#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace bandmode {
namespace {

const double PI = std::numbers::pi;
constexpr double PAR = 5.0, RADIUS = 1.5;
constexpr int LMAX = 10;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct Cell {
    scfsetup::PlaneWaves pw;
    scfsetup::SphereSet spheres;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(LMAX + 1);
    std::vector<cplx> d, p;  // density and potential coefficients (one spin)

    explicit Cell(std::array<double, 3> tau) {
        engine::testing::CapturedOutput quiet;
        scfsetup::PlaneWaveInput in;
        in.nfftg = {8, 8, 8};
        in.gbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        in.par = PAR;
        in.strain = in.gbas;
        in.strain_inv = in.gbas;
        pw = scfsetup::MAKEPLW(in);
        scfsetup::PLW2MSH(pw);
        spheres.par = PAR;
        spheres.vcell = PAR * PAR * PAR;
        spheres.tau = {{tau[0], tau[1], tau[2]}};
        spheres.smt = {RADIUS};
        d.assign(at(pw.NPLW + 1), cplx{});
        p = d;
        // A few waves of length up to sqrt(2) with unrelated coefficients.
        for (int g = 0; g <= 18; ++g) {
            d[at(g)] = cplx(0.3 + 0.1 * std::sin(1.7 * g), 0.2 * std::cos(2.3 * g));
            p[at(g)] = cplx(-0.5 + 0.15 * std::cos(0.9 * g), 0.1 * std::sin(3.1 * g));
        }
    }

    // The harmonic components f_lm(R) of sum_g c_g exp(i K_g.r) around the
    // sphere's centre, in the engine's convention f = sum f_lm i^l Y_lm:
    // 4 pi exp(i K.tau) j_l(K R) conj(Y_lm(K^)).
    cplx component(const std::vector<cplx>& c, int L) const {
        int l = 0;
        while ((l + 1) * (l + 1) < L) ++l;
        cplx f{};
        std::vector<cplx> ylm(at((LMAX + 1) * (LMAX + 1)));
        for (int g = 0; g <= pw.NPLW; ++g) {
            if (c[at(g)] == cplx{}) continue;
            const auto& v = pw.GPLW[at(g)];
            const double s = 2.0 * PI / PAR;
            const double k = s * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (k == 0.0 && l > 0) continue;  // j_l(0) = 0
            harmonics::LIB_YLM(v[0], v[1], v[2], LMAX, ylm);
            const double norm = std::pow(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), l);
            const cplx y = l == 0 ? ylm[0] : ylm[at(L - 1)] / norm;
            const auto& t = spheres.tau[0];
            const cplx phase = std::polar(1.0, 2.0 * PI * (v[0] * t[0] + v[1] * t[1] + v[2] * t[2]));
            f += c[at(g)] * 4.0 * PI * phase * std::sph_bessel(static_cast<unsigned>(l), k * RADIUS) * std::conj(y);
        }
        return f;
    }

    SurfaceForceInputs inputs(int mode) const {
        SurfaceForceInputs in;
        in.frcpul = mode;
        in.par = PAR;
        in.plw = &pw;
        in.spheres = &spheres;
        in.sort_of_atom = {0};
        SphereSort s;
        s.znuc = 0.0;
        s.lmaxv = LMAX;
        for (int i = 0; i <= 10; ++i) s.r.push_back(RADIUS * i / 10.0);
        in.sorts = {s};
        in.component = [](int L, int) { return L <= (LMAX + 1) * (LMAX + 1) ? L : 0; };
        in.rhoplw = [this](int g, int) { return d[at(g)]; };
        in.rhoaux = [](int, int) { return cplx{}; };
        in.potplw = [this](int g, int) { return p[at(g)]; };
        in.rhomt = [this](int, int c, int, int) { return component(d, c); };
        in.potmt = [this](int, int c, int, int) { return component(p, c); };
        in.core = [](int, int, int) { return 0.0; };
        in.gaunt = &gaunt;
        return in;
    }

    // The integral over the sphere of conj(D) P with the sphere at `tau`.
    cplx sphere_integral(std::array<double, 3> tau) const {
        scfsetup::SphereSet moved = spheres;
        moved.tau = {{tau[0], tau[1], tau[2]}};
        std::vector<cplx> y;
        FRC_PLWPROD(pw, d, p, y);
        cplx s{};
        for (std::size_t k = 0; k < y.size(); ++k) s += scfsetup::MTSTEP_FT(moved, pw.G2PLW[k], 0) * y[k];
        return s;
    }
};

void expect_near(cplx a, cplx b, double tol, const std::string& what) {
    EXPECT_LT(std::abs(a - b), tol * (1.0 + std::abs(b))) << what << ": " << a << " vs " << b;
}

const std::array<double, 3> OFF_CENTRE{0.11, 0.23, 0.37};

TEST(SurfaceForces, PlaneWaveFormIsTheDerivativeOfTheSphereIntegral) {
    const Cell cell(OFF_CENTRE);
    DerivativeArray full(1), fast(1);
    FRC_SURFPTN(cell.inputs(1), full);
    FRC_SURFPTN(cell.inputs(2), fast);
    const double h = 1e-5;  // in units of PAR
    for (int c = 0; c < 3; ++c) {
        auto plus = OFF_CENTRE, minus = OFF_CENTRE;
        plus[at(c)] += h;
        minus[at(c)] -= h;
        const cplx fd = (cell.sphere_integral(plus) - cell.sphere_integral(minus)) / (2.0 * h * PAR);
        ASSERT_GT(std::abs(fd), 1e-3);
        expect_near(full.at(c, 0, 0) + full.at(c, 0, 1), fd, 1e-6, "full " + std::to_string(c));
        expect_near(fast.at(c, 0, 0), fd, 1e-6, "fast " + std::to_string(c));
        EXPECT_EQ(fast.at(c, 0, 1), cplx{});
    }
}

TEST(SurfaceForces, SphereFormAgreesWithThePlaneWaveForm) {
    const Cell cell(OFF_CENTRE);
    for (auto member : {&FRC_SURFPTN, &FRC_SURFEXC, &FRC_SURFCOU}) {
        DerivativeArray F(1);
        (*member)(cell.inputs(2), F);
        for (int c = 0; c < 3; ++c) expect_near(F.at(c, 0, 3), F.at(c, 0, 0), 1e-6, "component " + std::to_string(c));
    }
}

// The muffin-tin zero times a real density: the plane-wave form takes the
// density's gradient, the sphere form its l = 1 components at the radius.
TEST(SurfaceForces, MuffinTinZeroTermInBothForms) {
    Cell cell(OFF_CENTRE);
    std::vector<cplx> real(cell.d.size());
    for (int g = 0; g <= 18; ++g) {
        const auto& k = cell.pw.KVEC[at(g)];
        real[at(g)] = 0.5 * (cell.d[at(g)] + std::conj(cell.d[at(cell.pw.indg({-k[0], -k[1], -k[2]}))]));
    }
    cell.d = real;
    SurfaceForceInputs in = cell.inputs(1);
    in.v0 = -0.7;
    DerivativeArray F(1);
    FRC_SURFMT0(in, F);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(std::abs(F.at(c, 0, 0)), 1e-3);
        expect_near(F.at(c, 0, 3), F.at(c, 0, 0), 1e-6, "component " + std::to_string(c));
    }
}

TEST(SurfaceForces, ModeNoneGivesZeroArrays) {
    const Cell cell(OFF_CENTRE);
    for (auto member : {&FRC_SURFPTN, &FRC_SURFEXC, &FRC_SURFCOU, &FRC_SURFMT0}) {
        DerivativeArray F(1);
        F.at(1, 0, 2) = 7.0;
        (*member)(cell.inputs(0), F);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(F.at(c, 0, k), cplx{});
    }
}

// The multipole term depends only on the density seen from the sphere's
// centre: moving the density and the sphere together changes nothing, and a
// density even about the centre gives no force.
MultipoleForceInputs multipole_inputs(const Cell& cell, std::array<double, 3> tau, const std::vector<cplx>* d) {
    MultipoleForceInputs in;
    in.frcpul = 1;
    in.par = PAR;
    in.plw = &cell.pw;
    in.radius = {RADIUS};
    in.tau = {tau};
    in.lmaxv = {4};
    in.kept = [](int, int) { return true; };
    in.rhoplw = [d](int g, int) { return (*d)[at(g)]; };
    in.rhoaux = [d](int g, int) { return 0.1 * (*d)[at(g)]; };
    return in;
}

TEST(MultipoleForce, MovesWithTheDensityAndVanishesForAnEvenDensity) {
    const Cell cell(OFF_CENTRE);
    DerivativeArray here(1), moved(1);
    FRC_MLTPLW(multipole_inputs(cell, OFF_CENTRE, &cell.d), here);
    const std::array<double, 3> shift{0.05, -0.02, 0.07};
    std::vector<cplx> shifted = cell.d;
    for (int g = 0; g <= cell.pw.NPLW; ++g) {
        const auto& v = cell.pw.GPLW[at(g)];
        shifted[at(g)] *= std::polar(1.0, -2.0 * PI * (v[0] * shift[0] + v[1] * shift[1] + v[2] * shift[2]));
    }
    FRC_MLTPLW(multipole_inputs(cell, {OFF_CENTRE[0] + shift[0], OFF_CENTRE[1] + shift[1], OFF_CENTRE[2] + shift[2]}, &shifted), moved);
    double size = 0.0;
    for (int c = 0; c < 3; ++c) {
        expect_near(moved.at(c, 0, 0), here.at(c, 0, 0), 1e-10, "component " + std::to_string(c));
        size += std::abs(here.at(c, 0, 0));
    }
    EXPECT_GT(size, 1e-3);

    std::vector<cplx> even(cell.d.size());
    for (int g = 0; g <= 18; ++g) {
        const auto& k = cell.pw.KVEC[at(g)];
        const int minus = cell.pw.indg({-k[0], -k[1], -k[2]});
        even[at(g)] = 0.5 * (cell.d[at(g)] + cell.d[at(minus)]);
    }
    DerivativeArray centred(1);
    FRC_MLTPLW(multipole_inputs(cell, {0.0, 0.0, 0.0}, &even), centred);
    for (int c = 0; c < 3; ++c) EXPECT_LT(std::abs(centred.at(c, 0, 0)), 1e-12);

    auto none = multipole_inputs(cell, OFF_CENTRE, &cell.d);
    none.frcpul = 0;
    FRC_MLTPLW(none, centred);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(centred.at(c, 0, 0), cplx{});
}

// The term is a product of two multipoles of the charge: a density split
// over two spins, equally or not, gives the term of its total on one spin.
TEST(MultipoleForce, TwoSpinsGiveTheTermOfTheirTotalCharge) {
    const Cell cell(OFF_CENTRE);
    DerivativeArray one(1);
    FRC_MLTPLW(multipole_inputs(cell, OFF_CENTRE, &cell.d), one);
    for (double share : {0.5, 0.8}) {
        auto two = multipole_inputs(cell, OFF_CENTRE, &cell.d);
        two.nspin = 2;
        const std::vector<cplx>* d = &cell.d;
        two.rhoplw = [d, share](int g, int s) { return (s == 0 ? share : 1.0 - share) * (*d)[at(g)]; };
        two.rhoaux = [d, share](int g, int s) { return 0.1 * (s == 0 ? share : 1.0 - share) * (*d)[at(g)]; };
        DerivativeArray split(1);
        FRC_MLTPLW(two, split);
        for (int c = 0; c < 3; ++c)
            expect_near(split.at(c, 0, 0), one.at(c, 0, 0), 1e-12,
                        "share " + std::to_string(share) + ", component " + std::to_string(c));
    }
}

}  // namespace
}  // namespace bandmode
