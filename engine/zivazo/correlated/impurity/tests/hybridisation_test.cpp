// The hybridisation function and its bath: the representations of Delta,
// the Dyson identity with the bath Green function, an isolated level, and
// the bath fits against the poles a hybridisation was made of.
#include "impurity/hybridisation.h"
#include "impurity/shell_problem.h"

#include "dmftmesh/frequency_mesh.h"
#include "closed_form.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::testing::run_until_stop;
using impurity::cplx;
using impurity::MeshMatrix;
using impurity::PoleSet;
using impurity::ShellMatrix;
using impurity::testing::inverse2;

// Fermionic frequencies i (2n + 1) pi T for n = 0 to last, so last + 1 points: T = 0.05 and last =
// 3 give four, from about 0.157i to 1.100i.
std::vector<cplx> matsubara(double t, int last) {
    std::vector<cplx> z;
    for (int n = 0; n <= last; ++n) z.emplace_back(0.0, (2 * n + 1) * M_PI * t);
    return z;
}

// Input for the Delta tests: two orbitals on four Matsubara points. b is upper triangular and e is
// not Hermitian, so a transposed index in the tested code changes the result. delta and last start
// empty and receive the output of IMP_HYBFUN.
struct Model {
    std::vector<cplx> z = matsubara(0.05, 3);
    MeshMatrix g{3, 2}, sigma{3, 2}, delta{3, 2};
    ShellMatrix e{2}, b{2}, v{2}, last{2};
    Model() {
        e(1, 1) = -0.3;
        e(2, 2) = 0.2;
        e(1, 2) = cplx(0.05, 0.02);
        e(2, 1) = cplx(0.04, -0.01);
        b(1, 1) = 1.1;
        b(2, 2) = 0.9;
        b(1, 2) = 0.03;
        v(1, 1) = 0.15;
        v(2, 2) = -0.05;
        for (int n = 0; n <= 3; ++n)
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) {
                    // The weights 1 and 0.3 keep g invertible on these points, which inverse2
                    // needs because it divides by the determinant.
                    g(n, i, j) = (i == j ? 1.0 : 0.3) / (z[static_cast<std::size_t>(n)] - 0.1 * i + 0.05 * j);
                    // A constant plus a pole at 0.7, so the self-energy has both a static part and
                    // a part that varies with frequency.
                    sigma(n, i, j) = cplx(0.1 * i, -0.02 * j) + (i == j ? 0.2 : 0.05) / (z[static_cast<std::size_t>(n)] - 0.7);
                }
    }
    // One element of Delta = (z + mu) B - E + V - Sigma - G^-1, the reference for IMP_HYBFUN. V
    // and Sigma enter with opposite signs, so a self-energy equal to V at a point drops out.
    cplx full(int n, int i, int j, double chem) const {
        const ShellMatrix gi = inverse2(g.slot(n));
        return (z[static_cast<std::size_t>(n)] + chem) * b(i, j) - e(i, j) + v(i, j) - sigma(n, i, j) - gi(i, j);
    }
};

TEST(HybridisationFunction, Representations) {
    Model m;
    // The third value is the chemical potential, which has to match the 0.12 passed to full(). The
    // final 2 selects the Matsubara axis; the diagonal case further down switches it to 1, the
    // real axis.
    impurity::HybridisationSettings hs{impurity::kDelfunFull, 0.0, 0.12, 2};
    impurity::IMP_HYBFUN(m.g, m.e, m.b, m.sigma, m.v, m.delta, m.last, hs, m.z);
    for (int n = 0; n <= 3; ++n)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_LT(std::abs(m.delta(n, i, j) - m.full(n, i, j, 0.12)), 1e-13);
    EXPECT_EQ(m.last(1, 2), m.delta(3, 1, 2));  // Matsubara: the last point

    MeshMatrix eigen(3, 2);
    // The eigen representation has to lead back to the same full matrix, off-diagonal elements
    // included; the bound is wider than for the direct form.
    hs.delfun = impurity::kDelfunEigen;
    engine::testing::CapturedOutput out;
    impurity::IMP_HYBFUN(m.g, m.e, m.b, m.sigma, m.v, eigen, m.last, hs, m.z);
    EXPECT_EQ(out.lines_containing("rep for"), 0);
    for (int n = 0; n <= 3; ++n)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_LT(std::abs(eigen(n, i, j) - m.delta(n, i, j)), 1e-10);

    MeshMatrix diagonal(3, 2);
    hs.delfun = impurity::kDelfunDiagonal;
    hs.grid = 1;
    impurity::IMP_HYBFUN(m.g, m.e, m.b, m.sigma, m.v, diagonal, m.last, hs, m.z);
    EXPECT_EQ(diagonal(1, 1, 2), cplx(0.0));
    EXPECT_LT(std::abs(diagonal(1, 2, 2) - m.delta(1, 2, 2)), 1e-13);  // the full inverse's diagonal
    EXPECT_EQ(m.last(1, 1), cplx(0.0));  // real axis: no last value

    // Starting from a filled copy makes the test meaningful: a call that cleared or recomputed the
    // array with other settings could not pass for one that left it alone.
    MeshMatrix untouched = m.delta;
    hs.delfun = impurity::kDelfunNone;
    impurity::IMP_HYBFUN(m.g, m.e, m.b, m.sigma, m.v, untouched, m.last, hs, m.z);
    EXPECT_EQ(untouched.slot(2)(1, 2), m.delta(2, 1, 2));
}

TEST(HybridisationFunction, DysonIdentityAndIsolatedLevel) {
    Model m;
    // One s shell on the same four points. It takes v as its static self-energy, so that
    // IMP_HYBFUN and build_bath_green work from the same levels, overlap and static part.
    impurity::ShellProblem p(0, 3, 1, 1, 1);
    p.inverse_overlap = m.b;
    p.local_levels = m.e;
    p.sigma_inf = m.v;
    p.sigma = m.sigma;
    impurity::HybridisationSettings hs{impurity::kDelfunFull, 0.0, 0.07, 2};
    impurity::IMP_HYBFUN(m.g, p.local_levels, p.inverse_overlap, p.sigma, p.sigma_inf, p.delta, m.last, hs, m.z);
    // Both calls need the same chemical potential. The bath inverse is (z + mu) B - E + V - Delta,
    // and with Delta inserted everything cancels except G^-1 + Sigma; two different values would
    // leave their difference times B.
    ASSERT_EQ(impurity::build_bath_green(p, m.z, 0.07), -1);
    for (int n = 0; n <= 3; ++n) {
        const ShellMatrix gbi = inverse2(p.bath_green.slot(n)), gi = inverse2(m.g.slot(n));
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_LT(std::abs(gbi(i, j) - (gi(i, j) + m.sigma(n, i, j))), 1e-12);
    }

    // An isolated level: G = ((z + mu) B - E)^-1 with no self-energy.
    impurity::ShellProblem q(0, 3, 1, 1, 1);
    // Only the overlap and the levels are set; sigma and sigma_inf stay at zero, as the isolated
    // level requires.
    q.inverse_overlap = m.b;
    q.local_levels = m.e;
    MeshMatrix g(3, 2);
    for (int n = 0; n <= 3; ++n) {
        ShellMatrix a(2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) a(i, j) = (m.z[static_cast<std::size_t>(n)] + 0.07) * m.b(i, j) - m.e(i, j);
        g.set_slot(n, inverse2(a));
    }
    // Here G^-1 equals (z + mu) B - E exactly, so Delta must vanish and the bath Green function
    // must be g itself.
    impurity::IMP_HYBFUN(g, q.local_levels, q.inverse_overlap, q.sigma, q.sigma_inf, q.delta, m.last, hs, m.z);
    ASSERT_EQ(impurity::build_bath_green(q, m.z, 0.07), -1);
    for (int n = 0; n <= 3; ++n)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                EXPECT_LT(std::abs(q.delta(n, i, j)), 1e-13);
                EXPECT_LT(std::abs(q.bath_green(n, i, j) - g(n, i, j)), 1e-13);
            }
}

// A bath of poles (v2 = V^2 at e) on a mesh: on the real axis with a small
// broadening, on the Matsubara axis exactly.
struct Bath {
    // The two lists run in parallel: at() takes its length from v2 and reads e at the same index.
    std::vector<double> v2, e;
    cplx at(cplx z) const {
        cplx d{};
        for (std::size_t p = 0; p < v2.size(); ++p) d += v2[p] / (z - e[p]);
        return d;
    }
};

struct RealMesh {
    std::vector<cplx> z;
    std::vector<double> w;
    // last counts intervals, so there are last + 1 points: -3 to 3 with last = 6000 gives a step
    // of 0.001. The Simpson weights are made for that same step, and eta is the imaginary part of
    // each point.
    RealMesh(double lo, double hi, int last, double eta) {
        const double h = (hi - lo) / last;
        w = dmftmesh::simpson_weights(last, h);
        for (int k = 0; k <= last; ++k) z.emplace_back(lo + k * h, eta);
    }
};

MeshMatrix one_orbital(const Bath& b, const std::vector<cplx>& z) {
    // The mesh is sized by its last index, not by its number of points: 61 frequencies give 60.
    MeshMatrix d(static_cast<int>(z.size()) - 1, 1);
    for (std::size_t k = 0; k < z.size(); ++k) d(static_cast<int>(k), 1, 1) = b.at(z[k]);
    return d;
}

// Settings for a single run over one orbital. Only the kind of fit, the number of poles and the
// axis differ between the callers; a test that wants Delta rebuilt sets delrat afterwards.
impurity::BathFitSettings fit(int delint, int npld, int grid) {
    impurity::BathFitSettings f;
    f.delint = delint;
    f.npld = npld;
    f.grid = grid;
    f.kstates = {{1}};
    f.temp = 0.001;
    f.obnd = 2.0;
    return f;
}

// The weights and levels of the fitted poles, sorted by level.
std::vector<std::pair<double, double>> poles(const PoleSet& b, int npld) {
    // Entry 2 of the pole set holds the level, and the weight is the product of the hoppings in
    // entries 0 and 1. The level comes first in the pair so that the sort orders by it, whatever
    // order the fit numbered its poles in.
    std::vector<std::pair<double, double>> out;
    for (int p = 1; p <= npld; ++p) out.emplace_back(b[2](1, 1, p).real(), (b[0](1, 1, p) * b[1](1, 1, p)).real());
    std::sort(out.begin(), out.end());
    return out;
}

// On the real axis a bath pole is a narrow normalised Gaussian in the
// density -Im Delta / pi, so that its moments are the pole's (up to the
// width squared in the second moment).
MeshMatrix real_axis_bath(const Bath& b, const RealMesh& mesh, double width) {
    MeshMatrix d(static_cast<int>(mesh.z.size()) - 1, 1);
    // Only the real part of a mesh point is used, since the broadening is in the Gaussian. A width
    // of 0.01 covers ten steps of the 0.001 mesh, enough for the integration to resolve each peak.
    // The factor -pi turns the density into Im Delta.
    for (std::size_t k = 0; k < mesh.z.size(); ++k) {
        double rho = 0.0;
        for (std::size_t p = 0; p < b.v2.size(); ++p) {
            const double x = (mesh.z[k].real() - b.e[p]) / width;
            rho += b.v2[p] * std::exp(-0.5 * x * x) / (width * std::sqrt(2.0 * M_PI));
        }
        d(static_cast<int>(k), 1, 1) = cplx(0.0, -M_PI * rho);
    }
    return d;
}

TEST(BathFits, MomentFitsMeasureTheBathDensity) {
    engine::testing::CapturedOutput quiet;
    const RealMesh mesh(-3.0, 3.0, 6000, 0.0);
    const Bath two{{0.04, 0.09}, {-0.5, 0.6}};
    MeshMatrix d = real_axis_bath(two, mesh, 0.01);
    PoleSet b(1, 2);
    // The bath has one pole on each side of zero, and both have to come back with level and
    // weight.
    impurity::IMP_HYBINT(d, b, fit(2, 2, 1), mesh.z, mesh.w);
    auto p = poles(b, 2);
    EXPECT_NEAR(p[0].first, -0.5, 1e-6);
    EXPECT_NEAR(p[0].second, 0.04, 1e-6);
    EXPECT_NEAR(p[1].first, 0.6, 1e-6);
    EXPECT_NEAR(p[1].second, 0.09, 1e-6);

    // Two poles on each side of the Fermi level.
    const Bath four{{0.02, 0.05, 0.03, 0.06}, {-1.2, -0.4, 0.3, 1.1}};
    MeshMatrix d4 = real_axis_bath(four, mesh, 0.01);
    PoleSet b4(1, 4);
    impurity::IMP_HYBINT(d4, b4, fit(4, 4, 1), mesh.z, mesh.w);
    p = poles(b4, 4);
    // Separating two poles on one side takes moments beyond the first, and there the Gaussian adds
    // terms of the order of its width squared, 1e-4. The bounds are therefore wider than for the
    // two-pole fit.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[static_cast<std::size_t>(i)].first, four.e[static_cast<std::size_t>(i)], 1e-3);
        EXPECT_NEAR(p[static_cast<std::size_t>(i)].second, four.v2[static_cast<std::size_t>(i)], 1e-4);
    }

    // Any even number of poles: half from each side of the Fermi level.
    PoleSet bn(1, 4);
    // A fresh Delta for each fit, because IMP_HYBINT takes it by non-const reference and can
    // rebuild it from the fitted poles.
    MeshMatrix dn = real_axis_bath(four, mesh, 0.01);
    impurity::IMP_HYBINT(dn, bn, fit(impurity::kDelintMomn, 4, 1), mesh.z, mesh.w);
    p = poles(bn, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[static_cast<std::size_t>(i)].first, four.e[static_cast<std::size_t>(i)], 1e-3);
        EXPECT_NEAR(p[static_cast<std::size_t>(i)].second, four.v2[static_cast<std::size_t>(i)], 1e-4);
    }

    // The histogram fit sees the same weights in windows around its levels.
    const Bath spread{{0.04, 0.09, 0.05}, {-2.0, 0.0, 2.0}};
    MeshMatrix dg = real_axis_bath(spread, mesh, 0.01);
    PoleSet bg(1, 3);
    // This fit needs its levels beforehand, so they are put at the peaks before the call and only
    // the weights are compared.
    for (int t = 1; t <= 3; ++t) bg[2](1, 1, t) = spread.e[static_cast<std::size_t>(t - 1)];
    impurity::IMP_HYBINT(dg, bg, fit(impurity::kDelintGrid, 3, 1), mesh.z, mesh.w);
    p = poles(bg, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[static_cast<std::size_t>(i)].second, spread.v2[static_cast<std::size_t>(i)], 1e-6);
}

TEST(BathFits, MatsubaraFitsRecoverTheirPolesAndRebuild) {
    engine::testing::CapturedOutput quiet;
    // The 61 points reach from about 0.063i to 7.6i, well beyond the levels at -0.5 and 0.6.
    const std::vector<cplx> z = matsubara(0.02, 60);
    const std::vector<double> w(z.size(), 1.0);
    const Bath two{{0.04, 0.09}, {-0.5, 0.6}};
    // The conj fit also restarts from stored poles of which one has a zero
    // hopping or a level at zero: such a parameter still moves.
    struct Start {
        // The v values here are plain hoppings, unlike the squared ones in Bath: a v2 of 0.3 is a
        // weight of 0.09.
        int kind;
        double v1, e1, v2, e2;
    };
    // The first two rows are all zero, a start without stored poles. The third has a zero first
    // hopping and the fourth a zero first level.
    for (const Start& t : {Start{impurity::kDelintPade, 0, 0, 0, 0}, Start{impurity::kDelintConj, 0, 0, 0, 0},
                           Start{impurity::kDelintConj, 0.0, -0.4, 0.3, 0.5}, Start{impurity::kDelintConj, 0.2, 0.0, 0.3, 0.5}}) {
        const int kind = t.kind;
        MeshMatrix d = one_orbital(two, z);
        PoleSet b(1, 2);
        // Equal values in both hopping entries make the starting weight v1 squared.
        b[0](1, 1, 1) = b[1](1, 1, 1) = t.v1;
        b[2](1, 1, 1) = t.e1;
        b[0](1, 1, 2) = b[1](1, 1, 2) = t.v2;
        b[2](1, 1, 2) = t.e2;
        b[3](1, 1, 1) = b[3](1, 1, 2) = 1.0;
        SCOPED_TRACE("start " + std::to_string(t.v1) + " " + std::to_string(t.e1) + " " + std::to_string(t.v2) + " " +
                     std::to_string(t.e2));
        auto f = fit(kind, 2, 2);
        f.delrat = impurity::kDelratRatint;
        impurity::IMP_HYBINT(d, b, f, z, w);
        const auto p = poles(b, 2);
        // The conj fit moves its parameters step by step from a start, so it gets a bound ten
        // times wider than the Pade fit.
        const double tol = kind == impurity::kDelintPade ? 1e-4 : 1e-3;
        EXPECT_NEAR(p[0].first, -0.5, tol) << kind;
        EXPECT_NEAR(p[0].second, 0.04, tol) << kind;
        EXPECT_NEAR(p[1].first, 0.6, tol) << kind;
        EXPECT_NEAR(p[1].second, 0.09, tol) << kind;
        // ratint: Delta is now the bath of the fitted poles.
        const Bath fitted{{p[0].second, p[1].second}, {p[0].first, p[1].first}};
        // Delta is compared with the fitted poles and not with the exact bath, so the tight bound
        // measures the rebuilding alone and not the error of the fit.
        for (int k = 0; k <= 60; ++k) EXPECT_LT(std::abs(d(k, 1, 1) - fitted.at(z[static_cast<std::size_t>(k)])), 1e-12);
    }
}

TEST(BathFits, NoFitOnlyPrintsAndEmptyRunsNothing) {
    const std::vector<cplx> z = matsubara(0.02, 3);
    const std::vector<double> w(z.size(), 1.0);
    MeshMatrix d = one_orbital(Bath{{0.1}, {0.2}}, z);
    const MeshMatrix before = d;
    PoleSet b(1, 1);
    b[2](1, 1, 1) = 0.25;
    // Hoppings of 0.5 give the printed weight 0.5 * 0.5 = 0.25.
    b[0](1, 1, 1) = b[1](1, 1, 1) = 0.5;
    {
        engine::testing::CapturedOutput out;
        impurity::IMP_HYBINT(d, b, fit(impurity::kDelintNone, 1, 2), z, w);
        EXPECT_EQ(out.lines(), (std::vector<std::string>{" Hybridization  Pole Expansion Results:",
                                                          " iDeg  Pole     Position        Weight",
                                                          "   1     1    0.25000        0.25000    "}));
    }
    // Without a fit Delta must stay equal to the last bit, hence the exact comparison.
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(d(k, 1, 1), before(k, 1, 1));
    engine::testing::CapturedOutput out;
    auto empty = fit(2, 2, 1);
    // A run whose kstates are all zero has no orbitals, so not even the heading is printed.
    empty.kstates = {{0}};
    impurity::IMP_HYBINT(d, b, empty, z, w);
    EXPECT_TRUE(out.str().empty());
}

TEST(BathFits, RefusedCombinations) {
    const std::vector<cplx> z = matsubara(0.02, 3);
    const std::vector<double> w(z.size(), 1.0);
    struct Case {
        int delint, npld, grid;
        const char* message;
    };
    // Grid 1 is the real axis and 2 the imaginary one. Each row breaks one condition of its fit:
    // the first has two poles as MOM2 wants but the wrong axis, the second the right axis but
    // three poles.
    const Case cases[] = {
        {2, 2, 2, "<IMP_HYBINT>:: Grid should be REAL for MOM2 fit"},
        {2, 3, 1, "<IMP_HYBINT>:: Npld should be 2 for MOM2 fit"},
        {impurity::kDelintMomn, 3, 1, "<IMP_HYBINT>:: Npld should be Even for MOMN fit"},
        {impurity::kDelintGrid, 2, 2, "<IMP_HYBINT>:: Grid should be REAL for GRID fit"},
        {impurity::kDelintGrid, 1, 1, "<IMP_HYBINT>: NPLD.EQ.1 is not assumed"},
        {impurity::kDelintPade, 2, 1, "<IMP_HYBINT>:: Grid should be IMAG for PADE fit"},
        {5, 5, 1, "<IMP_HYBINT>:: MOM5 fit is not available"},
    };
    for (const auto& c : cases) {
        MeshMatrix d = one_orbital(Bath{{0.1}, {0.2}}, z);
        PoleSet b(1, std::max(c.npld, 1));
        // run_until_stop hands back the message of the stop, so the loop can go on to the next
        // case; Delta and the poles are made anew each time because a stopped call may leave them
        // half done.
        const auto s = run_until_stop([&] { impurity::IMP_HYBINT(d, b, fit(c.delint, c.npld, c.grid), z, w); });
        EXPECT_EQ(s.message, c.message);
    }
}

}  // namespace
