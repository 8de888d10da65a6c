// Linearisation energies: the searches reach their targets, the class rule
// moves energies as specified, the semicore mean is atom-weighted, and
// misses are counted.

#include "stage_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "numlib/ensearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

// Runs SETENY and BND_ENYAUX on small model stages and checks the energies they leave in ENU,
// together with the phase and boundary values, the failure count in the report and the printed
// warnings. A test picks the search mode in mnu, puts the target or start value into the arrays,
// makes the call and reads the same arrays back. Where output matters, CapturedOutput is
// constructed before the call. dlog_at is the independent check: it solves the radial equation at
// a found energy, with one energy per l from 0 up, and returns the logarithmic derivative of the
// last.
double dlog_at(const Stage& st, int sort, int l, double e, int spin = 0) {
    const SortSphere& sp = st.potential.sorts[static_cast<std::size_t>(sort)];
    std::vector<double> es(static_cast<std::size_t>(l + 1), e);
    std::vector<radial::EnuValues> ev(es.size());
    radial::RADSCH_ENU(es, ev, sp.rv[static_cast<std::size_t>(spin)], l, sp.view(),
                       st.setup.sorts[static_cast<std::size_t>(sort)].lrtv);
    return ev.back().dlogs;
}

TEST(Seteny, PhaseSearchReachesTheLogarithmicDerivative) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}}, 2);
    for (int l = 0; l <= 2; ++l) {
        // Both modes must reach the same target here, so l = 1 goes through kBandCentre and its
        // neighbours through kFixedLogDerivative.
        st.setup.mnu(l, 0, 0, 0) = l == 1 ? kBandCentre : kFixedLogDerivative;
        for (int spin = 0; spin < 2; ++spin) st.arrays.DNU(l, 0, 0, 0, spin) = -(l + 1.0);
    }
    engine::testing::CapturedOutput out;
    SETENY(st.context(), 0);
    EXPECT_TRUE(st.report.clean());
    for (int spin = 0; spin < 2; ++spin)
        for (int l = 0; l <= 2; ++l) {
            const double e = st.arrays.ENU(l, 0, 0, 0, spin);
            EXPECT_NEAR(dlog_at(st, 0, l, e, spin), -(l + 1.0), 1e-7) << l;
            // The phase is mqn + 0.5 − atan(D)/π. With D = −(l + 1) the sign turns, so l = 0 gives
            // mqn + 0.5 + 0.25 = mqn + 0.75.
            EXPECT_NEAR(st.arrays.PNU(l, 0, 0, 0, spin), st.setup.mqn(l, 0, 0, 0) + 0.5 + std::atan(l + 1.0) / std::acos(-1.0), 1e-15);
        }
    // The spin-2 potential is the spin-1 potential lowered by 0.05 Ry: every
    // energy of fixed logarithmic derivative moves down by exactly that.
    for (int l = 0; l <= 2; ++l)
        EXPECT_NEAR(st.arrays.ENU(l, 0, 0, 0, 1) - st.arrays.ENU(l, 0, 0, 0, 0), -0.05, 1e-7);
}

TEST(Seteny, ActsOnTheValencePanelOnlyAndEnyauxOnSemicorePanelsOnly) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}, {cplx(-3.0, 0.0)}});
    for (int p = 0; p < 2; ++p) st.setup.mnu(0, 0, 0, p) = kFixedLogDerivative;
    // The names follow the calls below, not the panel index: e0 belongs to panel 1, which SETENY
    // is given, and e1 to panel 0, which BND_ENYAUX is given. Each routine gets the panel it must
    // leave alone, hence the exact comparisons.
    const double e0 = st.arrays.ENU(0, 0, 0, 1, 0), e1 = st.arrays.ENU(0, 0, 0, 0, 0);
    SETENY(st.context(), 1);
    BND_ENYAUX(st.context(), 0);
    EXPECT_EQ(st.arrays.ENU(0, 0, 0, 1, 0), e0);
    EXPECT_EQ(st.arrays.ENU(0, 0, 0, 0, 0), e1);
}

// One row of the class-rule table. start, cls and expected run in parallel, one entry per tail
// energy; the two counts say how often each kind of warning is printed.
struct ClassCase {
    const char* name;
    std::vector<double> start;
    std::vector<int> cls;
    std::vector<double> expected;
    int first_warnings, second_warnings;
};

TEST(Seteny, ClassRuleMovesEnergies) {
    const ClassCase cases[] = {
        {"distinct classes too close", {0.00, 0.05, 0.08}, {1, 2, 3}, {0.0, 0.1, 0.2}, 0, 3},
        {"one class, two energies", {-0.20, -0.35}, {1, 1}, {-0.35, -0.35}, 1, 0},
        {"one class, equal energies", {-0.30, -0.30}, {1, 1}, {-0.30, -0.30}, 0, 0},
        {"distinct classes far apart", {-0.30, 0.30}, {1, 2}, {-0.30, 0.30}, 0, 0},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of tail energies follows the row. Their common value plays no part in the
        // expected results, which depend on start and cls.
        std::vector<cplx> ek(c.start.size(), cplx(-0.5, 0.0));
        Stage st({ModelSort{29.0, 2.6, 0, 1, 1}}, {ek});
        for (std::size_t k = 0; k < c.start.size(); ++k) {
            const int ki = static_cast<int>(k);
            st.arrays.ENU(0, 0, ki, 0, 0) = c.start[k];
            st.setup.mnu(0, 0, ki, 0) = kFixedEnergy;  // kept by the search, moved by the class rule
            st.setup.orbclass(0, 0, ki, 0) = c.cls[k];
        }
        // A fresh capture for each row, so the counts below do not include warnings of earlier
        // rows.
        engine::testing::CapturedOutput out;
        SETENY(st.context(), 0);
        for (std::size_t k = 0; k < c.start.size(); ++k)
            EXPECT_NEAR(st.arrays.ENU(0, 0, static_cast<int>(k), 0, 0), c.expected[k], 1e-14) << k;
        EXPECT_EQ(out.lines_containing("Enus for the same class of orbitals differ!"), c.first_warnings);
        EXPECT_EQ(out.lines_containing("Difference between Enus in the same class of orbitals"), c.second_warnings);
        // Either kind of warning ends in one correction line, so the total is the sum: 3 for the
        // first row, 1 for the second, 0 for the others.
        EXPECT_EQ(out.lines_containing("Standard correction will be made."), c.first_warnings + c.second_warnings);
        if (c.first_warnings == 1) {
            // dE = 0.15, l 0, sort 1, corrected tail energy 1 against tail energy 2.
            const auto lines = out.lines();
            // ASSERT rather than EXPECT, because the lines are indexed below and a shorter output
            // must end the test first.
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], "Warning from <SETENY>:");
            EXPECT_EQ(lines[2].substr(0, 20), "L,ISORT,IKAP1,IKAP==");
            // The label fills the first 20 columns and the number is looked for in the next 25;
            // stod skips the leading blanks. The value is |−0.20 + 0.35|.
            EXPECT_NEAR(std::stod(lines[2].substr(20, 25)), 0.15, 1e-14);
            // Four integers, each 12 columns wide. l is printed as it is, while sort and tail
            // energies are counted from 1, so indices 0, 0, 1 appear as 1, 1, 2.
            EXPECT_NE(lines[2].find("           0           1           1           2"), std::string::npos)
                << lines[2];
        }
    }
}

TEST(Seteny, BoundStateSearchSetsEnergyAndBoundaryValue) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}});
    st.setup.mnu(0, 0, 0, 0) = kBoundEnergy;
    st.setup.mqn(0, 0, 0, 0) = 0;  // the nodeless 1s-like state, near −Z²
    // The start lies above the window checked below (−900 to −600), so a search that left the
    // energy where it was would fail.
    st.arrays.ENU(0, 0, 0, 0, 0) = -500.0;
    engine::testing::CapturedOutput out;
    SETENY(st.context(), 0);
    EXPECT_TRUE(st.report.clean()) << out.str();
    EXPECT_LT(st.arrays.ENU(0, 0, 0, 0, 0), -600.0);
    EXPECT_GT(st.arrays.ENU(0, 0, 0, 0, 0), -30.0 * 30.0);  // charge 30 at the nucleus
    EXPECT_NE(st.arrays.DHLOG(0, 0, 0, 0, 0), 0.0);
}

TEST(Enyaux, NonBasisOrbitalsTakeTheAtomWeightedMean) {
    // Two sorts (1 and 3 atoms) with one basis orbital each in the semicore
    // panel (l = 1), fixed energies -2.0 and -3.0: mean (1·-2 + 3·-3)/4.
    Stage st({ModelSort{29.0, 2.6, 1, 2, 1}, ModelSort{8.0, 1.6, -1, 2, 3}}, {{cplx(-0.1, 0.0)}, {cplx(-2.5, 0.0)}});
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l <= 2; ++l) st.setup.sbasis(l, s, 0, 1) = 0;
    st.setup.sbasis(1, 0, 0, 1) = 1;
    // The flag alone is not enough for this sort: its highest basis l is raised too, so that l = 1
    // lies in its basis range.
    st.setup.sorts[1].lmaxb = 1;
    st.setup.sbasis(1, 1, 0, 1) = 1;
    st.arrays.ENU(1, 0, 0, 1, 0) = -2.0;
    st.arrays.ENU(1, 1, 0, 1, 0) = -3.0;
    BND_ENYAUX(st.context(), 1);
    EXPECT_EQ(st.arrays.ENU(1, 0, 0, 1, 0), -2.0);
    EXPECT_EQ(st.arrays.ENU(1, 1, 0, 1, 0), -3.0);
    // The weighted mean is (−2 − 9)/4 = −2.75. A plain mean over sorts would give −2.5, so the
    // atom counts 1 and 3 are what this tells apart.
    for (int s = 0; s < 2; ++s)
        for (int l : {0, 2}) EXPECT_DOUBLE_EQ(st.arrays.ENU(l, s, 0, 1, 0), -11.0 / 4.0);
}

TEST(Enyaux, PanelWithoutBasisSortsStops) {
    Stage st({ModelSort{}}, {{cplx(-0.1, 0.0)}, {cplx(-2.5, 0.0)}});
    // Takes the only sort out of the semicore panel, which leaves the mean with nothing to average
    // over.
    st.setup.sortpan(0, 1) = 0;
    engine::testing::CapturedOutput out;
    EXPECT_THROW(BND_ENYAUX(st.context(), 1), engine::RunStop);
    EXPECT_EQ(out.lines_containing("Terminated in <BND_ENYAUX>:"), 1);
    // Panels are printed counting from 1, so index 1 is reported as panel 2.
    EXPECT_EQ(out.lines_containing("Semicore panel 2 has no sort with basis orbitals;"), 1);
}

TEST(Seteny, MissedPhaseSearchIsCounted) {
    // A phase target that no energy reaches (NaN from a broken DNU).
    Stage st({ModelSort{29.0, 2.6, 0, 0, 1}}, {{cplx(-0.1, 0.0)}});
    st.setup.mnu(0, 0, 0, 0) = kFixedLogDerivative;
    st.arrays.DNU(0, 0, 0, 0, 0) = std::numeric_limits<double>::quiet_NaN();
    engine::testing::CapturedOutput out;
    SETENY(st.context(), 0);
    // One NaN target gives one missed search: one count in the report, one overflow message and
    // one DELTA_ENY line.
    EXPECT_EQ(st.report.phase_overflow, 1);
    EXPECT_EQ(out.lines_containing(" THE EXCEEDING OF ITMAX IN ENSEARCH"), 1);
    EXPECT_EQ(out.lines_containing(" DELTA_ENY="), 1);
}

// Tail energies of one class searched from one start to one target: the
// second takes the first's energy, which must be that of its own search; a
// search that fails is made, reported and counted for each.
TEST(Seteny, RepeatedSearchesGiveTheirOwnEnergyAndFailuresAreEachReported) {
    Stage st({ModelSort{29.0, 2.6, 2, 2, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}});
    for (int l = 0; l <= 2; ++l)
        for (int k = 0; k < 2; ++k) {
            st.setup.mnu(l, 0, k, 0) = kFixedLogDerivative;
            st.setup.orbclass(l, 0, k, 0) = 1;
            // Quantum number and start energy are copied from tail energy 0. With the same class
            // and target as well, the two searches of an l are identical.
            st.setup.mqn(l, 0, k, 0) = st.setup.mqn(l, 0, 0, 0);
            st.arrays.ENU(l, 0, k, 0, 0) = st.arrays.ENU(l, 0, 0, 0, 0);
            // l = 2 gets a target that cannot be met, while l = 0 and 1 get the reachable −1 and
            // −2.
            st.arrays.DNU(l, 0, k, 0, 0) = l == 2 ? std::numeric_limits<double>::quiet_NaN() : -(l + 1.0);
        }
    std::vector<double> own;
    const SortSphere& sp = st.potential.sorts[0];
    // The reference searches must run before SETENY, since it overwrites the ENU values they start
    // from.
    for (int l = 0; l <= 1; ++l)
        own.push_back(numlib::ENSEARCH(st.arrays.ENU(l, 0, 0, 0, 0),
                                       st.setup.mqn(l, 0, 0, 0) + 0.5 + std::atan(l + 1.0) / std::acos(-1.0), l,
                                       sp.rv[0], sp.view(), st.setup.sorts[0].lrtv)
                          .e);
    engine::testing::CapturedOutput out;
    SETENY(st.context(), 0);
    for (int l = 0; l <= 1; ++l) {
        // Exact equality is meant: the same search from the same start must give the same bits,
        // and the second tail energy takes that value unchanged.
        EXPECT_EQ(st.arrays.ENU(l, 0, 0, 0, 0), own[static_cast<std::size_t>(l)]) << l;
        EXPECT_EQ(st.arrays.ENU(l, 0, 1, 0, 0), own[static_cast<std::size_t>(l)]) << l;
    }
    // Both tail energies of l = 2 fail. A count of 1 would mean that the second failure had been
    // taken over silently from the first.
    EXPECT_EQ(st.report.phase_overflow, 2);
    EXPECT_EQ(out.lines_containing(" THE EXCEEDING OF ITMAX IN ENSEARCH"), 2);
}

}  // namespace
}  // namespace potpar
