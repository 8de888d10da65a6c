// The step-weighted first-order potential: the convolution's orientation
// against the step function's own Fourier integral, the identity table, the
// moving-sphere term as the derivative of the step product under the
// displacement, and the stop for a difference missing from the list.

#include "lrt_scf/step_potential.h"

#include "response_cell.h"

#include "engine/testing/run_until_stop.h"
#include "numkernels/difference_convolution.h"
#include "potential/step_product.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;

// Spheres without inversion symmetry, so that the step function's
// coefficients are complex and a reversed difference would show.
scfsetup::SphereSet spheres(const ResponseGeometry& geo) {
    scfsetup::SphereSet s;
    s.par = geo.par;
    s.vcell = geo.vcell;
    s.tau = {{0.0, 0.0, 0.0}, {0.3, 0.45, 0.6}};
    s.smt = {1.4, 1.1};
    return s;
}

// Both ways of taking the product, the plain pair sums and the run's
// step-function table, against the step function's own Fourier integral.
TEST(StepPotential, ProductPicksTheStepFunctionAtTheWaveDifference) {
    Cell c = make_cell(1.5, 1, 2, 2.0, 60, 0.1);
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    const scfsetup::SphereSet sph = spheres(c.geo);
    potential::StepProductCache cache;
    for (potential::StepProductCache* table : {static_cast<potential::StepProductCache*>(nullptr), &cache}) {
        SCOPED_TRACE(table ? "the run's table" : "pair sums");
        const StepInputs in{&pw, &sph, nullptr, 1, table};
        const int h = 5;
        c.f.v_pw(h, 1, 0) = cplx(0.5, -2.0);
        density::PlaneWaveField out;
        out.allocate(c.geo.nplw(), 2, 1);
        out(3, 0, 0) = 99.0;  // overwritten
        LRT_STEPPOT(0, 0, {0.1, 0.0, 0.2}, c.geo, in, c.f, out);
        const lattice::Vec3& Gh = c.geo.gplw[static_cast<std::size_t>(h)];
        for (int i = 0; i <= c.geo.nplw(); ++i) {
            const lattice::Vec3& Gi = c.geo.gplw[static_cast<std::size_t>(i)];
            const cplx th = scfsetup::LIB_PHASES(sph, {Gh[0] - Gi[0], Gh[1] - Gi[1], Gh[2] - Gi[2]});
            EXPECT_LT(std::abs(out(i, 1, 0) - th * cplx(0.5, -2.0)), 1e-12) << i;
            EXPECT_EQ(out(i, 0, 0), cplx{}) << i;
        }
    }
    EXPECT_EQ(cache.builds(), 1);
    EXPECT_EQ(cache.table_for(pw, sph).waves(), static_cast<std::size_t>(c.geo.nplw() + 1));  // the table was used
}

TEST(StepPotential, ZeroDifferenceOnlyTableIsTheIdentity) {
    Cell c = make_cell(1.5, 1, 1, 2.0, 60, 0.1);
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    std::vector<cplx> table(static_cast<std::size_t>(pw.NG2PLW + 1));
    table[static_cast<std::size_t>(pw.INDG2[pw.diff_index({0, 0, 0})])] = 1.0;
    std::vector<cplx> v(static_cast<std::size_t>(pw.NPLW + 1)), out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = cplx(std::cos(double(i)), 0.1 * double(i));
    difference_convolution(pw, table, v, out, 1.0, "TEST");
    EXPECT_EQ(out, v);
}

// Moving atom 2 by u changes the step product of the ground-state potential
// by −u·(the table of MTSTEP_FTGRAD) convolved with it: the phonon term is
// the derivative of Θ·V0 with respect to the atom's position.
TEST(StepPotential, MovingSphereTermIsTheDerivativeOfTheStepProduct) {
    Cell c = make_cell(1.5, 1, 1, 2.0, 60, 0.1);
    c.geo.scheme = kPhonons;
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    const scfsetup::SphereSet sph = spheres(c.geo);
    density::PlaneWaveField v0;
    v0.allocate(c.geo.nplw(), 1, 1);
    for (int g = 0; g <= c.geo.nplw(); ++g) v0(g, 0, 0) = cplx(1.0 / (1 + g), 0.3 * std::sin(double(g)));
    const lattice::Vec3 zero{};
    const std::size_t np = static_cast<std::size_t>(c.geo.nplw() + 1);
    auto step_product = [&](int dir, double shift) {
        scfsetup::SphereSet moved = sph;
        moved.tau[1][static_cast<std::size_t>(dir)] += shift / c.geo.par;
        const std::vector<cplx> th =
            scfsetup::MAKEPLW_WINT(moved, std::span<const lattice::Vec3>(pw.G2PLW.data(), pw.G2PLW.size()));
        std::vector<cplx> out(np);
        difference_convolution(pw, th, std::span<const cplx>(&v0(0, 0, 0), np), out, 1.0, "TEST");
        return out;
    };
    const double d = 1e-5;
    std::vector<std::vector<cplx>> D(3);
    for (int dir = 0; dir < 3; ++dir) {
        const auto p = step_product(dir, d), m = step_product(dir, -d);
        for (std::size_t i = 0; i < np; ++i) D[static_cast<std::size_t>(dir)].push_back((p[i] - m[i]) / (2 * d));
    }
    for (int ipol : {-1, 0, 1}) {
        const StepInputs in{&pw, &sph, &v0, 1};
        density::PlaneWaveField plain, moved;
        plain.allocate(c.geo.nplw(), 1, 1);
        moved.allocate(c.geo.nplw(), 1, 1);
        Cell b = make_cell(1.5, 1, 1, 2.0, 60, 0.1);
        LRT_STEPPOT(ipol, 1, zero, b.geo, in, b.f, plain);  // band scheme: no term, and a zero potential
        LRT_STEPPOT(ipol, 1, zero, c.geo, in, c.f, moved);
        const double r = 0.7071067811865475;
        for (std::size_t i = 0; i < np; ++i) {
            const cplx x = D[0][i], y = D[1][i], z = D[2][i];
            const cplx want = ipol == 0 ? z : ipol == -1 ? (x - cplx(0, 1) * y) * r : -(x + cplx(0, 1) * y) * r;
            EXPECT_EQ(plain(static_cast<int>(i), 0, 0), cplx{});
            EXPECT_LT(std::abs(moved(static_cast<int>(i), 0, 0) - want), 1e-6 * (1.0 + std::abs(want))) << ipol << " " << i;
        }
    }
    // The restart mode leaves the term out.
    const StepInputs restart{&pw, &sph, &v0, 2};
    density::PlaneWaveField out;
    out.allocate(c.geo.nplw(), 1, 1);
    LRT_STEPPOT(0, 1, zero, c.geo, restart, c.f, out);
    for (const cplx& x : out.data()) EXPECT_EQ(x, cplx{});
}

// On a set of waves large enough that the products go through the box of
// differences (the run's table present), the step product and the moving
// sphere's term are the plain pair sums to rounding, for every polarisation
// and either atom.
TEST(StepPotential, BoxRouteGivesThePairSums) {
    Cell c = make_cell(5.0, 1, 1, 2.0, 60, 0.1);
    c.geo.scheme = kPhonons;
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    const numkernels::DifferenceBox box(std::span<const std::array<int, 3>>(pw.KVEC.data(), np));
    ASSERT_GT(static_cast<double>(np) * static_cast<double>(np), box.cost()) << "the set no longer takes the box";
    const scfsetup::SphereSet sph = spheres(c.geo);
    density::PlaneWaveField v0;
    v0.allocate(c.geo.nplw(), 1, 1);
    for (int g = 0; g <= c.geo.nplw(); ++g) {
        v0(g, 0, 0) = cplx(1.0 / (1 + g), 0.3 * std::sin(double(g)));
        c.f.v_pw(g, 0, 0) = cplx(0.2 * std::cos(0.3 * g), 1.0 / (2 + g));
    }
    const lattice::Vec3 q{0.1, 0.0, 0.2};
    struct Case {
        int ipol, iatom;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    potential::StepProductCache cache;
    for (const Case& k : cases) {
        density::PlaneWaveField plain, boxed;
        plain.allocate(c.geo.nplw(), 1, 1);
        boxed.allocate(c.geo.nplw(), 1, 1);
        LRT_STEPPOT(k.ipol, k.iatom, q, c.geo, StepInputs{&pw, &sph, &v0, 1}, c.f, plain);
        LRT_STEPPOT(k.ipol, k.iatom, q, c.geo, StepInputs{&pw, &sph, &v0, 1, &cache}, c.f, boxed);
        double largest = 0.0, diff = 0.0;
        for (std::size_t i = 0; i < plain.data().size(); ++i) {
            largest = std::max(largest, std::abs(plain.data()[i]));
            diff = std::max(diff, std::abs(plain.data()[i] - boxed.data()[i]));
        }
        EXPECT_GT(largest, 1e-3) << k.ipol << " " << k.iatom;
        EXPECT_LT(diff, 1e-12 * largest) << k.ipol << " " << k.iatom;
    }
}

TEST(StepPotential, DifferenceMissingFromTheListStopsNamingTheWaves) {
    Cell c = make_cell(1.5, 1, 1, 2.0, 60, 0.1);
    scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    pw.INDG2[pw.diff_index({1, 0, 0})] = -1;
    std::vector<cplx> table(static_cast<std::size_t>(pw.NG2PLW + 1), 1.0), v(static_cast<std::size_t>(pw.NPLW + 1)),
        out(v.size());
    const auto stop = engine::testing::run_until_stop([&] { difference_convolution(pw, table, v, out, 1.0, "LRT_STEPPOT"); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("<LRT_STEPPOT>"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("is not in the difference list"), std::string::npos) << stop.printed;
}

}  // namespace
}  // namespace lrt_scf
