// The generated default LMTO data files (the atomic-data generator): every
// element's file must serve a one-atom INIFILE without a stop or a warning,
// with the electrons of its configuration split exactly into valence,
// semicore and deep core.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

namespace zivazo::test {
namespace {

TEST(LmtFiles, EveryElementReadsConsistently) {
    for (int z = 0; z <= 103; ++z) {
        SCOPED_TRACE("Z = " + std::to_string(z));
        IniRun r;
        r.write_ini("<FILE=INIFILE, INPUT=MODERN>\n<section=main>\nnatom = 1\npar0 = 8.0\nis(:) = 1\n"
                    "<section=sort>\nznuc = " + std::to_string(z) + "\n");
        r.read_ok();
        const SortSettings& s = r.ini.sorts.at(0);
        EXPECT_NEAR(s.zval + s.zsem + s.zcor, z, 1e-10);
        double electrons = 0.0;
        for (const auto& level : s.conf) electrons += level.occupation;
        EXPECT_NEAR(electrons, z, 1e-10);
        EXPECT_GT(s.amas, z == 0 ? -1.0 : 0.5);
        std::string symbol(element_symbol(z));
        symbol.erase(symbol.find_last_not_of(' ') + 1);
        std::string name = s.name.substr(0, s.name.find(' '));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, symbol);
        EXPECT_EQ(r.log.str().find("Warning"), std::string::npos) << r.log.str();
        EXPECT_GT(s.zval, z == 0 ? -1e-12 : 0.0);
    }
}

TEST(LmtFiles, KnownConfigurations) {
    // Ground states that differ from the plain filling order.
    struct Case {
        int z;
        int n, l;
        double occupation;
    };
    const Case cases[] = {{24, 3, 2, 5.0}, {29, 4, 0, 1.0}, {46, 4, 2, 10.0}, {64, 4, 3, 7.0}, {79, 5, 2, 10.0},
                          {92, 5, 3, 3.0}, {26, 3, 2, 6.0}};
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini("<FILE=INIFILE, INPUT=MODERN>\n<section=main>\nnatom = 1\npar0 = 8.0\nis(:) = 1\n"
                    "<section=sort>\nznuc = " + std::to_string(c.z) + "\n");
        r.read_ok();
        // One row per j level: the shell is the sum of its rows.
        double occupation = 0.0;
        for (const auto& level : r.ini.sorts[0].conf)
            if (level.n == c.n && level.l == c.l) occupation += level.occupation;
        EXPECT_DOUBLE_EQ(occupation, c.occupation) << "Z = " << c.z;
    }
}

}  // namespace
}  // namespace zivazo::test
