// The energy-derivative density of the Pulay forces against a finite
// difference: with the band records held fixed, the integral of the
// non-spherical potential against the sphere density, P(E), is evaluated
// with every linearisation energy moved by ±δ (the parameter stage run anew
// at each), and (P(E+δ) − P(E−δ))/2δ must equal RHODOT's table at E.  This
// checks the stage's derivative coefficients and the band mode's binding of
// them together with the density routines.

#include "bandmode/band_sum_density.h"

#include "../../../groundstate/potpar/tests/stage_fixture.h"
#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"
#include "radial/quadrature.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace bandmode {
namespace {

using density::cplx;

struct DerivativeCase {
    static constexpr int kLmaxv = 2, kNrad = 1000;
    potpar::testing::Stage stage;
    density::testing::Cell cell;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
    density::ValenceInputs in;

    DerivativeCase()
        : stage({potpar::testing::ModelSort{29.0, 2.6, 2, 3, 1, 0}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}),
          cell(density::testing::make_cell({2.6}, kLmaxv, 1, 1, kNrad, 12.0 / kNrad)) {
        stage.setup.atom_sort = {0};
        const auto& rv = stage.potential.sorts[0].rv[0];
        for (int i = 0; i <= kNrad; ++i) cell.meshes.vsph(i, 0, 0) = rv[static_cast<std::size_t>(i)];
        // A smooth complex potential in every non-spherical component.
        for (int c = 1; c < cell.comps.NLMC; ++c)
            for (int i = 0; i <= kNrad; ++i) {
                const double r = cell.meshes.r(i, 0);
                cell.pot.V_MT(i, c, 0, 0, 0) = cplx(0.2 + 0.1 * c, 0.05 * c) * r * r * std::exp(-r);
            }
        in.layout = &cell.layout;
        in.comps = &cell.comps;
        in.meshes = &cell.meshes;
        in.SMT = {2.6};
        in.LMAXT = {3};
        in.LMAXB = {2};
        in.LRTV = {0};
        in.NKAP = {2};
        in.gaunt = &gaunt;
        // A different record for every tail-energy pair, heads and tails.
        in.records = [](long long number) {
            std::mt19937 gen(static_cast<unsigned>(number));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            density::BandRecord b;
            b.lb = 9;
            b.lt = 16;
            for (auto* m : {&b.hh, &b.th, &b.ht, &b.tt}) {
                const std::size_t n = m == &b.hh ? 81 : m == &b.tt ? 256 : 144;
                for (std::size_t i = 0; i < n; ++i) m->push_back(cplx(u(gen), u(gen)));
            }
            return b;
        };
    }

    // The stage at the fixture's energies moved by `shift`, bound as the
    // band mode binds it.
    void stage_at(double shift) {
        potpar::ParameterArrays& a = stage.arrays;
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l <= 3; ++l) a.ENU(l, 0, k, 0, 0) = -0.2 + 0.15 * k + 0.1 * l + shift;
        potpar::BND_POTPAR(stage.context(), 0);
        in.orbitals = valence_orbitals(stage.setup, stage.arrays);
    }

    // Σ over the non-spherical components of ∫ V conj(ρ) r² dr.
    cplx potential_integral(double shift) {
        stage_at(shift);
        density::RHOFULL(in, cell.rho);
        const auto rows = static_cast<std::size_t>(kNrad + 1);
        std::vector<cplx> f(rows), fi(rows);
        cplx sum{};
        for (int c = 1; c < cell.comps.NLMC; ++c) {
            for (int i = 0; i <= kNrad; ++i) {
                const double r = cell.meshes.r(i, 0);
                f[static_cast<std::size_t>(i)] = cell.pot.V_MT(i, c, 0, 0, 0) * std::conj(cell.rho.RHO_MT(i, c, 0, 0, 0)) *
                                                  r * r * cell.meshes.drdx(i, 0);
            }
            radial::LIB_CSIMPSON(cell.meshes.HRAD[0], f, fi);
            sum += fi.back();
        }
        return sum;
    }
};

TEST(EnergyDerivativeDensity, RhoDotIsTheEnergyDerivativeOfThePotentialIntegral) {
    DerivativeCase c;
    const double delta = 1e-3;
    const cplx fd = (c.potential_integral(delta) - c.potential_integral(-delta)) / (2 * delta);
    c.stage_at(0.0);
    engine::testing::CapturedOutput quiet;
    const density::PulayTable t = density::RHODOT(c.in, c.cell.pot, 1);
    ASSERT_EQ(t.values.size(), 1u);
    // They agree to 1.8e-5 of the value for δ from 5e-4 to 2e-3 Ry: what is
    // left is the radial mesh's (φ̈ by differences of φ̇, the Wronskian to the
    // mesh accuracy), not the difference quotient's.
    EXPECT_LT(std::abs(t(0, 0, 0) - fd), 5e-5 * std::abs(fd)) << t(0, 0, 0) << " against " << fd;
    // Without the φ terms of the derivatives (the stage's derivative
    // coefficients) the table is far off: the check tells them apart.
    c.in.orbitals.hd_b = c.in.orbitals.td_b = [](int, int, int, int, int) { return cplx{}; };
    const density::PulayTable without = density::RHODOT(c.in, c.cell.pot, 1);
    EXPECT_GT(std::abs(without(0, 0, 0) - fd), 0.1 * std::abs(fd)) << without(0, 0, 0);
}

}  // namespace
}  // namespace bandmode
