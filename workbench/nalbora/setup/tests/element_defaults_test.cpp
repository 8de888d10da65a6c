// The element defaults of the atomic-data directory as the atom pages load
// them, on the files the atom program writes (one configuration row per j
// level) and on the six-word rows of the deep-core table itself.

#include "setup_fixture.h"

#include "setup/element_defaults.h"
#include "setup/text_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nalbora::setup::test {
namespace {

TEST(ElementDefaults, GeneratedConfigurationsFillTheDeepCoreTable) {
    struct Element {
        const char* charge;
        int z;
        std::size_t levels;
        std::array<std::string, 6> last;
    };
    const Element elements[] = {
        {"29", 29, 10, {"4s1/2", "4", "0", "1/2", "1.00000", "-0.35608"}},
        {"25.6", 26, 10, {}},
        {"64.0", 64, 22, {"5d5/2", "5", "2", "5/2", "0.60000", "-0.19136"}},
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(e.charge);
        const ElementDefaults d = LoadElementDefaults(e.charge, kAtomicDir);
        ASSERT_EQ(d.message, "");
        ASSERT_TRUE(d.conf.has_value());
        ASSERT_EQ(d.conf->size(), e.levels);  // the column-title line is no level
        double electrons = 0.0;
        for (const auto& row : *d.conf) {
            SCOPED_TRACE(row[0]);
            ASSERT_NE(row[0], "read error");
            // Each level is one j of its shell: j = l -+ 1/2, and the label
            // spells n, l and j again.
            const int l = std::stoi(row[2]);
            const int two_j = std::stoi(row[3].substr(0, row[3].find('/')));
            EXPECT_EQ(std::abs(two_j - 2 * l), 1);
            EXPECT_EQ(row[0], row[1] + "spdf"[l] + row[3]);
            const double occupation = std::stod(row[4]);
            EXPECT_LE(occupation, two_j + 1.0);
            electrons += occupation;
        }
        // A neutral free atom.
        EXPECT_NEAR(electrons, e.z, 1e-9);
        if (!e.last[0].empty()) {
            EXPECT_EQ(d.conf->back(), e.last);
        }
    }
}

TEST(ElementDefaults, DeepCoreRowsOfEitherLayoutAndUnreadableOnes) {
    TempDir atomic;
    write_text(atomic / "lmt.fe",
               "<section=sort>\nzval = 8\n<subsection=conf>\n"
               "1s 1 0 1 2.0 -500.0\n"             // the table's own six words
               "2p3/2  2 1 3 0  4.0  -50.5\n"      // the atom program's seven
               "2p3/2  2 1 3  4.0\n"               // neither six words nor seven
               "3d 3 2 x 0 6.0 -1.0\n");           // 2j not a number
    const ElementDefaults d = LoadElementDefaults("26", atomic.path());
    ASSERT_TRUE(d.conf.has_value());
    const std::array<std::string, 6> error{"read error", "read error", "read error",
                                           "read error", "read error", "read error"};
    EXPECT_EQ(*d.conf, (std::vector<std::array<std::string, 6>>{
                           {"1s", "1", "0", "1", "2.0", "-500.0"}, {"2p3/2", "2", "1", "3/2", "4.0", "-50.5"}, error,
                           error}));
    EXPECT_EQ(d.zval, "8.0");
}

}  // namespace
}  // namespace nalbora::setup::test
