// LRT_STORAGE: names built from the whole unit path and left-over files
// removed only inside the scratch folder.

#include "lrt_setup/response_storage.h"

#include "engine/scratch_names.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lrt_setup {
namespace {

namespace fs = std::filesystem;

class Storage : public ::testing::Test {
protected:
    fs::path root = engine::testing::unique_temp_path("lrt-storage");
    // A scratch folder with a blank in its name, and a folder beside it
    // whose name is the part before the blank.
    fs::path scratch = root / "my run";
    fs::path outside = root / "my";
    std::vector<std::string> units;
    void SetUp() override {
        fs::create_directories(scratch);
        fs::create_directories(outside);
        for (int u = 1; u <= 99; ++u) units.push_back((scratch / ("cu.u" + std::to_string(u))).string());
    }
    void TearDown() override { fs::remove_all(root); }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
};

TEST_F(Storage, NamesUseTheWholePathAndStayDistinct) {
    StorageInput in{1, 10, units, 'v', scratch};
    bool report = true;
    const auto r = engine::testing::run_until_stop([&] {
        const ResponseNames n = LRT_STORAGE(in, report);
        EXPECT_EQ(n.per_perturbation[11], units[11] + "v");
        EXPECT_EQ(n.plz_name(1, 7), units[6] + "g1");
        EXPECT_EQ(n.plz_name(10, 7), units[6] + "g10");
        EXPECT_EQ(n.plzfile[9], n.plz_name(10, 25));
        EXPECT_EQ(n.plsfile[0], n.plz_name(1, 26));
        EXPECT_EQ(n.wgtfile, units[39]);
        EXPECT_EQ(n.drofile, units[29]);
        EXPECT_EQ(n.dpvfile, units[36]);
        // Names longer than any fixed field stay whole and distinct.
        std::vector<std::string> longer = units;
        const std::string deep = (scratch / std::string(140, 'a')).string();
        longer[0] = deep + "1";
        longer[1] = deep + "2";
        StorageInput l{1, 0, longer, 'v', scratch};
        const ResponseNames m = LRT_STORAGE(l, report);
        EXPECT_NE(m.per_perturbation[0], m.per_perturbation[1]);
        EXPECT_EQ(m.per_perturbation[1], deep + "2v");
    });
    EXPECT_FALSE(r.stopped) << r.message;
}

// A file an earlier run left is removed and reported once per run; the file
// named by the path up to its first blank, outside the scratch folder, is
// never touched, nor a unit path that points out of the folder.
TEST_F(Storage, RemovesLeftOversOnlyInTheScratchFolder) {
    touch(units[4] + "v");
    touch(units[4] + "g2");
    // What names cut at the blank would address: root/"my" + suffix.
    const fs::path stray = root / "myv", stray_g = root / "myg1";
    touch(stray);
    touch(stray_g);
    std::vector<std::string> paths = units;
    paths[5] = (outside / "keep.m").string();  // a unit outside the scratch folder
    touch(outside / "keep.mv");
    StorageInput in{1, 3, paths, 'v', scratch};
    bool report = true;
    const auto r = engine::testing::run_until_stop([&] { LRT_STORAGE(in, report); });
    EXPECT_FALSE(r.stopped) << r.message;
    EXPECT_FALSE(fs::exists(units[4] + "v"));
    EXPECT_FALSE(fs::exists(units[4] + "g2"));
    EXPECT_TRUE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(stray_g));
    EXPECT_TRUE(fs::exists(outside / "keep.mv"));
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" " + units[4] + "g2 DELETED !", " " + units[4] + "v DELETED !"}));
    EXPECT_FALSE(report);
    // A second call removes silently.
    touch(units[4] + "v");
    const auto again = engine::testing::run_until_stop([&] { LRT_STORAGE(in, report); });
    EXPECT_FALSE(fs::exists(units[4] + "v"));
    EXPECT_EQ(again.printed, "");
    // Only the names in the folder go to the run's clean-up.
    engine::ScratchNames registry;
    bool quiet = false;
    register_names(LRT_STORAGE(in, quiet), scratch, registry);
    EXPECT_EQ(registry.registry(1).size(), 98u);
    EXPECT_EQ(registry.registry(2).size(), 3u * 98u);
}

TEST_F(Storage, OtherSchemesAndTooManyPlaneWaves) {
    touch(units[4] + "v");
    bool report = true;
    StorageInput phonons{2, 3, units, 'v', scratch};
    EXPECT_TRUE(LRT_STORAGE(phonons, report).per_perturbation.empty());
    EXPECT_TRUE(fs::exists(units[4] + "v"));
    EXPECT_TRUE(report);
    StorageInput many{1, 1000, units, 'v', scratch};
    const auto r = engine::testing::run_until_stop([&] { LRT_STORAGE(many, report); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<MAG_STORAGE>:: IPLZ>999 NOT ASSUMED");
    EXPECT_TRUE(fs::exists(units[4] + "v"));
}

}  // namespace
}  // namespace lrt_setup
