// The stop of the self-consistent band pass on nearly dependent orbitals:
// how much a state's orbitals cancel, which orbitals they are, and when
// the pass stops or keeps the Cholesky warning alone.
#include "bands/dependent_orbitals.h"
#include "bands/lmto_bands.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <string>

namespace bands {
namespace {

// One atom of sort "Xx": s on two tail energies (rows 1, 2), p on the
// first (rows 3 to 5).  The two s orbitals overlap by 1 - delta; H is
// symmetric in them, so the eigenvectors of the pair are (1, 1) and
// (1, -1), whose q is 1 / (2 - delta) and 1 / delta exactly.
struct Pair {
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> arrays;
    PanelBasis basis;
    LmtbndSettings settings;
    BasisNames names;

    explicit Pair(double delta, bool scf = true) {
        counts.npan = counts.npanmx = 1;
        counts.natom = counts.nsort = counts.nspin = counts.norbs = 1;
        counts.lmaxb = counts.lmaxt = counts.lmaxv = {1};
        counts.nkap = 2;
        counts.nband = {5};
        counts.nboff = {0};
        counts.nkpt = counts.nkptw = 2;
        arrays = std::make_unique<BandPassArrays>(counts);
        arrays->BND_ALLOCATE('A', 1);
        basis.resize(1, 2, 1, 1);
        basis.is = {1};
        basis.lmaxb = basis.lmaxt = {1};
        basis.set_basis(0, 1, 1, true);
        basis.set_basis(0, 1, 2, true);
        basis.set_basis(1, 1, 1, true);
        basis.row(1, 1, 1, 1) = 1;
        basis.row(1, 1, 2, 1) = 2;
        for (int lm = 2; lm <= 4; ++lm) basis.row(lm, 1, 1, 1) = lm + 1;
        settings.nk = settings.nkw = {2};
        settings.ibot = {1};
        settings.itop = {5};
        names.sort_names = {"Xx        "};
        names.ek = {std::vector<cplx>{{-0.1, 0.0}, {-1.0, 0.0}}};
        if (scf) settings.dependence_names = &names;
        for (int i = 1; i <= 5; ++i) {
            arrays->OMAT(i, i) = 1.0;
            arrays->HMAT(i, i) = 0.3 * i + 0.05;
        }
        // The pair's energies with H = [[a, b], [b, a]]: (a + b) / (2 - delta)
        // and (a - b) / delta, 1 and 1/2 here.
        arrays->HMAT(1, 1) = arrays->HMAT(2, 2) = 1.0 - 0.25 * delta;
        arrays->HMAT(1, 2) = arrays->HMAT(2, 1) = 1.0 - 0.75 * delta;
        arrays->OMAT(1, 2) = arrays->OMAT(2, 1) = 1.0 - delta;
    }
    engine::testing::Stopped solve(int ik = 1) {
        LmtBandSolver solver(settings);
        return engine::testing::run_until_stop([&] { solver.BND_LMTBND(ik, 1, 0, *arrays, basis); });
    }
};

TEST(DependentOrbitals, TheCancellationOfAStateIsTheNormItsOrbitalsHoldOneByOne) {
    for (double delta : {0.5, 1e-3, 1e-6}) {
        Pair p(delta);
        ASSERT_FALSE(p.solve().stopped) << delta;
        std::vector<double> e(5), diagonal(5, 1.0);
        for (int j = 1; j <= 5; ++j) e[static_cast<std::size_t>(j - 1)] = p.arrays->EBND(j, 1, 1);
        const CancellingState worst = most_cancelling_state(p.basis, 5, p.arrays->ZMAT.data, diagonal, e, 5);
        EXPECT_NEAR(worst.cancellation * delta, 1.0, 1e-6) << delta;
        EXPECT_NEAR(worst.energy, 0.5, 1e-6) << delta;
        ASSERT_FALSE(worst.parts.empty());
        EXPECT_EQ(worst.parts[0].l, 0);
        EXPECT_NEAR(worst.parts[0].share, 1.0, 1e-9) << delta;
        // Only the states asked for are looked at: the p states cancel nothing.
        const CancellingState p_only = most_cancelling_state(p.basis, 5, p.arrays->ZMAT.data, diagonal, e, 0);
        EXPECT_EQ(p_only.column, 0);
    }
}

struct Case {
    const char* what;
    double delta;
    bool scf;
    double lowest;  // the lowest linearisation energy (Ry)
    bool stops;
    const char* said;  // a line of the listing
};

// The pair's state of energy 1/2 cancels 1/delta times over.
TEST(DependentOrbitals, TheSelfConsistentPassStopsOnAStateBeyondTheBoundsAndTasksKeepTheWarning) {
    const Case cases[] = {
        {"q = 1e6", 1e-6, true, 0.0, false, ""},
        {"q = 1e8 at a sane energy", 1e-8, true, 0.0, false, ""},
        {"q = 1e8 far below the linearisation", 1e-8, true, 3.6, true,
         "linearisation energy (the lowest is 3.60000 Ry), made of orbitals"},
        {"q = 1e11", 1e-11, true, 0.0, true, "linear dependence, and such bands are garbage."},
        {"q = 1e11 in a task's pass", 1e-11, false, 0.0, false, ""},
        // Overlapping by more than their norms: no Cholesky decomposition.
        {"an overlap that is not positive", -1e-11, true, 0.0, true,
         "linear dependence, and the overlap matrix has no Cholesky decomposition."},
        {"the same in a task's pass", -1e-11, false, 0.0, false,
         "There were            1 errors in Cholesky decomposition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p(c.delta, c.scf);
        p.names.lowest_linearisation = [&c](int ipan) { return ipan == 1 ? c.lowest : 0.0; };
        p.settings.nk = p.settings.nkw = {1};  // the warning at the pass's last point
        const auto r = p.solve();
        EXPECT_EQ(r.stopped, c.stops) << r.printed;
        if (*c.said) {
            EXPECT_NE(r.printed.find(c.said), std::string::npos) << r.printed;
        }
        if (!c.stops) continue;
        const auto lines = r.lines();
        const std::size_t deep = c.delta > 0 && 1.0 / c.delta < kCancellationBound ? 1 : 0;
        ASSERT_EQ(lines.size(), 8u + deep) << r.printed;
        EXPECT_EQ(lines[0], "Terminated in <BND_LMTBND>:");
        EXPECT_EQ(lines[1].rfind("Band ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(" of k-point 1 of panel 1 lies at "), std::string::npos) << lines[1];
        EXPECT_NE(lines[2 + deep].find("E+" + std::string(deep ? "08" : "11") + " times over"), std::string::npos)
            << lines[2 + deep];
        EXPECT_EQ(lines[5 + deep], "  l = 0 of sort Xx on tail energies EK(1,2) = -0.1 -1 Ry: 100 %");
        EXPECT_EQ(lines[6 + deep], "Give l = 0 of sort Xx fewer tail energies (its bas(:) lines),");
        EXPECT_EQ(lines[7 + deep], "or spread the tail energies ek(:) further apart.");
    }
}

// A Cholesky failure that no dependence of the orbitals makes (a diagonal
// element of the overlap below zero) keeps the warning: the pass goes on.
TEST(DependentOrbitals, ACholeskyFailureWithoutCancellingOrbitalsKeepsTheWarning) {
    Pair p(0.5);
    p.settings.nk = p.settings.nkw = {1};
    p.arrays->OMAT(5, 5) = -1.0;
    const auto r = p.solve();
    EXPECT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(r.printed, "Warning from <LMTBND>:\n There were            1 errors in Cholesky decomposition\n");
}

}  // namespace
}  // namespace bands
