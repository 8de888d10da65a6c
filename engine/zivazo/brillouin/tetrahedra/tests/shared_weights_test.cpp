/*
 * Checks the three steps by which states of close energy come to share one weight: choosing a
 * range, gathering states into runs, and averaging weights over a run. The range picked from the
 * scheme number and the flag is the tolerance for the walk over the states, which reports each run
 * as first state, stride and count. That triple is what the averaging step takes to find the same
 * states again. States are numbered from 1, so the callbacks subtract 1 before indexing their
 * vectors.
 */
#include "tetrahedra/shared_weights.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

namespace {

using tetrahedra::kEqualEnergies;
using tetrahedra::kSharedWeightRange;
using tetrahedra::shared_weight_range;
using tetrahedra::shared_weight_runs;

TEST(SharedWeights, RangeFollowsTheSchemeAndTheRunsSymmetry) {
    struct Case {
        int bzint;
        bool below;
        double want;
    };
    for (const Case& c : {Case{0, false, kEqualEnergies}, Case{1, false, -1.0}, Case{2, false, -1.0},
                          Case{0, true, kSharedWeightRange}, Case{1, true, kSharedWeightRange}, Case{2, true, -1.0}})
        EXPECT_EQ(shared_weight_range(c.bzint, c.below), c.want) << c.bzint << " " << c.below;
    // The third argument takes the place of kEqualEnergies in the first case, but leaves the range
    // unchanged when the flag is true.
    EXPECT_EQ(shared_weight_range(0, false, 0.0), 0.0);
    EXPECT_EQ(shared_weight_range(1, true, 0.0), kSharedWeightRange);
}

// The runs as (first, stride, count) triples of a list of state energies
// (state s + nspin (b - 1)).
std::string runs_of(const std::vector<double>& e, double range, int nspin, int norbs) {
    std::string out;
    const int nband = static_cast<int>(e.size()) / nspin;
    // The bounds-checked at() makes a state number outside 1..e.size() throw instead of reading
    // past the list.
    shared_weight_runs(range, nspin, nband, norbs, [&](int st) { return e.at(static_cast<std::size_t>(st - 1)); },
                       [&](int first, int stride, int count) {
                           out += "(" + std::to_string(first) + "," + std::to_string(stride) + "," +
                                  std::to_string(count) + ")";
                       });
    return out;
}

TEST(SharedWeights, RunsGatherStatesWithinTheRangeOfTheirFirst) {
    struct Case {
        const char* what;
        std::vector<double> e;
        double range;
        int nspin, norbs;
        std::string want;
    };
    // A state without a partner yields no triple, and a negative range yields none even for equal
    // energies. In the third case 0.0016 is within 1e-3 of 0.0008 but not of 0.0, so it opens a
    // second run. With two channels, stride 2 from state 1 picks states 1 and 3.
    const std::vector<Case> cases = {
        {"equal pair", {0.1, 0.2, 0.2, 0.5}, 0.0, 1, 1, "(2,1,2)"},
        {"nothing below 0", {0.2, 0.2}, -1.0, 1, 1, ""},
        {"within the range of the first, not of the last", {0.0, 0.0008, 0.0016, 0.0024}, 1e-3, 1, 1, "(1,1,2)(3,1,2)"},
        {"a triplet", {0.3, 0.3, 0.3}, 1e-5, 1, 1, "(1,1,3)"},
        // Two channels walked apart: spin 1 holds 0.1 0.1, spin 2 0.1 0.4.
        {"each channel on its own", {0.1, 0.1, 0.1, 0.4}, 1e-5, 2, 1, "(1,2,2)"},
        // With spin-orbit coupling the states form one list.
        {"one list across the channels", {0.1, 0.1, 0.1, 0.4}, 1e-5, 2, 2, "(1,1,3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_of(c.e, c.range, c.nspin, c.norbs), c.want) << c.what;
}

TEST(SharedWeights, ComplexEnergiesAndTheMeanOfARun) {
    const std::vector<std::complex<double>> e{{0.1, 0.5}, {0.1, 0.5004}, {0.2, 0.5}};
    std::vector<std::complex<double>> w{{1.0, 0.0}, {0.0, 2.0}, {5.0, 0.0}};
    // The imaginary parts differ by 4e-4, so states 1 and 2 form a run; state 3 is 0.1 away and
    // keeps its weight.
    shared_weight_runs(1e-3, 1, 3, 1, [&](int st) { return e[static_cast<std::size_t>(st - 1)]; },
                       [&](int first, int stride, int count) {
                           // The explicit reference return type lets the mean be written back into
                           // w; a plain lambda would return a copy.
                           tetrahedra::share_over_run(first, stride, count, [&](int st) -> std::complex<double>& {
                               return w[static_cast<std::size_t>(st - 1)];
                           });
                       });
    // (1 + 2i) / 2 = 0.5 + 1i is exact in binary, so strict equality holds.
    EXPECT_EQ(w[0], std::complex<double>(0.5, 1.0));
    EXPECT_EQ(w[1], std::complex<double>(0.5, 1.0));
    EXPECT_EQ(w[2], std::complex<double>(5.0, 0.0));
}

}  // namespace
