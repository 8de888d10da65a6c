// FRC_HFCORE on one sphere with densities and potentials whose integrals are
// known in closed form, and the zero force on an inversion centre.

#include "bandmode/sphere_forces.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace bandmode {
namespace {

constexpr cplx I{0.0, 1.0};
const double PI = std::numbers::pi;
const double SQRT4PI = 2.0 * std::sqrt(PI);

int harmonic(int l, int m) { return l * (l + 1) + m + 1; }

struct Sphere {
    SphereSort sort;
    harmonics::GauntTable gaunt;
    // Radial functions per component (component = harmonic number here).
    std::map<int, std::function<double(double)>> rho, pot;
    std::function<double(double)> core = [](double) { return 0.0; };
    std::map<int, cplx> q;  // Q(1) + Q(2), held in Q(1)

    Sphere(double z, int lmaxv) : gaunt(harmonics::make_gaunt_table(lmaxv + 1)) {
        sort.znuc = z;
        sort.lmaxv = lmaxv;
        const int n = 600;
        sort.h = 0.02;
        const double R = 2.4, b = R / (std::exp(n * sort.h) - 1.0);
        for (int i = 0; i <= n; ++i) sort.r.push_back(b * (std::exp(i * sort.h) - 1.0));
    }

    DerivativeArray forces(std::function<int(int, int)> component = {}) {
        SphereForceInputs in;
        in.sort_of_atom = {0};
        in.sorts = {sort};
        const int nlm = (sort.lmaxv + 1) * (sort.lmaxv + 1);
        in.component = component ? component : [nlm](int L, int) { return L <= nlm ? L : 0; };
        in.rho = [this](int i, int c, int, int) -> cplx {
            auto it = rho.find(c);
            return it == rho.end() ? 0.0 : it->second(sort.r[static_cast<std::size_t>(i)]);
        };
        in.pot = [this](int i, int c, int, int) -> cplx {
            auto it = pot.find(c);
            return it == pot.end() ? 0.0 : it->second(sort.r[static_cast<std::size_t>(i)]);
        };
        in.core = [this](int i, int, int) { return core(sort.r[static_cast<std::size_t>(i)]); };
        in.multipole = [this](int which, int c, int, int) -> cplx {
            auto it = q.find(c);
            return which == 1 && it != q.end() ? it->second : 0.0;
        };
        in.gaunt = &gaunt;
        DerivativeArray F(1);
        F.at(0, 0, 3) = 99.0;  // must be cleared
        FRC_HFCORE(in, F);
        return F;
    }
};

void expect_near(cplx a, cplx b, double tol, const char* what) {
    EXPECT_NEAR(std::abs(a - b), 0.0, tol * (1.0 + std::abs(b))) << what << ": " << a << " vs " << b;
}

TEST(SphericalToCartesian, TurnsTheMinusOneComponentIntoXAndY) {
    const auto v = spherical_to_cartesian({1.0, 0.0, 0.0});
    expect_near(v[0], 0.70710678118655, 1e-15, "x");
    expect_near(v[1], 0.70710678118655 * I, 1e-15, "y");
    expect_near(v[2], 0.0, 1e-15, "z");
}

TEST(HellmannFeynman, FieldOfTheDipoleChargeAtTheNucleus) {
    Sphere s(29.0, 2);
    const double R = s.sort.r.back();
    s.rho[harmonic(1, 0)] = [](double r) { return r; };   // integral R^2/2
    s.rho[harmonic(1, 1)] = [](double) { return 1.0; };   // integral R
    s.q[harmonic(1, 0)] = 0.25;
    const auto F = s.forces();
    const double unit = 0.5773502691896258 / SQRT4PI;
    // m = 0 takes the harmonic (1, 0); m = -1 takes (1, 1), with sign -1.
    const cplx a0 = -29.0 * I * unit * (6.0 / R * 0.25 + 8.0 * PI * R * R / 2.0);
    const cplx am = -29.0 * I * (-unit) * (8.0 * PI * R);
    expect_near(F.at(2, 0, 0), a0, 1e-7, "z");  // Simpson on the exponential mesh
    expect_near(F.at(0, 0, 0), 0.70710678118655 * am, 1e-7, "x");
    expect_near(F.at(1, 0, 0), 0.70710678118655 * I * am, 1e-7, "y");
    EXPECT_EQ(F.at(0, 0, 3), cplx{});
}

TEST(SphereGradient, SphericalPotentialWithItsNucleusActsOnTheDipoleDensity) {
    // V = sqrt(4 pi) (-2Z/r + w r^2): r^2 dV/dr = sqrt(4 pi) (2Z + 2 w r^3),
    // finite at the nucleus.  Density (1, 0) = 1.
    const double Z = 26.0, w = 0.3;
    Sphere s(Z, 2);
    const double R = s.sort.r.back();
    s.pot[1] = [&](double r) { return r > 0 ? SQRT4PI * (-2.0 * Z / r + w * r * r) : 0.0; };
    s.rho[harmonic(1, 0)] = [](double) { return 1.0; };
    const auto F = s.forces();
    const cplx expected = -I * std::sqrt(4.0 * PI / 3.0) * s.gaunt(0, harmonic(1, 0), harmonic(0, 0)) * SQRT4PI *
                          (2.0 * Z * R + w * std::pow(R, 4) / 2.0);
    expect_near(F.at(2, 0, 1), expected, 1e-7, "valence z");
    expect_near(F.at(0, 0, 1), 0.0, 1e-12, "valence x");
    expect_near(F.at(2, 0, 2), 0.0, 1e-12, "no core");
}

TEST(SphereGradient, CoreDensityInTheDipolePotential) {
    // V(1, 0) = v r and a flat core: T2 + 2 T3 = 3 v r^2, integral v R^3.
    const double v = 0.7;
    Sphere s(8.0, 2);
    const double R = s.sort.r.back();
    s.pot[harmonic(1, 0)] = [&](double r) { return v * r; };
    s.core = [](double) { return 1.0; };
    const auto F = s.forces();
    const cplx expected = I * std::sqrt(4.0 * PI / 3.0) * s.gaunt(0, harmonic(0, 0), harmonic(1, 0)) * v * std::pow(R, 3);
    expect_near(F.at(2, 0, 2), expected, 1e-7, "core z");
}

TEST(SphereForces, VanishOnAnInversionCentre) {
    // Only even harmonics are allowed on a centre of inversion; a density
    // and potential of the same symmetry give no force at all.
    Sphere s(29.0, 4);
    for (int l : {0, 2, 4})
        for (int m = -l; m <= l; ++m) {
            s.rho[harmonic(l, m)] = [l, m](double r) { return (1.0 + l + 0.1 * m) * std::exp(-r); };
            s.pot[harmonic(l, m)] = [l, m](double r) { return l == 0 ? -2.0 * 29.0 * SQRT4PI / std::max(r, 1e-300) : (0.5 + m) * r * r; };
        }
    s.core = [](double r) { return std::exp(-3.0 * r); };
    for (const bool odd_allowed : {true, false}) {
        const auto F = s.forces([odd_allowed](int L, int) {
            const int l = static_cast<int>(std::sqrt(L - 1.0));
            return (l % 2 == 0 || odd_allowed) && L <= 25 ? L : 0;
        });
        for (int slice = 0; slice < 4; ++slice)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(F.at(k, 0, slice), cplx{}) << slice << " " << k;
    }

    // Without harmonics above l = 0 nothing can couple.
    Sphere bare(29.0, 0);
    bare.rho[1] = [](double) { return 1.0; };
    bare.pot[1] = [](double r) { return -58.0 / std::max(r, 1e-300); };
    const auto F0 = bare.forces();
    for (int slice = 0; slice < 4; ++slice) EXPECT_EQ(F0.at(2, 0, slice), cplx{});
}

}  // namespace
}  // namespace bandmode
