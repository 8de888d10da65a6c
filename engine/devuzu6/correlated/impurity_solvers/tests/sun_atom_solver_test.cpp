// The self-consistent SU(N) atom against closed forms: without hybridisation
// it is the atom (Boltzmann probabilities from E(n) = n eps + U n(n-1)/2 and
// the Green function of the binomially weighted transitions); one orbital is
// the resonant level, whose occupation is a digamma function; with a bath
// its Green function is the Hubbard-I function of the probabilities it
// returns; half filling keeps particle-hole symmetry; a singular resolvent
// stops the run.

#include "impurity_solvers/sun_atom.h"
#include "matsubara_mesh.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

double choose(int n, int k) {
    double c = 1.0;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// M + 1 plain Matsubara frequencies, each summed with weight 1.
using Mesh = testing::MatsubaraMesh;

struct Solved {
    SunAtomResult result;
    std::vector<std::string> lines;
};

Solved solve(int ndeg, double upar, double zocc, double eloc, const Mesh& mesh, const std::vector<cplx>& delta) {
    const auto history = engine::testing::unique_temp_path("sunatm-history");
    Solved run;
    const auto stop = engine::testing::run_until_stop(
        [&] { run.result = SUNATM(ndeg, 0.5, upar, zocc, eloc, mesh.kernel, delta, history); });
    std::filesystem::remove(history);
    EXPECT_FALSE(stop.stopped) << stop.message;
    run.lines = stop.lines();
    return run;
}

// The transitions' weights w(k) = binom(N-1, k) (P(k) + P(k+1)).
std::vector<double> transition_weights(int n, const std::vector<double>& p) {
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        w[static_cast<std::size_t>(k)] =
            choose(n - 1, k) * (p[static_cast<std::size_t>(k)] + p[static_cast<std::size_t>(k + 1)]);
    return w;
}

cplx atomic_green(int n, double upar, double eloc, const std::vector<double>& w, cplx z) {
    cplx g{};
    for (int k = 0; k < n; ++k) g += w[static_cast<std::size_t>(k)] / (z - eloc - upar * k);
    return g;
}

TEST(SunAtomSolver, WithoutHybridisationItIsTheAtom) {
    struct Case {
        int n;
        double upar, eloc, temp;
    };
    for (const Case c : {Case{2, 1.0, -0.3, 0.2}, Case{3, 0.8, -0.9, 0.25}, Case{4, 0.6, -0.5, 0.3}}) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        const Mesh mesh(c.temp, 100000);
        const std::vector<cplx> delta(mesh.z.size(), cplx{});
        const Solved run = solve(c.n, c.upar, -1.0, c.eloc, mesh, delta);
        const SunAtomResult& r = run.result;
        EXPECT_TRUE(r.converged);

        std::vector<double> boltz(static_cast<std::size_t>(c.n + 1));
        double zsum = 0.0, nsum = 0.0;
        for (int k = 0; k <= c.n; ++k) {
            const double e = k * c.eloc + c.upar * k * (k - 1) / 2.0;
            boltz[static_cast<std::size_t>(k)] = std::exp(-e / c.temp);
            zsum += choose(c.n, k) * boltz[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k <= c.n; ++k) {
            boltz[static_cast<std::size_t>(k)] /= zsum;
            nsum += k * choose(c.n, k) * boltz[static_cast<std::size_t>(k)];
            EXPECT_NEAR(r.prob[static_cast<std::size_t>(k)], boltz[static_cast<std::size_t>(k)], 2e-5) << "P(" << k << ")";
        }
        EXPECT_NEAR(r.zhub, nsum, 5e-5);
        const std::vector<double> w = transition_weights(c.n, boltz);
        for (std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{500}})
            EXPECT_LT(std::abs(r.gimp[m] - atomic_green(c.n, c.upar, c.eloc, w, mesh.z[m])), 2e-5) << "m = " << m;
        // The last point carries the static self-energy U (N - 1) n_d.
        EXPECT_NEAR(r.sigma.back().real(), c.upar * (c.n - 1) * nsum / c.n, 5e-5);
        EXPECT_EQ(r.sigma.back().imag(), 0.0);
        EXPECT_EQ(r.dimp, 0.0);
        EXPECT_EQ(r.datm, 0.0);
        // Without a bath every transition's share of the hybridisation energy vanishes.
        for (double y : r.share) EXPECT_EQ(y, 0.0);
        ASSERT_GE(run.lines.size(), 9u + static_cast<std::size_t>(c.n));
        EXPECT_EQ(run.lines[0], " Solving impurity model:");
        EXPECT_EQ(run.lines[4], " Ndeg = " + std::string(4, ' ') + std::to_string(c.n));
        const auto table = std::find(run.lines.begin(), run.lines.end(), " Correlational functions:");
        ASSERT_LT(table + 2 + c.n, run.lines.end());
        EXPECT_EQ(*(table + 1), "    n    <Xnn>       <Ynn>");
        EXPECT_EQ((table + 2 + c.n)->substr(0, 18), " Sum =  1.0000    ");
    }
}

// One orbital in a flat band, delta(i w) = -i Gamma: G = 1 / (i w - eps + i
// Gamma), no self-energy, and n = 1/2 - Im psi(1/2 + (Gamma + i eps) /
// (2 pi T)) / pi = 0.299973019050 at T = 0.05, eps = 0.3, Gamma = 0.4
// (mpmath, also as the infinite Matsubara sum).  The finite mesh misses
// eps / (2 pi^2 T M) = 1.5e-5.  The one-pole form follows the occupation
// that zocc names (the computed one when zocc is negative).
TEST(SunAtomSolver, OneOrbitalIsTheResonantLevel) {
    const double temp = 0.05, eloc = 0.3, gamma = 0.4, upar = 1.5, occ = 0.299973019050;
    const Mesh mesh(temp, 20000);
    const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -gamma));
    struct Case {
        double zocc, ztot;
    };
    for (const Case c : {Case{-1.0, occ}, Case{0.0, 0.0}, Case{0.75, 0.75}}) {
        SCOPED_TRACE("zocc = " + std::to_string(c.zocc));
        const Solved run = solve(1, upar, c.zocc, eloc, mesh, delta);
        const SunAtomResult& r = run.result;
        EXPECT_TRUE(r.converged);
        EXPECT_NEAR(r.prob[1], occ, 5e-5);
        EXPECT_NEAR(r.prob[0] + r.prob[1], 1.0, 1e-14);
        EXPECT_NEAR(r.zhub, r.prob[1], 1e-15);
        const double nd = r.zhub;
        EXPECT_NEAR(r.sig_inf, upar * (c.ztot - nd), 1e-4);
        EXPECT_NEAR(r.pole_v, upar * std::sqrt(occ * (1.0 - occ)), 1e-4);
        EXPECT_NEAR(r.pole_e, eloc + upar * (c.ztot - 1.0 + nd), 1e-4);
        EXPECT_EQ(r.pole_w, 1.0);
        // The self-energy is the constant of the one-pole form.
        for (std::size_t m : {std::size_t{0}, std::size_t{3}, mesh.z.size() - 1}) {
            EXPECT_LT(std::abs(r.sigma[m] - r.sig_inf), 1e-12);
            EXPECT_LT(std::abs(r.gimp[m] - 1.0 / (mesh.z[m] - eloc - r.sig_inf + cplx(0.0, gamma))), 1e-12);
        }
        // One transition: its share is the whole hybridisation energy.
        // G is that of the level moved by sig_inf, which is 0 when zocc is negative.
        if (c.zocc < 0.0) {
            EXPECT_NEAR(r.zsum, occ, 5e-5);
            EXPECT_NEAR(r.share[0], r.dimp, 1e-12);
        }
        EXPECT_EQ(r.share[1], 0.0);
        const auto xt = std::find_if(run.lines.begin(), run.lines.end(),
                                     [](const std::string& l) { return l.starts_with(" Xtrc = "); });
        ASSERT_NE(xt, run.lines.end());
        EXPECT_EQ(xt->substr(0, 22), " Xtrc =   0.0000    ; ");
    }
}

// With a bath the total of the transitions' functions is the Hubbard-I
// function G_at / (1 - delta G_at) of the probabilities the solver returns;
// the self-energy is moved by a constant so that its last point is the
// one-pole constant.  Half filling (eps = -U (N - 1) / 2) keeps P(n) =
// P(N - n), Re G = 0, n_d = 1/2, V = U/2 and the pole at the level's centre.
TEST(SunAtomSolver, WithABathItIsTheHubbardIFunctionOfItsProbabilities) {
    struct Case {
        int n;
        double upar, eloc;
    };
    const double temp = 0.1, vb = 0.5, eb = 0.2;
    for (const Case c : {Case{2, 2.0, -1.0}, Case{3, 1.2, -0.7}, Case{3, 1.5, -1.5}}) {
        SCOPED_TRACE("N = " + std::to_string(c.n) + ", eps = " + std::to_string(c.eloc));
        const Mesh mesh(temp, 2000);
        const bool half = c.eloc == -c.upar * (c.n - 1) / 2.0;
        std::vector<cplx> delta(mesh.z.size());
        for (std::size_t m = 0; m < delta.size(); ++m)
            delta[m] = half ? cplx(0.0, -0.3) : vb * vb / (mesh.z[m] - eb);
        const SunAtomResult r = solve(c.n, c.upar, -1.0, c.eloc, mesh, delta).result;
        EXPECT_TRUE(r.converged);
        const std::vector<double> w = transition_weights(c.n, r.prob);
        double total = 0.0;
        for (int k = 0; k <= c.n; ++k) total += choose(c.n, k) * r.prob[static_cast<std::size_t>(k)];
        EXPECT_NEAR(total, 1.0, 1e-12);
        auto hubbard1_sigma = [&](std::size_t m) {
            const cplx gat = atomic_green(c.n, c.upar, c.eloc, w, mesh.z[m]);
            return mesh.z[m] - c.eloc - delta[m] - (1.0 - delta[m] * gat) / gat;
        };
        const cplx moved = r.sig_inf - hubbard1_sigma(mesh.z.size() - 1);
        for (std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{30}, mesh.z.size() - 1})
            EXPECT_LT(std::abs(r.sigma[m] - (hubbard1_sigma(m) + moved)), 2e-5) << "m = " << m;
        EXPECT_EQ(r.sigma.back(), cplx(r.sig_inf, 0.0));
        if (half) {
            for (int k = 0; k <= c.n; ++k)
                EXPECT_NEAR(r.prob[static_cast<std::size_t>(k)], r.prob[static_cast<std::size_t>(c.n - k)], 1e-6);
            EXPECT_NEAR(r.zhub, c.n / 2.0, 1e-6);
            EXPECT_NEAR(r.zsum, c.n / 2.0, 1e-6);
            EXPECT_NEAR(r.pole_v, c.upar / 2.0, 1e-6);
            EXPECT_NEAR(r.pole_e, c.eloc + c.upar * (c.n - 1) / 2.0, 1e-6);
            for (std::size_t m : {std::size_t{0}, std::size_t{9}}) EXPECT_NEAR(r.gimp[m].real(), 0.0, 1e-6);
        }
    }
}

// A bath that makes the resolvent exactly singular at one frequency (one
// orbital, delta(i w_0) = i w_0 - eps) ends the run with the inversion text.
TEST(SunAtomSolver, ASingularResolventStopsTheRun) {
    const double eloc = 0.5;
    const Mesh mesh(0.1, 40);
    std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -0.2));
    delta[0] = mesh.z[0] - eloc;
    const auto history = engine::testing::unique_temp_path("sunatm-history");
    const auto stop = engine::testing::run_until_stop(
        [&] { (void)SUNATM(1, 0.5, 1.0, -1.0, eloc, mesh.kernel, delta, history); });
    std::filesystem::remove(history);
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.kind, engine::StopKind::fatal);
    EXPECT_NE(stop.message.find("<SUNATM_VMAT>: Inversion error"), std::string::npos) << stop.message;
}

// A bath far beyond the atom's scale (five orbitals, T = 0.1, U = 1, eps = 0,
// delta = 1e8 / (i w - 0.3) on 41 points) drives the mixed shares apart: the
// iterations stop after 300 with the line that says so, the last values are
// kept (the probabilities normalised, the first "Sum =" value 1) and the
// convergence line counts 300.  In a flat band of 1e6 (eps = -1) the mixer
// instead drives every probability to the floor, and the sum of the mixed
// probabilities ends the run.
TEST(SunAtomSolver, NoConvergenceAndAVanishingMixedSumRule) {
    const Mesh mesh(0.1, 40);
    {
        std::vector<cplx> delta(mesh.z.size());
        for (std::size_t m = 0; m < delta.size(); ++m) delta[m] = 1e8 / (mesh.z[m] - 0.3);
        const Solved run = solve(5, 1.0, -1.0, 0.0, mesh, delta);
        const SunAtomResult& r = run.result;
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.iterations, 300);
        EXPECT_GT(r.change_p, 1e-6);
        double total = 0.0;
        for (int k = 0; k <= 5; ++k) total += choose(5, k) * r.prob[static_cast<std::size_t>(k)];
        EXPECT_NEAR(total, 1.0, 1e-12);
        const auto none = std::find(run.lines.begin(), run.lines.end(), " No convergency in solving impurity model");
        ASSERT_NE(none, run.lines.end());
        ASSERT_LT(none + 1, run.lines.end());
        EXPECT_TRUE((none + 1)->starts_with(" Convergency, iterations are ")) << *(none + 1);
        EXPECT_TRUE((none + 1)->ends_with(" 300")) << *(none + 1);
        EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), " No convergency in solving impurity model"), 1);
        const auto sum = std::find_if(run.lines.begin(), run.lines.end(),
                                      [](const std::string& l) { return l.starts_with(" Sum ="); });
        ASSERT_NE(sum, run.lines.end());
        EXPECT_EQ(sum->substr(0, 18), " Sum =  1.0000    ");
    }
    {
        const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -1e6));
        const auto history = engine::testing::unique_temp_path("sunatm-history");
        const auto stop = engine::testing::run_until_stop(
            [&] { (void)SUNATM(5, 0.0, 1.0, -1.0, -1.0, mesh.kernel, delta, history); });
        std::filesystem::remove(history);
        EXPECT_TRUE(stop.stopped);
        EXPECT_EQ(stop.kind, engine::StopKind::fatal);
        EXPECT_EQ(stop.message, "Wrong sumrule in <Xhub>");
    }
}

}  // namespace
}  // namespace devuzu6
