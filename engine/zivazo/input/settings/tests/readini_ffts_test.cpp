// The ffts section: Fermi-level search, meshes and the band window.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace zivazo::test {
namespace {

// The items take the place of the ndiv line, so a case that needs ndiv must give it again. The
// default bas replaces the text by itself and changes nothing.
std::string with_ffts(const std::string& items, const std::string& bas = "bas(:) = 1 1 1") {
    return patched(iron_ini(), {{"ndiv(:) = 8 8 8", items}, {"bas(:) = 1 1 1", bas}});
}

TEST(Ffts, SectionLeftOut) {
    IniRun r;
    // The header goes together with its only item; an ndiv line left behind would fall into the
    // sort section before it.
    r.write_ini(patched(iron_ini(), {{"<section=ffts>\nndiv(:) = 8 8 8\n", ""}}));
    r.read_ok();
    const IniSettings& s = r.ini;
    EXPECT_EQ(s.nfull, -1);
    EXPECT_EQ(s.natef, 5);
    EXPECT_EQ(s.bzint, 1);
    EXPECT_DOUBLE_EQ(s.gausbr, 0.015);
    EXPECT_EQ(s.keyt, 1);
    EXPECT_EQ(s.kfrm, 0);
    EXPECT_DOUBLE_EQ(s.fill, 8.0);
    EXPECT_EQ(s.weight_mesh, (std::array{0, 0, 0}));
    EXPECT_EQ(s.semicore_mesh, (std::array{0, 0, 0}));
    // 8 electrons, 5 bands crossing: m = 4, n = 4 - 2 - 1 = 1.
    EXPECT_EQ((std::array{s.orbitals.nbmin[0], s.orbitals.nbmax[0], s.orbitals.nbwin[0]}), (std::array{2, 6, 5}));
}

TEST(Ffts, BandWindowOfTheValencePanel) {
    struct Case {
        const char* items;
        const char* bas;  // sets nbdim: s p d 9, d alone 5
        std::array<int, 3> window;  // nbmin, nbmax, nbwin
        bool warning;
    };
    // With m the filled bands (fill / 2, a half rounded up) and w = natef, n is m less half of w,
    // also rounded up, and the window runs from n + 1 to n + w. For fill = 9 and natef = 5, m = 5
    // and n = 5 - 3 = 2, giving 3 to 7. An nfull of 1 differs from n = 3 and is warned of, but the
    // window stays 4 to 5; nfull = -2 gives no window.
    const Case cases[] = {
        {"fill = 9; natef = 5", "bas(:) = 1 1 1", {3, 7, 5}, false},
        {"fill = 8; natef = 4", "bas(:) = 1 1 1", {3, 6, 4}, false},
        // mended: a count even within 1e-10 but just below 8 still fills 4 bands
        {"fill = 7.99999999999999; natef = 4", "bas(:) = 1 1 1", {3, 6, 4}, false},
        {"fill = 8; natef = 4", "bas(:) = 0 0 1", {1, 4, 4}, false},  // n + w above nbdim: n = 0
        {"fill = 8; natef = 2; nfull = 1", "bas(:) = 1 1 1", {4, 5, 2}, true},
        {"fill = 8; natef = 2; nfull = 3", "bas(:) = 1 1 1", {4, 5, 2}, false},
        {"fill = 8; natef = 2; nfull = -2", "bas(:) = 1 1 1", {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(with_ffts(c.items, c.bas));
        r.read_ok();
        const PanelOrbitals& o = r.ini.orbitals;
        EXPECT_EQ((std::array{o.nbmin[0], o.nbmax[0], o.nbwin[0]}), c.window) << c.items << " " << c.bas;
        // Compares presence with the flag, so an unexpected warning fails as well as a missing
        // one. The double blanks are part of the printed text.
        EXPECT_EQ(r.log.str().find("The number of  filled bands for  the main  valence") != std::string::npos, c.warning)
            << c.items;
    }
}

TEST(Ffts, ItemsAndDerivedMeshes) {
    struct Case {
        const char* items;
        std::function<bool(const IniSettings&)> holds;
    };
    // A single mesh value sets the first axis and the others follow the ratios of ndiv: with 8 8
    // 4, ndic = 2 gives 2 2 1, and ndiw = 3 gives 3 * 4 / 8 = 1.5, rounded to 2. No axis falls
    // below 1. Without ndiw the weight mesh equals ndiv. A dope of 0.5 is added to the 8 valence
    // electrons, and the fill of 20 beside it has no effect.
    const Case cases[] = {
        {"ndiv(:) = 8 8 4; ndic(:) = 2",
         [](auto& s) { return s.semicore_mesh == std::array{2, 2, 1} && s.weight_mesh == std::array{8, 8, 4}; }},
        {"ndiv(:) = 8 8 4; ndic(:) = 1", [](auto& s) { return s.semicore_mesh == std::array{1, 1, 1}; }},
        {"ndiv(:) = 8 8 4; ndiw(:) = 3", [](auto& s) { return s.weight_mesh == std::array{3, 3, 2}; }},
        {"dope = 0.5; fill = 20", [](auto& s) { return s.fill == 8.5 && s.reference_electrons == 8.5; }},
        {"keyt = Off", [](auto& s) { return s.keyt == 0; }},
        {"bzint = Sttr", [](auto& s) { return s.bzint == 0; }},
        {"kfrm = Keep", [](auto& s) { return s.kfrm == 2; }},
        {"nfft(:) = 16 16 0", [](auto& s) { return s.nfft == std::array{16, 16, 0}; }},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(with_ffts(c.items));
        r.read_ok();
        EXPECT_TRUE(c.holds(r.ini)) << c.items;
    }
}

TEST(Ffts, GaussianBroadeningAtFiniteTemperatureWarns) {
    IniRun r;
    r.write_ini(with_ffts("bzint = gaus; temp = 0.001"));
    r.read_ok();
    EXPECT_NE(r.log.str().find("Warning from <READINI>:\nFinite temperature calculation cannot be done\n"
                               "with gaussian broadening technique."),
              std::string::npos);
    // The combination is only warned of: both settings stay as they were read.
    EXPECT_EQ(r.ini.bzint, 2);
    EXPECT_DOUBLE_EQ(r.ini.temp, 0.001);
}

TEST(Ffts, FatalInputs) {
    // stop_text() puts "|" between the log and the stop message, so a leading "|" ties the
    // expected text to the start of the message. The other texts may appear anywhere in the log or
    // the message.
    const std::pair<const char*, const char*> cases[] = {
        {"kfrm = guess", "|Keyword KFRM not recognized in INIFILE"},
        {"bzint = simpson", "|Keyword BZINT not recognized in INIFILE"},
        {"keyt = yes", "Terminated in <READINI>:\nSyntax error in control line KEYT"},
        {"nfft(:) = 16 16 15",
         "Fast Fourier transform grid NFFTG = 16 16 15\nread from INIFILE is not even. All divisions\n"
         "of NFFTG must be even numbers. Correct INIFILE."},
        {"ndiv(:) = 8 8 8; ndivx = 2", "<SECTION=FFTS>"},
        {"natef = -1", "cannot be negative"},
    };
    for (const auto& [items, expected] : cases) {
        IniRun r;
        r.write_ini(with_ffts(items));
        const std::string text = r.stop_text([&] { r.read(); });
        EXPECT_NE(text.find(expected), std::string::npos) << items << ":\n" << text;
    }
}

}  // namespace
}  // namespace zivazo::test
