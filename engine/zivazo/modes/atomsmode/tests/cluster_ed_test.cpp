// Cluster exact diagonalisation against closed forms and a brute-force ED
// (tests/data/anderson_dimer.py): the Anderson dimer, the non-interacting
// cluster, sub-blocks against whole sectors, the sum rules of the Lehmann
// sums, and the thermal weights and chemical-potential search they use.

#include "atomsmode/cluster_ed.h"
#include "atomsmode/cluster_state_table.h"

#include "numlib/cfinv.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace atoms_mode {
namespace {

using clustersolver::SpectralSums;

struct Quiet {
    std::ostringstream text;
    Quiet() { engine::set_output(&text); }
    ~Quiet() { engine::set_output(nullptr); }
};

// s shell (level ed, Hubbard U) and one spin-degenerate bath level eb, each
// spin coupled by v to its own bath orbital.
ClusterProblem dimer(double ed, double u, double eb, double v) {
    ClusterProblem p;
    p.shell.l = 0;
    p.shell.slater = {u, 0.0, 0.0, 0.0};
    p.shell.level = {cplx(ed), 0.0, 0.0, cplx(ed)};
    p.shell.orbmom = 0;
    p.bathLevel = {eb, eb};
    p.hyb = {v, 0.0, 0.0, v};
    return p;
}

const std::vector<cplx> kMesh = {{-1.3, 0.05}, {-0.2, 0.3}, {0.0, 0.1}, {0.45, 0.02}, {2.0, 1.0}, {0.0, 3.0}};

struct Solved {
    ClusterSolution s;
    std::vector<double> w;
    SpectralSums g;
    double e0 = 0.0, filling = 0.0;
};

Solved solve(const ClusterProblem& p, double mu, double temp) {
    Solved r;
    r.s = RAT_CLSDIAG(p);
    std::vector<double> e;
    std::vector<int> n;
    cluster_states(r.s, e, n);
    r.w = clustersolver::thermal_weights(e, n, mu, temp, "RAT_CLSDIAG_XNOT");
    r.e0 = *std::min_element(e.begin(), e.end());
    r.filling = clustersolver::mean_filling(r.w, n);
    r.g = cluster_green(r.s, r.w, mu, 0.0, kMesh, 5);
    return r;
}

// U = 2, V = 0.5 at half filling: E0 = -U/4 - sqrt(U^2/16 + 4V^2), and the
// poles and weights of G_dd of the brute-force ED.
TEST(ClusterEd, AndersonDimer) {
    Quiet q;
    Solved r = solve(dimer(-1.0, 2.0, 0.0, 0.5), 0.0, 0.0);
    EXPECT_NEAR(r.e0, -1.618033988750, 1e-11);
    EXPECT_NEAR(-0.5 - std::sqrt(0.25 + 1.0), -1.618033988750, 1e-11);
    EXPECT_NEAR(r.filling, 2.0, 1e-12);
    const double pole[4] = {-0.410927207563, -1.825140769936, 0.410927207563, 1.825140769936};
    const double weight[4] = {0.329056941504, 0.170943058496, 0.329056941504, 0.170943058496};
    for (std::size_t w = 0; w < kMesh.size(); ++w) {
        cplx want = 0.0;
        for (int t = 0; t < 4; ++t) want += weight[t] / (kMesh[w] - pole[t]);
        EXPECT_NEAR(std::abs(r.g.G(0, 0, static_cast<int>(w)) - want), 0.0, 1e-10) << w;
        EXPECT_NEAR(std::abs(r.g.G(1, 1, static_cast<int>(w)) - want), 0.0, 1e-10) << w;
        EXPECT_NEAR(std::abs(r.g.G(0, 1, static_cast<int>(w))), 0.0, 1e-12);
    }
    // Moments: first moment of G_dd is ed + U <n_d-down> = -1 + 2 * 0.5 = 0.
    EXPECT_NEAR(std::abs(r.g.A(0, 0, 1)), 0.0, 1e-10);
}

// Without interaction every filling and temperature gives the two-level
// resolvent: G_dd = 1/(z - ed - V^2/(z - eb)), G_db = V/((z - ed)(z - eb) - V^2).
TEST(ClusterEd, NonInteractingResolvent) {
    Quiet q;
    const double ed = -0.3, eb = 0.2, v = 0.4;
    for (double temp : {0.0, 0.05}) {
        Solved r = solve(dimer(ed, 0.0, eb, v), 0.0, temp);
        for (std::size_t w = 0; w < kMesh.size(); ++w) {
            const cplx zz = kMesh[w];
            const cplx den = (zz - ed) * (zz - eb) - v * v;
            const int iw = static_cast<int>(w);
            // Terms of weight <= 1e-14 are left out, near a pole |G| ~ 50.
            const double tol = 1e-12 * (1.0 + 1.0 / std::abs(den));
            EXPECT_NEAR(std::abs(r.g.G(0, 0, iw) - (zz - eb) / den), 0.0, tol) << temp << " " << w;
            EXPECT_NEAR(std::abs(r.g.G(2, 2, iw) - (zz - ed) / den), 0.0, tol);
            EXPECT_NEAR(std::abs(r.g.G(0, 2, iw) - v / den), 0.0, tol);
            EXPECT_NEAR(std::abs(r.g.G(2, 0, iw) - v / den), 0.0, tol);
        }
        // The poles are (ed + eb)/2 +- sqrt(((ed - eb)/2)^2 + V^2): both are
        // roots of the denominator.
        for (double sgn : {-1.0, 1.0}) {
            const double pl = (ed + eb) / 2 + sgn * std::sqrt((ed - eb) * (ed - eb) / 4 + v * v);
            EXPECT_NEAR((pl - ed) * (pl - eb) - v * v, 0.0, 1e-14);
        }
    }
}

// Sum rules of the untruncated sums: M_A(0) = 1 and tr M_B(0) = the filling.
TEST(ClusterEd, SumRules) {
    Quiet q;
    ClusterProblem p = dimer(-0.4, 1.5, 0.1, 0.35);
    p.bathLevel = {0.1, 0.1, -0.6, -0.6};
    p.hyb = {0.35, 0.0, 0.0, 0.35, 0.2, 0.05, 0.05, 0.2};
    p.shell.hmag = 0.03;
    for (double temp : {0.0, 0.2}) {
        Solved r = solve(p, 0.1, temp);
        cplx tr = 0.0;
        for (int i = 0; i < 6; ++i) {
            tr += r.g.B(i, i, 0);
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(std::abs(r.g.A(i, j, 0) - cplx(i == j ? 1.0 : 0.0)), 0.0, 1e-11);
        }
        EXPECT_NEAR(std::abs(tr - r.filling), 0.0, 1e-11) << temp;
    }
}

// Sub-blocks against whole sectors: the s shell with two bath levels (three
// coupled shell counts in every sector with 2 .. 4 electrons) gives the same
// levels and Green function either way, and the split is real.
TEST(ClusterEd, SubBlocksMatchWholeSectors) {
    Quiet q;
    ClusterProblem p = dimer(-0.5, 1.2, -0.4, 0.3);
    p.bathLevel = {-0.4, -0.4, 0.7, 0.7};
    p.hyb = {0.3, 0.0, 0.0, 0.3, 0.25, 0.0, 0.0, 0.25};
    p.shell.hmag = 0.05;
    p.method = 31;
    const Solved one = solve(p, 0.0, 0.1);
    p.method = 32;
    const Solved two = solve(p, 0.0, 0.1);
    int split = 0;
    for (int n = 0; n <= 6; ++n) {
        const ClusterSector& a = one.s.sector[static_cast<std::size_t>(n)];
        const ClusterSector& b = two.s.sector[static_cast<std::size_t>(n)];
        ASSERT_EQ(a.e.size(), b.e.size());
        EXPECT_LE(b.blockSize.size(), 2u);
        split = std::max(split, static_cast<int>(a.blockSize.size()) - 1);
        std::vector<double> ea = a.e, eb = b.e;
        std::sort(ea.begin(), ea.end());
        std::sort(eb.begin(), eb.end());
        for (std::size_t i = 0; i < ea.size(); ++i) EXPECT_NEAR(ea[i], eb[i], 1e-11) << n;
    }
    EXPECT_GE(split, 3);
    for (std::size_t i = 0; i < one.g.green.size(); ++i) EXPECT_NEAR(std::abs(one.g.green[i] - two.g.green[i]), 0.0, 1e-10);
}

// Dyson's equation: no interaction gives no self-energy; the dimer's
// high-frequency value is the Hartree term U <n_other spin> = U/2 on the
// shell and nothing on the bath, and Sigma(z) approaches it.
TEST(SelfEnergy, DysonAndHartreeLimit) {
    Quiet q;
    {
        const ClusterProblem p = dimer(-0.3, 0.0, 0.2, 0.4);
        Solved r = solve(p, 0.0, 0.05);
        const clustersolver::SelfEnergy se = clustersolver::RAT_SIGGRF(r.g, cluster_h0(p), 0.0, kMesh);
        for (const cplx& x : se.sigma) EXPECT_NEAR(std::abs(x), 0.0, 1e-9);
        for (const cplx& x : se.sigInf) EXPECT_NEAR(std::abs(x), 0.0, 1e-12);
    }
    const ClusterProblem p = dimer(-1.0, 2.0, 0.0, 0.5);
    ClusterSolution s = RAT_CLSDIAG(p);
    std::vector<double> e;
    std::vector<int> n;
    cluster_states(s, e, n);
    const std::vector<double> w = clustersolver::thermal_weights(e, n, 0.0, 0.0, "X");
    const std::vector<cplx> far = {{0.0, 1.0e3}, {0.0, 1.0e4}};
    SpectralSums g = cluster_green(s, w, 0.0, 0.0, far, 5);
    const clustersolver::SelfEnergy se = clustersolver::RAT_SIGGRF(g, cluster_h0(p), 0.0, far);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const cplx want = (i == j && i < 2) ? 1.0 : 0.0;
            EXPECT_NEAR(std::abs(se.sigInf[static_cast<std::size_t>(i + 4 * j)] - want), 0.0, 1e-12) << i << j;
            EXPECT_NEAR(std::abs(se.sigma[static_cast<std::size_t>(i + 4 * (j + 4))] - want), 0.0, 1e-3) << i << j;
        }
    // A Green function that cannot be inverted stops naming its frequency.
    SpectralSums bad;
    bad.reset(1, 2, 1);
    bad.G(0, 0, 0) = 1.0;
    try {
        clustersolver::RAT_SIGGRF(bad, std::vector<cplx>{0.0}, 0.0, far);
        ADD_FAILURE();
    } catch (const engine::RunStop& x) {
        EXPECT_NE(x.message().find("singular at frequency 1, z = (0, 10000)"), std::string::npos) << x.message();
    }
}

// A complex spin-flip level h(0, 1) = t, h(1, 0) = t*: G(i, j) = <<c_i; c+_j>>
// is the (i, j) element of (z + mu - H0)^-1 with H0 as given, not its
// transpose (the two differ here), and the self-energy vanishes.
TEST(ClusterEd, ComplexLevelsKeepTheirOrientation) {
    Quiet q;
    const cplx t(0.1, 0.2);
    ClusterProblem p = dimer(-0.3, 0.0, 0.2, 0.4);
    p.shell.level = {cplx(-0.3), std::conj(t), t, cplx(-0.3)};  // column-major: <0|h|1> = t
    const double mu = 0.05;
    Solved r = solve(p, mu, 0.05);
    const std::vector<cplx> h0 = cluster_h0(p);
    for (int w = 0; w < static_cast<int>(kMesh.size()); ++w) {
        std::vector<cplx> m(16);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[static_cast<std::size_t>(i + 4 * j)] =
                    (i == j ? kMesh[static_cast<std::size_t>(w)] + mu : 0.0) - h0[static_cast<std::size_t>(i + 4 * j)];
        std::vector<int> ipiv(4);
        int info = 0;
        numlib::LIB_CFINV(4, m, 4, ipiv, info);
        ASSERT_EQ(info, 0);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(std::abs(r.g.G(i, j, w) - m[static_cast<std::size_t>(i + 4 * j)]), 0.0, 1e-10) << i << j << w;
        EXPECT_GT(std::abs(r.g.G(0, 1, w) - r.g.G(1, 0, w)), 1e-3) << w;
    }
    const clustersolver::SelfEnergy se = clustersolver::RAT_SIGGRF(r.g, h0, mu, kMesh);
    for (const cplx& x : se.sigma) EXPECT_NEAR(std::abs(x), 0.0, 1e-9);
}

TEST(ThermalWeights, Table) {
    struct Case { std::vector<double> e; std::vector<int> n; double mu, temp; std::vector<double> want; };
    const double r = std::exp(-1.0), c = std::exp(-60.0);
    const std::vector<Case> cases = {
        {{0.0, 0.01}, {1, 1}, 0.0, 0.01, {1 / (1 + r), r / (1 + r)}},
        {{0.0, 1.0}, {1, 1}, 0.0, 0.01, {1 / (1 + c), c / (1 + c)}},          // clipped at e^-60
        {{0.0, 0.6e-5, 1.2e-5, 1.0}, {0, 0, 0, 0}, 0.0, 0.0, {1 / 3.0, 1 / 3.0, 1 / 3.0, 0.0}},
        {{0.0, 2e-5}, {0, 0}, 0.0, 0.0, {1.0, 0.0}},
        {{0.0, 0.5}, {0, 1}, 1.0, 0.0, {0.0, 1.0}},                           // mu reorders counts
        {{3.0}, {2}, 0.0, 0.0, {1.0}},
    };
    for (const Case& k : cases) {
        const std::vector<double> w = clustersolver::thermal_weights(k.e, k.n, k.mu, k.temp, "X");
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], k.want[i], 1e-15);
    }
    const std::vector<double> e = {0.0};
    const std::vector<int> n = {0};
    EXPECT_THROW(clustersolver::thermal_weights(e, n, 0.0, -1.0, "RAT_SHELLS_XNOT"), engine::RunStop);
}

// The search finds the half-filled dimer's mu = 0 from a shifted start, and
// a filling the cluster cannot hold stops the run naming it.
TEST(ChemicalPotential, SearchAndFailure) {
    Quiet q;
    const ClusterSolution s = RAT_CLSDIAG(dimer(-1.0, 2.0, 0.0, 0.5));
    std::vector<double> e;
    std::vector<int> n;
    cluster_states(s, e, n);
    std::ostringstream log;
    double mu = 0.4;
    const double got = clustersolver::search_chemical_potential(e, n, 2.0, 0.05, mu, false, log, "RAT_CLSDIAG");
    EXPECT_NEAR(got, 2.0, 1e-5);
    EXPECT_NEAR(mu, 0.0, 0.05);
    mu = 0.0;
    try {
        clustersolver::search_chemical_potential(e, n, 7.0, 0.05, mu, false, log, "RAT_CLSDIAG");
        ADD_FAILURE() << "no stop";
    } catch (const engine::RunStop& x) {
        EXPECT_NE(x.message().find("fill = 7"), std::string::npos) << x.message();
        EXPECT_EQ(x.kind(), engine::StopKind::fatal);
    }
    mu = 0.3;
    clustersolver::search_chemical_potential(e, n, 3.0, 0.05, mu, true, log, "RAT_CLSDIAG");
    EXPECT_EQ(mu, 0.3);  // keep
}


// The bath selection on small baths: each case's configurations as orbital
// patterns, in the order returned.
TEST(BathConfigurations, SelectionTable) {
    struct Case {
        std::vector<double> ebat;
        int nfill;
        BathSelection sel;
        std::vector<std::uint32_t> codes;
    };
    const BathSelection every{}, ground{0, 0.0}, one{1, 0.0}, cold{0, 1e-4};
    const Case cases[] = {
        // The empty and the full filling are one configuration in every mode.
        {{0.1, 0.2, 0.3}, 0, ground, {0u}},
        {{0.1, 0.2, 0.3}, 0, cold, {0u}},
        {{0.1, 0.2, 0.3}, 3, ground, {7u}},
        // A filling outside 0 .. NBATORB has no configuration.
        {{0.1, 0.2, 0.3}, 4, every, {}},
        {{0.1, 0.2, 0.3}, -1, ground, {}},
        // The complete sector in ascending energy (orbital 2 lies lowest).
        {{0.3, 0.2, -0.5}, 1, every, {4u, 2u, 1u}},
        // Two orbitals within epsdeg share one electron both ways, the lower first.
        {{0.2, 0.2 + 1e-7, 0.9}, 1, ground, {1u, 2u}},
        {{0.2, 0.2, 0.9}, 1, ground, {1u, 2u}},
        // One generation adds exactly the one-electron moves out of the ground filling.
        {{-0.4, 0.1, 0.5, 0.8}, 2, one, {3u, 5u, 9u, 6u, 10u}},
        // Two generations reach the complete sector (nexcpar >= min(nfill, NBATORB - nfill)).
        {{-0.4, 0.1, 0.5, 0.8}, 2, BathSelection{2, 0.0}, {3u, 5u, 9u, 6u, 10u, 12u}},
        // A tiny exctemp keeps the configurations degenerate with the lowest one.
        {{0.2, 0.2, 0.9}, 1, cold, {1u, 2u}},
        {{-0.4, 0.1, 0.5, 0.8}, 2, cold, {3u}},
    };
    for (const Case& c : cases) {
        const BathConfigs b = RAT_CLSDIAG_BATH(c.ebat, c.nfill, c.sel);
        EXPECT_EQ(b.code, c.codes) << c.nfill << " " << c.sel.nexcpar << " " << c.sel.exctemp;
        EXPECT_TRUE(std::is_sorted(b.energy.begin(), b.energy.end()));
    }
}

// The thermal set's chemical-potential search succeeds at every exctemp:
// the empty and the full bath need none, and at an exctemp far above the
// levels' span (where every weight is 1 and the set is the complete sector,
// C(4, 2) = 6 configurations) the root lies far outside the levels.
TEST(BathConfigurations, ThermalSetAtAnyTemperature) {
    struct Case {
        double exctemp;
        int nfill;
        std::size_t count;
    };
    const std::vector<double> ebat = {-0.4, 0.1, 0.5, 0.8};
    const Case cases[] = {
        {0.01, 0, 1}, {0.01, 4, 1}, {1e300, 0, 1}, {1e300, 4, 1},
        // Levels 0.5 Ry apart at 0.01 Ry: the lowest configuration alone.
        {0.01, 2, 1}, {0.01, 1, 1}, {0.01, 3, 1},
        {1e4, 2, 6}, {1e300, 2, 6}, {1e300, 1, 4}, {1e300, 3, 4},
    };
    for (const Case& c : cases) {
        Quiet q;
        const BathConfigs b = RAT_CLSDIAG_BATH(ebat, c.nfill, BathSelection{0, c.exctemp});
        EXPECT_EQ(b.code.size(), c.count) << c.exctemp << " " << c.nfill;
        EXPECT_EQ(q.text.str(), "") << c.exctemp << " " << c.nfill;
    }
    // Every exctemp from 1e-10 to 1e305 on baths of spread, degenerate and
    // near-equal levels: the search holds every interior filling.
    const std::vector<std::vector<double>> baths = {{-0.6, -0.6, 0.1, 0.1, 0.7, 0.7}, {0.2, 0.2, 0.9},
                                                    {0.0, 0.0, 0.0, 0.0}, {-1e3, 1e3}, {1e-3, 2e-3, 3e-3}};
    for (const std::vector<double>& e : baths)
        for (double t = 1.1e-10; t < 1e305; t *= 3.7)
            for (int n = 1; n < static_cast<int>(e.size()); ++n) {
                Quiet q;
                EXPECT_FALSE(RAT_CLSDIAG_BATH(e, n, BathSelection{0, t}).code.empty()) << t << " " << n;
                EXPECT_EQ(q.text.str(), "") << t << " " << n << " " << e.size();
            }
}

// An s shell (levels -1.0 up, -0.9 down, U = 2) and three spin-degenerate
// bath levels -0.6, 0.1, 0.7 coupled by 0.3, 0.25, 0.2: eight spin-orbitals,
// 70 states at N = 4.  The reference figures come from the exact
// diagonalisation of tests/data/truncated_cluster.py on the same basis rules.
ClusterProblem three_level_cluster() {
    ClusterProblem p;
    p.shell.l = 0;
    p.shell.slater = {2.0, 0.0, 0.0, 0.0};
    p.shell.level = {cplx(-1.0), 0.0, 0.0, cplx(-0.9)};
    p.shell.orbmom = 0;
    const double eb[3] = {-0.6, 0.1, 0.7}, vb[3] = {0.3, 0.25, 0.2};
    p.hyb.assign(2 * 6, 0.0);
    for (int j = 0; j < 6; ++j) {
        p.bathLevel.push_back(eb[j / 2]);
        p.hyb[static_cast<std::size_t>(j % 2 + 2 * j)] = vb[j / 2];
    }
    return p;
}

double lowest(const ClusterSector& c) { return *std::min_element(c.e.begin(), c.e.end()); }

// The basis grows with wcutbas and nexcpar, and with it the ground energy
// falls to the full sector's; never below it, equal once the window holds
// the spectrum.  The thermal set of exctemp likewise.
TEST(TruncatedCluster, GroundEnergyFallsToTheFullSector) {
    Quiet q;
    struct Case {
        double wcutbas;
        int nexcpar, dim;
        double e0;
    };
    const Case cases[] = {
        {0.0, 0, 4, -2.208133810922},   {0.3, 0, 6, -2.267238202675},   {100.0, 0, 6, -2.267238202675},
        {0.0, 1, 4, -2.208133810922},   {0.6, 1, 12, -2.291675412140},  {1.0, 1, 22, -2.357974957345},
        {1.5, 1, 46, -2.362633775900},  {100.0, 1, 46, -2.362633775900}, {0.0, 2, 4, -2.208133810922},
        {1.0, 2, 22, -2.357974957345},  {1.5, 2, 48, -2.364841712716},  {2.5, 2, 64, -2.365072112721},
        {100.0, 2, 70, -2.365074501824}, {0.0, -1, 4, -2.208133810922}, {0.3, -1, 6, -2.267238202675},
        {0.6, -1, 12, -2.291675412140}, {1.0, -1, 22, -2.357974957345}, {1.5, -1, 48, -2.364841712716},
        {2.5, -1, 64, -2.365072112721}, {100.0, -1, 70, -2.365074501824},
    };
    const double full = -2.365074501824;
    double previous = 0.0;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        ClusterProblem p = three_level_cluster();
        p.allowed.assign(9, 0);
        p.allowed[4] = 1;
        p.wcutbas = p.wextbas = c.wcutbas;
        p.bathSel.nexcpar = c.nexcpar;
        const ClusterSolution s = RAT_CLSDIAG(p);
        const double e0 = lowest(s.sector[4]);
        EXPECT_EQ(s.sector[4].dim, c.dim) << c.wcutbas << " " << c.nexcpar;
        EXPECT_NEAR(e0, c.e0, 1e-10) << c.wcutbas << " " << c.nexcpar;
        EXPECT_GE(e0, full - 1e-12);
        if (k > 0 && cases[k - 1].nexcpar == c.nexcpar) {
            EXPECT_LE(e0, previous + 1e-12) << c.wcutbas;
        }
        previous = e0;
    }
    struct Thermal {
        double exctemp;
        int nexcpar, dim;
        double e0;
    };
    for (const Thermal& t : {Thermal{0.05, 0, 47, -2.363089674771}, Thermal{0.05, 1, 70, full},
                             Thermal{0.3, 0, 70, full}}) {
        ClusterProblem p = three_level_cluster();
        p.allowed.assign(9, 0);
        p.allowed[4] = 1;
        p.bathSel.nexcpar = t.nexcpar;
        p.bathSel.exctemp = t.exctemp;
        const ClusterSolution s = RAT_CLSDIAG(p);
        EXPECT_EQ(s.sector[4].dim, t.dim) << t.exctemp << " " << t.nexcpar;
        EXPECT_NEAR(lowest(s.sector[4]), t.e0, 1e-10) << t.exctemp << " " << t.nexcpar;
    }
}

// c_i and c+_i of a basis state reach product states outside the truncated
// basis; with the extended space up to a wextbas above the spectrum they are
// all final states, and every diagonal zeroth moment is 1 again.  Without
// it the removal and addition weights outside the basis are lost.
TEST(TruncatedCluster, ExtendedSpaceKeepsTheZerothMoment) {
    Quiet q;
    for (const double wextbas : {100.0, 0.6}) {
        ClusterProblem p = three_level_cluster();
        p.allowed = {0, 0, 0, 1, 1, 1, 0, 0, 0};
        p.wcutbas = 0.6;
        p.wextbas = wextbas;
        const ClusterSolution s = RAT_CLSDIAG(p);
        EXPECT_EQ(s.sector[4].dim, 12);
        EXPECT_EQ(s.sector[4].ext.size(), wextbas > 1.0 ? 58u : 0u);
        const double e3 = lowest(s.sector[3]), e4 = lowest(s.sector[4]), e5 = lowest(s.sector[5]);
        ASSERT_LT(e4 - e3, e5 - e4);
        const double mu = 0.5 * (e5 - e3);
        std::vector<double> e;
        std::vector<int> n;
        cluster_states(s, e, n);
        const std::vector<double> w = clustersolver::thermal_weights(e, n, mu, 0.0, "RAT_CLSDIAG_XNOT");
        SpectralSums g = cluster_green(s, w, mu, 0.0, kMesh, 5);
        double least = 1.0;
        for (int i = 0; i < 8; ++i) {
            if (wextbas > 1.0) {
                EXPECT_NEAR(g.A(i, i, 0).real(), 1.0, 1e-10) << i;
            }
            least = std::min(least, g.A(i, i, 0).real());
        }
        if (wextbas < 1.0) {
            EXPECT_LT(least, 0.99);
        }
    }
}


// The cluster-state table.  Without hybridisation every eigenstate is one
// product state: its shell moments and occupations are those of its shell
// level, its bath occupations its configuration (the first orbital of the
// level spin up, the second spin down).  The dimer's ground state at half
// filling mixes the covalent singlet (weight x^2) with the two ionic
// states: <S^2> of the shell is 3/4 x^2, x^2 = 1 / (1 + (1 + E0)^2).
TEST(ClusterStateTable, MomentsOfProductAndHybridisedStates) {
    Quiet q;
    ClusterProblem p = dimer(-1.0, 2.0, 0.3, 0.0);
    p.shell.level = {cplx(-1.0), 0.0, 0.0, cplx(-0.9)};
    p.bathDeg = {2};
    p.allowed = {0, 1, 0, 0, 0};
    const ClusterSolution s = RAT_CLSDIAG(p);
    const ClusterStateMoments m = cluster_state_moments(p, s, 1);
    ASSERT_EQ(m.moment.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const double e = s.sector[1].e[k];
        const bool up = std::fabs(e + 1.0) < 1e-12, down = std::fabs(e + 0.9) < 1e-12;
        const std::array<double, 7>& x = m.moment[k];
        EXPECT_NEAR(x[1], up ? 0.5 : down ? -0.5 : 0.0, 1e-12) << e;  // MSimp
        EXPECT_NEAR(x[4], up || down ? 0.5 : 0.0, 1e-12) << e;         // Simp
        EXPECT_NEAR(x[5], x[4], 1e-12);                                 // Jimp = Simp for L = 0
        EXPECT_NEAR(x[0] + x[3], 0.0, 1e-12);                           // MLimp, Limp
        EXPECT_NEAR(m.shellOcc[k][0], up ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(m.shellOcc[k][1], down ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(m.bathOcc[k][0] + m.bathOcc[k][1], up || down ? 0.0 : 1.0, 1e-12);
        EXPECT_NEAR(x[6], 0.5 * (m.bathOcc[k][0] - m.bathOcc[k][1]), 1e-12);  // MSbath
    }
    ClusterProblem d = dimer(-1.0, 2.0, 0.0, 0.5);
    d.bathDeg = {2};
    d.allowed = {0, 0, 1, 0, 0};
    std::ostringstream log;
    d.log = &log;
    const ClusterSolution sd = RAT_CLSDIAG(d);
    const ClusterStateMoments md = cluster_state_moments(d, sd, 2);
    const std::vector<double>& e2 = sd.sector[2].e;
    const std::size_t g = static_cast<std::size_t>(std::min_element(e2.begin(), e2.end()) - e2.begin());
    const double e0 = -0.5 - std::sqrt(1.25), x2 = 1.0 / (1.0 + (1.0 + e0) * (1.0 + e0));
    EXPECT_NEAR(e2[g], e0, 1e-11);
    EXPECT_NEAR(md.moment[g][4], (std::sqrt(3.0 * x2 + 1.0) - 1.0) / 2.0, 1e-10);
    for (const int t : {0, 1}) {
        EXPECT_NEAR(md.shellOcc[g][static_cast<std::size_t>(t)], 0.5, 1e-10);
        EXPECT_NEAR(md.bathOcc[g][static_cast<std::size_t>(t)], 0.5, 1e-10);
    }
    // The table: six states at N = 2, the ground level first.
    d.stateTable = true;
    log.str("");
    RAT_CLSDIAG(d);
    const std::string t = log.str();
    EXPECT_NE(t.find(" Result of diagonalization, # of levels =      6\n Energy =  -1.6180     ; Deg =   1 ; Lev =   1\n"
                     "         MLimp MSimp MJimp  Limp  Simp  Jimp MSbath Imp.Occs:   tot     Bath Occupancies: tot\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("  0.00  0.00  0.00  0.00  0.39  0.39  0.00| 0.50 0.50 1.00      0.50 0.50 1.00\n"), std::string::npos) << t;
}

}  // namespace
}  // namespace atoms_mode
