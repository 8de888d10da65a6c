// The order of the energy panels at the end of an iteration.

#include "bandmode/panel_order.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace bandmode {
namespace {

// Two sorts; Ga with its 3d shell in panel 2 at 0.01 Ry, As with its 3d in
// panel 3 at -1.5 Ry.
zivazo::IniSettings two_panels() {
    zivazo::IniSettings ini;
    ini.nsort = 2;
    ini.npanel = 3;
    ini.sorts.resize(2);
    ini.sorts[0].name = "Ga        ";
    ini.sorts[1].name = "As        ";
    ini.sorts[0].semicore = {{0, 2, {0.01, 0.0}}};
    ini.sorts[1].semicore = {{0, 2, {-1.5, 0.0}}};
    ini.ek.resize({1, 3});
    ini.ek(0, 0) = {0.5, 0.0};
    ini.ek(0, 1) = {0.01, 0.0};
    ini.ek(0, 2) = {-1.5, 0.0};
    return ini;
}

TEST(PanelOrder, BandRangeSpansEveryPointAndState) {
    // Two bands, two spins, two points (ld 5: one row of padding).
    const std::vector<double> e = {0.3, 0.1, 0.9, 0.8, 99.0, 0.2, 0.4, 1.2, 0.7, 99.0};
    bands::BandTable t;
    t.values = e;
    t.ld = 5;
    t.nband = 2;
    t.nspin = 2;
    t.nk = 2;
    const PanelBandRange r = band_range(t);
    EXPECT_EQ(r.lowest, 0.1);
    EXPECT_EQ(r.highest, 1.2);
    t.nk = 0;
    EXPECT_TRUE(std::isnan(band_range(t).lowest));
}

// A semicore panel whose bands reach the valence panel's lowest band stops
// the run, naming the panel, the sort and the shell and both ways out; the
// panels below it, or ranges without numbers, let it go on.
TEST(PanelOrder, SemicorePanelThatReachesTheValenceBandStopsTheRun) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<PanelBandRange> ranges;
        int stopped_panel;  // 0: goes on
    } cases[] = {
        {"both panels below", {{0.155, 10.0}, {-0.128, -0.059}, {-1.6, -1.4}}, 0},
        {"panel 2 above the bottom", {{-0.032, 10.4}, {1.425, 1.830}, {-1.6, -1.4}}, 2},
        {"panel 3 touches the bottom", {{0.155, 10.0}, {-0.128, -0.059}, {-1.6, 0.155}}, 3},
        {"valence panel without bands", {{nan, nan}, {1.425, 1.830}, {-1.6, -1.4}}, 0},
        {"semicore panel without bands", {{0.155, 10.0}, {nan, nan}, {-1.6, -1.4}}, 0},
        {"one panel only", {{0.155, 10.0}}, 0},
    };
    const zivazo::IniSettings ini = two_panels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto o =
            engine::testing::run_until_stop([&] { check_semicore_panels_below_valence(ini, c.ranges, 11); });
        EXPECT_EQ(o.stopped, c.stopped_panel != 0) << o.printed;
        if (c.stopped_panel == 2) {
            EXPECT_NE(o.printed.find("Terminated in <BND_PANELS>:\nSemicore panel 2 (Ga 3d) has climbed into the valence band:\n"
                                     "its bands reach 1.83000 Ry, the valence panel's lowest band lies at -0.03200 Ry "
                                     "(iteration 11)."),
                      std::string::npos)
                << o.printed;
            EXPECT_NE(o.printed.find("lmto block of Ga holds 3d alone\n(mqn(:) 3 and bas(:) 1 on d"), std::string::npos)
                << o.printed;
            EXPECT_NE(o.printed.find("or linearise the valence d channel of Ga at the centre of its band (mnu(:) 1)."),
                      std::string::npos)
                << o.printed;
            EXPECT_EQ(o.printed.find("As"), std::string::npos) << o.printed;
        }
        if (c.stopped_panel == 3) {
            EXPECT_NE(o.printed.find("Semicore panel 3 (As 3d)"), std::string::npos) << o.printed;
        }
    }
}

}  // namespace
}  // namespace bandmode
