/*
 * Checks the helpers that turn typed set-up text into derived text: the Matsubara cut-off, U and J
 * from Slater integrals, and 1/T. In the first three tests the output strings start with a marker
 * such as "kept", so a marker still there afterwards proves that the helper wrote nothing. The
 * last test compares U and J with the averages HUB_UMATRIX forms.
 */
#include <gtest/gtest.h>

#include <vector>

#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "kestiva/setup_values.h"
#include "lorvex/conversions.h"

namespace kestiva {
namespace {

TEST(SetupValues, MatsubaraCutoff) {
    std::string cutoff = "kept";
    matsubara_cutoff("0.01", "100", cutoff);
    // (2N + 1) pi T = 201 pi / 100 = 6.3146012...
    EXPECT_EQ(cutoff, "6.314601");
    // One reset serves both refusals below, since the first must leave the marker for the second
    // to find.
    cutoff = "kept";
    matsubara_cutoff("warm", "100", cutoff);
    EXPECT_EQ(cutoff, "kept");
    matsubara_cutoff("0.01", "1.5", cutoff);
    EXPECT_EQ(cutoff, "kept");
}

TEST(SetupValues, SlaterIntegralsGiveUAndJ) {
    std::string u = "u", j = "j";
    // For a d shell U is F0 and J is (F2 + F4) / 14, here (7 + 4.2) / 14 = 0.8.
    slater_interaction(2, "5", "7", "4.2", "", u, j);
    EXPECT_EQ(u, "5");
    EXPECT_EQ(j, "0.8");
    u = "u";
    j = "j";
    slater_interaction(1, "5", "", "", "", u, j);
    EXPECT_EQ(u, "5") << "F0 alone sets U";
    EXPECT_EQ(j, "j");
    EXPECT_FALSE(slater_interaction(1, "5", "", "", "", u, j)) << "J incomplete: nothing for the bar";
    // No shell has l = -1, so U stays at the "5" of the call before instead of taking "9".
    slater_interaction(-1, "9", "9", "9", "9", u, j);
    EXPECT_EQ(u, "5");
    // An s shell has only F0: U takes its text as it stands, J is none.
    EXPECT_TRUE(slater_interaction(0, "hot", "7", "", "", u, j));
    EXPECT_EQ(u, "hot");
    EXPECT_EQ(j, "0.0");
}

TEST(SetupValues, ReciprocalTemperature) {
    const struct {
        const char* text;
        const char* expected;  // from "kept"
    } cases[] = {
        {"0.01", "100.0"}, {"100", "0.01"}, {"4", "0.25"}, {"0", "kept"}, {"0.0", "kept"}, {"warm", "kept"}, {"", "kept"},
    };
    for (const auto& c : cases) {
        std::string r = "kept";
        reciprocal_value(c.text, r);
        EXPECT_EQ(r, c.expected) << c.text;
    }
}

// The shell averages the engine forms from the same integrals over the
// Gaunt coefficients of the complex harmonics.
TEST(SetupValues, JIsTheEnginesShellAverage) {
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    const std::vector<std::vector<double>> integrals = {{4.0, 6.5}, {5.0, 7.0, 4.2}, {6.0, 9.1, 6.2, 4.4}};
    for (int l = 1; l <= 3; ++l) {
        // Row l - 1 holds the l + 1 integrals F0 to F(2l).
        const std::vector<double>& f = integrals[static_cast<std::size_t>(l) - 1];
        std::vector<double> umat;
        double uavg = 0, javg = 0;
        harmonics::HUB_UMATRIX(l, f, umat, uavg, javg, gaunt);
        auto text = [](double x) {
            std::string t;
            lorvex::DblVal_to_CString(t, x);
            return t;
        };
        std::string u, j;
        // The tests on l keep f from being read past its end: a p shell has just f[0] and f[1].
        slater_interaction(l, text(f[0]), text(f[1]), l >= 2 ? text(f[2]) : "", l >= 3 ? text(f[3]) : "", u, j);
        double uj = 0, jj = 0;
        lorvex::CString_to_DblVal(u, uj);
        lorvex::CString_to_DblVal(j, jj);
        EXPECT_NEAR(uj, uavg, 1e-9) << "l = " << l;
        EXPECT_NEAR(jj, javg, 1e-6) << "l = " << l;
    }
}

}  // namespace
}  // namespace kestiva
