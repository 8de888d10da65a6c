// The older set-up steps: their names and order, and the k-mesh divisions
// of the older engine (automatic divisions with a 1 1 1 semicore mesh, and
// divisions below 1 refused naming their INIFILE key).

#include "setup/older_setup.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "lattice/pseudo_hankel.h"
#include "scfsetup/gaunt_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

TEST(OlderSetup, FifteenStepsInTheirOrder) {
    const auto steps = older_setup_steps();
    const char* names[] = {"MakeATM", "MakeGRP", "MakeSYM", "MakeSMT", "MakeFFT", "MakePLW", "MakeSCF", "MakeHAN",
                           "MakeTEI", "MakeENV", "MakeTTR", "ReadHUB", "ReadHOP", "ReadPNT", "MakeUPG"};
    ASSERT_EQ(steps.size(), std::size(names));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].name, names[i]);
        EXPECT_TRUE(steps[i].work) << names[i];
    }
}

// A tetragonal reciprocal cell: two spanning vectors of length 1 and one
// of length c.
zivazo::StructureRecord tetragonal(double c) {
    zivazo::StructureRecord str;
    str.kbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, c}}};
    return str;
}

TEST(OlderKMesh, AutomaticDivisions) {
    struct Case {
        double c;
        int natef;
        std::array<int, 3> ndiv;
    };
    const Case cases[] = {
        {1.0, 1, {6, 6, 6}},
        {1.0, 0, {4, 4, 4}},
        {0.5, 1, {8, 8, 4}},    // 6 6 3: the odd smallest divides all three
        {0.7, 1, {6, 6, 4}},    // 6 6 4 stays
        {0.15, 1, {12, 12, 2}}, // 6 6 1
        {0.05, 1, {6, 6, 1}},   // 6 6 0: nothing scaled, the 0 becomes 1
    };
    for (const auto& c : cases) {
        zivazo::IniSettings ini;
        ini.orbitals.nbwin = {c.natef};
        ini.semicore_mesh = {7, 7, 7};
        older_kmesh_divisions(ini, tetragonal(c.c));
        EXPECT_EQ(ini.ndiv, c.ndiv) << c.c;
        EXPECT_EQ(ini.weight_mesh, c.ndiv) << c.c;
        EXPECT_EQ(ini.semicore_mesh, (std::array<int, 3>{1, 1, 1})) << c.c;
    }
}

TEST(OlderKMesh, DivisionsBelowOneAreRefusedNamingTheKey) {
    struct Case {
        std::array<int, 3> ndiv, ndic, ndiw;
        std::string key;  // "" accepted
    };
    const Case cases[] = {
        {{8, 8, 8}, {1, 1, 1}, {8, 8, 8}, ""},
        {{8, 0, 8}, {1, 1, 1}, {8, 8, 8}, "ndiv(:) = 8 0 8"},
        {{0, 8, 8}, {1, 1, 1}, {8, 8, 8}, "ndiv(:) = 0 8 8"},
        {{8, 8, 8}, {1, 0, 1}, {8, 8, 8}, "ndic(:) = 1 0 1"},
        {{8, 8, 8}, {1, 1, 1}, {-2, 8, 8}, "ndiw(:) = -2 8 8"},
    };
    for (const auto& c : cases) {
        zivazo::IniSettings ini;
        ini.ndiv = c.ndiv;
        ini.semicore_mesh = c.ndic;
        ini.weight_mesh = c.ndiw;
        engine::testing::CapturedOutput log;
        if (c.key.empty()) {
            EXPECT_NO_THROW(older_kmesh_divisions(ini, tetragonal(1.0)));
            EXPECT_EQ(ini.ndiv, c.ndiv);
            continue;
        }
        EXPECT_THROW(older_kmesh_divisions(ini, tetragonal(1.0)), engine::RunStop) << c.key;
        EXPECT_EQ(log.str(), "Terminated in <MAKETTR>:\nDivision " + c.key +
                                 "\nof a k-mesh read from INIFILE is below 1.\n"
                                 "Every division must be at least 1; correct INIFILE.\n")
            << log.str();
    }
}

// The numbers the MakeHAN and MakeGRP steps build on, against mpmath and
// sympy: the largest root of x^2 - a ln x + ln eps, and Gaunt coefficients.
TEST(OlderSetupNumbers, SmoothingRootsAndGauntCoefficients) {
    // a = 0: sqrt(-ln 0.04); a = 2 (an s orbital's smoothing, eps 0.02).
    EXPECT_NEAR(lattice::INI_MAKEHAN_GAROOT(std::log(0.04), 0.0), 1.7941225779941014745, 1e-9);
    EXPECT_NEAR(lattice::INI_MAKEHAN_GAROOT(std::log(0.02), 2.0), 2.3753563890449144013, 1e-9);
    const auto g = scfsetup::MAKEGNT(4);
    // G(k div 2, L1, L2) with L = l^2 + l + m + 1: (l1, k, l2) = (1, 0, 1),
    // (1, 2, 1) and (2, 2, 2), all m = 0.
    EXPECT_NEAR(g.GAUNT(0, 3, 3), 0.28209479177387814, 1e-14);
    EXPECT_NEAR(g.GAUNT(1, 3, 3), 0.25231325220201600, 1e-14);
    EXPECT_NEAR(g.GAUNT(1, 7, 7), 0.18022375157286857, 1e-14);
}

}  // namespace
}  // namespace devuzu6
