/*
 * Checks how the method record becomes INIFILE lines and how its kappa fields are brought into
 * range. The tests set fields of a MethodSettings directly, then look for whole lines in what
 * IniKeys returns, leading blank included, or compare the fields a call has changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nalbora/method_settings.h"

namespace nalbora {
namespace {

bool has(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(MethodSettings, DefaultsAndTheirKeys) {
    MethodSettings s;
    s.method = 1;
    const std::vector<std::string> keys = s.IniKeys();
    for (const char* key : {" Method = ASA", " LDA = Vosko", " GGA = none", " Niter1 = 10", " AdmixB = 0.35",
                            " Admix1 = 0.10", " LMTO = Bare", " BZint = ttrs"})
        EXPECT_TRUE(has(keys, key)) << key;
    // FFT keys belong to the full-potential method only; empty fields give
    // no line.
    EXPECT_FALSE(has(keys, " KeyT = on"));
    EXPECT_FALSE(has(keys, " EpsTot = "));
    s.method = 2;
    s.automatic_fft = false;
    s.fft_grid = "24,24,24";
    // Broyden mixing turned off shows up as "LBroy = -1", a key without the leading blank of the
    // others.
    s.ChooseBroyden(false);
    s.tetrahedron = false;
    s.broadening = "0.01";
    const std::vector<std::string> plw = s.IniKeys();
    for (const char* key : {" Method = PLW", " nFFT(:) = 24,24,24", " KeyT = on", " BZM = 5", "LBroy = -1",
                            " BZint = gaus", " GausBr = 0.01"})
        EXPECT_TRUE(has(plw, key)) << key;
}

TEST(MethodSettings, KappaCountAndEditableKappas) {
    struct Case {
        const char* typed;
        const char* kept;
        bool defaults;
    };
    // The count is held between 1 and 3: "7" becomes "3", "0" and text become "1", and blanks are
    // trimmed. An empty field stays empty and switches the default kappas back on.
    for (const Case& c : {Case{"7", "3", false}, Case{"0", "1", false}, Case{"a", "1", false}, Case{" 2 ", "2", false},
                          Case{"", "", true}}) {
        MethodSettings s;
        s.default_kappas = false;
        s.kappa_count = c.typed;
        s.NormaliseKappaCount();
        EXPECT_EQ(s.kappa_count, c.kept) << c.typed;
        EXPECT_EQ(s.default_kappas, c.defaults) << c.typed;
    }
    MethodSettings s;
    s.kappa_count = "2";
    EXPECT_EQ(s.EditableKappas(), 0);
    s.default_kappas = false;
    EXPECT_EQ(s.EditableKappas(), 2);
    // With a count of 2 the third value stays in the record but is not written.
    s.kappas = {"(-0.1,0)", "(-1,0)", "(9,9)"};
    EXPECT_TRUE(has(s.IniKeys(), " Ek(:) = (-0.1,0),(-1,0)"));
}

}  // namespace
}  // namespace nalbora
