// BANDENER on a small basis: one sort, s with two radial functions (one per
// tail-energy slot), p with one function built from both slots.

#include "bandmode/band_energy.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace bandmode {
namespace {

BasisDescription small_basis(int nspin) {
    BasisDescription b;
    b.nsort = 1;
    b.nspin = nspin;
    b.npanel = 2;
    b.nslot = 2;
    b.lmax = 1;
    b.lmaxt = {1};
    b.lmaxb = {1};
    b.sort_names = {"Cu"};
    b.slots = {2, 2};
    b.nfun = {{{2, 1}}, {{2, 1}}};
    b.fun = {{{{1, 2}, {1, 1}}}, {{{1, 2}, {1, 1}}}};
    b.enu_code = {{{0, 3}, {2, 2}}};
    b.enu = {{{{-0.5, -0.4}, {0.1, 0.2}}, {{0.3, 0.35}, {0.3, 0.35}}}};
    b.principal = {{{3.2, 3.2}, {2.5, 2.5}}};
    return b;
}

// Pair sums whose value encodes the pair, so that every fold is checkable.
PairSums small_sums(int nspin) {
    PairSums s;
    s.panelsum = Table({2, 2, nspin});
    s.pairmom = Table({2, 1, 2, 2, 2, nspin, 6});
    s.pairdos = Table({2, 1, 2, 2, 2, nspin});
    for (int sp = 0; sp < nspin; ++sp) {
        s.panelsum.at({0, 0, sp}) = 5.0 + sp;        // electrons
        s.panelsum.at({0, 1, sp}) = -1.5 - 0.5 * sp;  // band-energy sums
        for (int l = 0; l < 2; ++l)
            for (int J = 0; J < 2; ++J)
                for (int M = 0; M < 2; ++M) {
                    const double v = 1.0 + 10 * J + 100 * M + 1000 * l + 0.5 * sp;
                    s.pairmom.at({l, 0, J, M, 0, sp, 0}) = v;
                    s.pairmom.at({l, 0, J, M, 0, sp, 1}) = -v;
                    s.pairdos.at({l, 0, J, M, 0, sp}) = 2 * v;
                }
    }
    return s;
}

TEST(BandEnergy, FoldsPairsOntoRadialFunctions) {
    const auto basis = small_basis(1);
    const auto sums = small_sums(1);
    OrbitalClasses c;
    std::ostringstream log;
    BANDENER(sums, basis, c, log);
    auto pair = [&](int l, int J, int M) { return sums.pairmom.at({l, 0, J, M, 0, 0, 0}); };
    const cplx total_s = pair(0, 0, 0) + pair(0, 0, 1) + pair(0, 1, 0) + pair(0, 1, 1);
    for (int n = 0; n < 2; ++n) EXPECT_EQ(c.occ.at({0, 0, n, 0, 0, 0}), total_s);
    EXPECT_EQ(c.occ.at({0, 0, 0, 0, 0, 1}), pair(0, 0, 0));
    EXPECT_EQ(c.occ.at({0, 0, 1, 0, 0, 1}), pair(0, 1, 1));
    EXPECT_EQ(c.occ.at({0, 0, 0, 0, 0, 2}), pair(0, 0, 1) + pair(0, 1, 0));
    EXPECT_EQ(c.occ.at({0, 0, 1, 0, 0, 2}), c.occ.at({0, 0, 0, 0, 0, 2}));
    // A single function built from both slots: diagonal = total, no cross part.
    EXPECT_EQ(c.occ.at({1, 0, 0, 0, 0, 1}), c.occ.at({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.occ.at({1, 0, 0, 0, 0, 2}), cplx{});
    EXPECT_EQ(c.mom1.at({0, 0, 0, 0, 0, 1}), -pair(0, 0, 0));
    EXPECT_EQ(c.dos.at({1, 0, 0, 0, 0, 0}), 2.0 * c.occ.at({1, 0, 0, 0, 0, 0}));
}

TEST(BandEnergy, SpinWeightsAndPanelLines) {
    struct Case {
        int nspin;
        double eband;
        const char* panel1;
        const char* spin_line;
    };
    // One spin: f = 1/2 counts spin 1 twice, so E = B and <E> = B / N.
    // Two spins: E = B1 + B2 = -3.5 over 11 electrons.
    const Case cases[] = {
        {1, -1.5, " Occupation numbers for the  1th panel; <E>=-0.3000000    ; Ebnd= -1.500000    ---->",
         " spdf... DOS ="},
        {2, -3.5, " Occupation numbers for the  1th panel; <E>=-0.3181818    ; Ebnd= -3.500000    ---->",
         " spdf dn-TOS ="},
    };
    for (const auto& c : cases) {
        OrbitalClasses classes;
        std::ostringstream log;
        EXPECT_DOUBLE_EQ(BANDENER(small_sums(c.nspin), small_basis(c.nspin), classes, log), c.eband);
        const std::string text = log.str();
        EXPECT_NE(text.find(std::string(c.panel1) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.spin_line), std::string::npos) << text;
        // The empty second panel has no electrons: its mean energy is 0.
        EXPECT_NE(text.find(" Occupation numbers for the  2th panel; <E>=  0.000000    ;"), std::string::npos) << text;
    }
}

TEST(BandEnergy, StateLinesAndTheBasisError) {
    OrbitalClasses c;
    std::ostringstream log;
    auto basis = small_basis(1);
    BANDENER(small_sums(1), basis, c, log);
    EXPECT_NE(log.str().find("\n  4s   fix.E    -0.50000   "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("\n  4s   center    0.10000   "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("\n  4p   bind.E    0.30000   "), std::string::npos) << log.str();

    basis.fun[0][0][0] = {1, 1};  // function 2 of s has no slot in the first panel
    OrbitalClasses c2;
    std::ostringstream log2;
    auto o = engine::testing::run_until_stop([&] { BANDENER(small_sums(1), basis, c2, log2); });
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(o.printed, " <BANDENER>:: ERROR IN BASIS DEFINITION\n");
}

// Band sums that split a channel's few electrons into huge diagonal and
// cross parts of opposite sign (the figures of a run whose radial functions
// had become nearly dependent), or a part that is not a number, stop the run
// naming sort, l, both energies and the iteration; parts a few times the
// channel's electrons do not.
TEST(BandEnergy, SplitPartsOfAChannelStopTheRunNamingItsFunctions) {
    struct Case {
        const char* what;
        double diag1, diag2, cross;  // s pairs (1,1), (2,2) and each of (1,2), (2,1)
        bool stops;
    };
    const Case cases[] = {
        {"parts a few times the channel's electrons", 4.4, 10.2, -6.55, false},
        {"parts ten thousand times the channel's electrons", 78683.0, 78710.0, -78695.5, true},
        {"a part that is not a number", 1.0, std::nan(""), 0.5, true},
    };
    for (const Case& c : cases) {
        auto basis = small_basis(1);
        basis.iteration = 4;
        auto sums = small_sums(1);
        sums.pairmom.at({0, 0, 0, 0, 0, 0, 0}) = c.diag1;
        sums.pairmom.at({0, 0, 1, 1, 0, 0, 0}) = c.diag2;
        sums.pairmom.at({0, 0, 0, 1, 0, 0, 0}) = sums.pairmom.at({0, 0, 1, 0, 0, 0, 0}) = c.cross;
        OrbitalClasses classes;
        std::ostringstream log;
        const auto o = engine::testing::run_until_stop([&] { BANDENER(sums, basis, classes, log); });
        EXPECT_EQ(o.stopped, c.stops) << c.what << "\n" << o.printed;
        if (!c.stops) {
            EXPECT_EQ(o.printed.find("Terminated"), std::string::npos) << c.what;
            continue;
        }
        const auto lines = o.lines();
        ASSERT_GE(lines.size(), 6u) << c.what << "\n" << o.printed;
        EXPECT_EQ(lines[0], "Terminated in <BANDENER>:") << c.what;
        EXPECT_EQ(lines[1], "The radial basis functions of l = 0 of sort Cu are close to linear dependence:") << c.what;
        EXPECT_NE(lines[3].find("  at Enu = -0.50000     Ry: diagonal"), std::string::npos) << c.what << "\n" << lines[3];
        EXPECT_NE(lines[4].find("  at Enu =  0.10000     Ry: diagonal"), std::string::npos) << c.what << "\n" << lines[4];
        EXPECT_EQ(lines[5], "(the band sums of iteration   4).") << c.what;
    }
}

}  // namespace
}  // namespace bandmode
