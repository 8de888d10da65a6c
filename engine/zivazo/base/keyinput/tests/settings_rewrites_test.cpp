// The set-up's rewrites of the settings files (comments aligned as
// ALIGN_COMMENTS aligns them): kept until the set-up ends,
// read back as they would be found on disk, written in order at the commit,
// forgotten at a stop, superseded by a direct write of the same file.

#include "keyinput/read_char.h"
#include "keyinput/settings_rewrites.h"
#include "engine/setup_writes.h"

#include "record_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using keyinput_test::read_file;
using keyinput_test::records_of;

class SettingsRewrites : public ::testing::Test {
protected:
    void SetUp() override {
        engine::open_setup();
        dir = fs::temp_directory_path() / ("keyinput_setup_rewrites_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        engine::drop_setup_writes();
        fs::remove_all(dir);
    }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    fs::path dir;
};

const std::string kWritten = "<section=ctrl>\nlift = SCF\n";

TEST_F(SettingsRewrites, KeptUntilTheCommitAndReadBackMeanwhile) {
    const std::string ini = file("case.ini", kWritten);
    auto records = records_of({"<section=ctrl>", "lift = Bands    ! set: Struc  / Bands / SCF"});
    zivazo::REWRITE_SETTINGS(ini, records);
    EXPECT_EQ(read_file(ini), kWritten) << "the file waits for the set-up's end";
    const auto seen = zivazo::read_records((dir / "." / "case.ini").string());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(keyinput_test::right_trimmed(seen[1]), "lift = Bands         ! set: Struc  / Bands / SCF");
    EXPECT_EQ(zivazo::FILE_LENGHT(ini), 2);

    engine::commit_setup_writes();
    EXPECT_EQ(read_file(ini), "<section=ctrl>\nlift = Bands         ! set: Struc  / Bands / SCF\n");
    // After the set-up a rewrite is written at once.
    auto again = records_of({"<section=ctrl>", "lift = Struc"});
    zivazo::REWRITE_SETTINGS(ini, again);
    EXPECT_EQ(read_file(ini), "<section=ctrl>\nlift = Struc\n");
}

TEST_F(SettingsRewrites, AStopInTheSetUpLeavesEveryFileAsWritten) {
    const std::string ini = file("case.ini", kWritten), pnt = file("case.pnt", "<section=mesh>\n");
    auto a = records_of({"<section=ctrl>", "lift = Bands"});
    auto b = records_of({"<section=mesh>", "nqdiv(:) = 4 4 4"});
    zivazo::REWRITE_SETTINGS(ini, a);
    zivazo::REWRITE_SETTINGS(pnt, b);
    EXPECT_EQ(engine::drop_setup_writes(), (std::vector<std::string>{ini, pnt}));
    EXPECT_EQ(read_file(ini), kWritten);
    EXPECT_EQ(read_file(pnt), "<section=mesh>\n");
    EXPECT_EQ(zivazo::read_records(ini).size(), 2u);
    EXPECT_TRUE(engine::drop_setup_writes().empty());
}

TEST_F(SettingsRewrites, TheLastRewriteOfAFileWinsAndADirectWriteSupersedesIt) {
    const std::string ini = file("case.ini", kWritten), hub = file("case.hub", "old\n");
    auto first = records_of({"lift = Bands"});
    auto second = records_of({"lift = Struc"});
    zivazo::REWRITE_SETTINGS(ini, first);
    zivazo::REWRITE_SETTINGS(ini, second);
    auto kept = records_of({"kept"});
    zivazo::REWRITE_SETTINGS(hub, kept);
    // A writer of results reads the file (the kept rewrite) and writes it now.
    auto results = zivazo::read_records(hub);
    results.push_back(zivazo::make_record("results"));
    zivazo::ALIGN_COMMENTS(hub, results);
    engine::commit_setup_writes();
    EXPECT_EQ(read_file(ini), "lift = Struc\n");
    EXPECT_EQ(read_file(hub), "kept\nresults\n") << "the kept rewrite must not come back over the results";
}

}  // namespace
