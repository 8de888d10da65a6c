// Fermi-level search on model counts and on a real band pass.
#include "tetrahedra/fermi_search.h"

#include "cubic_mesh.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <cmath>
#include <vector>

namespace tetrahedra {
namespace {

// A band of constant DOS 1 between -1 and 1, and a record of the levels
// evaluated.
struct ModelCount {
    std::vector<double> levels;
    TrialCount operator()(double e) {
        levels.push_back(e);
        if (e <= -1.0) return {0, 0};
        if (e >= 1.0) return {2, 0};
        return {e + 1.0, 1};
    }
};

TEST(FermiSearch, FindsTheLevelFromBelowTheBands) {
    ModelCount m;
    const auto r = TTR_EFERMI(-3.0, 1.3, 100, 1e-9, 0.8, std::ref(m));
    EXPECT_EQ(r.status, FermiSearchStatus::converged);
    EXPECT_NEAR(r.ef, 0.3, 1e-9);
    // Count 0 and DOS 0: fixed steps of 0.8 until the count is reached.
    EXPECT_DOUBLE_EQ(m.levels[1], -2.2);
    EXPECT_DOUBLE_EQ(m.levels[2], -1.4);
    EXPECT_EQ(r.evaluations, static_cast<int>(m.levels.size()));
    EXPECT_EQ(r.ef, m.levels.back());
}

// The tolerance is tested before the step limit: a start that already meets
// the target is kept and reported converged by every search, also with a
// limit of one step, where the limit would otherwise end it first.
TEST(FermiSearch, StartingLevelWithinTheToleranceIsKept) {
    enum class Search { efermi, newtmu, findmu };
    for (const Search search : {Search::efermi, Search::newtmu, Search::findmu})
        for (const int maxit : {100, 1}) {
            SCOPED_TRACE(::testing::Message() << "search " << static_cast<int>(search) << " maxit " << maxit);
            ModelCount m;
            std::ostringstream log;
            const auto r = search == Search::efermi   ? TTR_EFERMI(0.25, 1.25, maxit, 1e-9, 0.8, std::ref(m))
                           : search == Search::newtmu ? TTR_NEWTMU(0.25, 1.25, maxit, 1e-9, 0.8, std::ref(m), log)
                                                      : TTR_FINDMU(0.25, 1.25, maxit, 1e-9, 0.8, std::ref(m), log);
            EXPECT_EQ(r.evaluations, 1);
            EXPECT_EQ(m.levels, std::vector<double>{0.25});
            EXPECT_EQ(r.ef, 0.25);
            EXPECT_EQ(r.status, FermiSearchStatus::converged);
            EXPECT_EQ(log.str(), "");
        }
}

TEST(FermiSearch, KeepEvaluatesTheStartingLevelOnce) {
    ModelCount m;
    const auto r = TTR_EFERMI(0.5, 1.0, 1, 1e-9, 0.8, std::ref(m));
    EXPECT_EQ(m.levels, std::vector<double>{0.5});
    EXPECT_EQ(r.ef, 0.5);
    EXPECT_EQ(r.status, FermiSearchStatus::limit_reached);
    EXPECT_DOUBLE_EQ(r.tos, 1.5);
}

TEST(FermiSearch, ExhaustedSearchReturnsTheLastEvaluatedLevel) {
    ModelCount m;
    const auto r = TTR_EFERMI(-3.0, 1.3, 3, 1e-9, 0.8, std::ref(m));
    EXPECT_EQ(r.status, FermiSearchStatus::limit_reached);
    EXPECT_EQ(r.evaluations, 3);
    EXPECT_EQ(r.ef, m.levels.back());
    EXPECT_DOUBLE_EQ(r.ef, -1.4);
}

TEST(FermiSearch, CountThatJumpsOverTheTargetClosesTheBracket) {
    // A flat band at 0 holds the target inside its jump: no level meets it.
    std::vector<double> levels;
    auto jump = [&](double e) {
        levels.push_back(e);
        return TrialCount{(e < 0 ? 0.5 : 1.5) + e / 2, 0.5};
    };
    const auto r = TTR_EFERMI(-0.5, 1.0, 200, 1e-9, 0.8, jump);
    EXPECT_EQ(r.status, FermiSearchStatus::bracket_closed);
    EXPECT_EQ(r.ef, levels.back());
    EXPECT_LT(std::fabs(r.ef), 1e-9);
    EXPECT_LT(r.evaluations, 200);
}

TEST(FermiSearch, HalfFilledSimpleCubicBandOnABandPass) {
    testing::BandPassCase c(4, 4, 1, 1, [](const std::array<double, 3>& k, int, int) { return testing::sc_s_band(k); });
    engine::testing::CapturedOutput out;
    const auto r = TTR_EFERMI(0.37, 1.0, 100, 1e-9, 0.8, [&](double e) {
        const auto n = c.at(e, 0);
        EXPECT_FALSE(n.tos_mismatch || n.dos_mismatch);
        return TrialCount{n.tos, n.dos};
    });
    EXPECT_EQ(r.status, FermiSearchStatus::converged);
    EXPECT_NEAR(r.ef, 0.0, 1e-7);  // the count at 0 is 1 up to the corner shifts
    EXPECT_EQ(out.lines_containing(" EF,TOS,DOS=="), r.evaluations);
    // The weights left behind are those of the level returned.
    const auto left = c.weights.wtos;
    c.at(r.ef);
    EXPECT_EQ(c.weights.wtos, left);
}

// The chemical-potential searches of the DMFT and other passes on the same
// model count.
TEST(ChemicalPotentialSearch, IntervalSearchWidensTowardsARootBelowTheStart) {
    ModelCount m;
    std::ostringstream log;
    const auto r = TTR_FINDMU(1.2, 0.6, 100, 1e-9, 0.8, std::ref(m), log);
    EXPECT_EQ(r.status, FermiSearchStatus::converged);
    EXPECT_NEAR(r.ef, -0.4, 1e-9);
    // The first pair (1.2, 2.0) holds no sign change; the next is (0.8, 2.4).
    EXPECT_DOUBLE_EQ(m.levels[0], 1.2);
    EXPECT_DOUBLE_EQ(m.levels[2], 0.8);
    EXPECT_EQ(r.ef, m.levels.back());
    EXPECT_EQ(log.str(), "");
}

TEST(ChemicalPotentialSearch, EverySearchEndsOnAnEvaluatedLevelAndSaysWhyItStopped) {
    struct Case {
        int maxit;
        double mu0, target;
        FermiSearchStatus status;
        const char* line;
    } cases[] = {
        // One widening only, and a target no level reaches.
        {1, -0.3, 3.0, FermiSearchStatus::bracket_closed, "Cannot locate root"},
        // A limit of one step inside a bracket still ends the search (the
        // count bends at the band top, so one step does not meet it).
        {1, 0.6, 1.95, FermiSearchStatus::limit_reached, "No convergency in Root"},
    };
    for (const auto& c : cases) {
        ModelCount m;
        std::ostringstream log;
        const auto r = TTR_FINDMU(c.mu0, c.target, c.maxit, 1e-12, 0.8, std::ref(m), log);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.ef, m.levels.back());
        EXPECT_LT(m.levels.size(), 20u);
        EXPECT_NE(log.str().find(c.line), std::string::npos) << log.str();
    }
    ModelCount m;
    std::ostringstream log;
    const auto r = TTR_NEWTMU(-3.0, 1.3, 3, 1e-9, 0.8, std::ref(m), log);
    EXPECT_EQ(r.status, FermiSearchStatus::limit_reached);
    EXPECT_EQ(r.ef, m.levels.back());
    EXPECT_NE(log.str().find("<TTR_NEWTMU>:: No convergence after 3 steps"), std::string::npos) << log.str();
}

}  // namespace
}  // namespace tetrahedra
