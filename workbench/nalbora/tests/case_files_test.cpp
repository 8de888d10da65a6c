#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "nalbora/case_files.h"
#include "nalbora/run_tasks.h"
#include "run_fixture.h"

namespace nalbora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CaseNames, TitlesThatCouldAddressOtherFilesAreRefused) {
    struct Case {
        const char* title;
        bool accepted;
    };
    const Case cases[] = {
        {"Bands 01", true}, {"Fe\nO 2", true}, {"Cu-fcc_1.2", true},
        {"", false},        {"   ", false},    {".", false},
        {" . . ", false},   {"../x", false},   {"a/b", false},
        {"a\\b", false},    {"Fe*", false},    {"Fe?", false},
        {"[Fe]", false},    {"a|b", false},    {"a\x01" "b", false}, {"a\tb", false},
    };
    for (const Case& c : cases) EXPECT_EQ(case_title_problem(c.title).empty(), c.accepted) << "\"" << c.title << "\"";
    EXPECT_EQ(case_name_of("Bands 01"), "Bands01");
    EXPECT_EQ(case_name_of(" Fe\r\nO "), "FeO");
}

TEST(CaseNames, DeletingACaseRemovesExactlyItsNamedFiles) {
    ScratchDir dir;
    const std::vector<std::string> kept = {"Fe.1.ini", "Fe2.ini", "Fe.ini.bak", "FeO.scs", "Fe.xyz"};
    const std::vector<std::string> removed = {"Fe.ini", "Fe.str", "Fe.scs", "Fe.ctr", "Fe.log", "Fe.dos"};
    for (const auto& n : kept) std::ofstream(dir.path() / n) << "x";
    for (const auto& n : removed) std::ofstream(dir.path() / n) << "x";
    fs::create_directory(dir.path() / "Fe.fat");  // a directory is never deleted
    EXPECT_EQ(delete_case_files(dir.path(), "Fe"), static_cast<int>(removed.size()));
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir.path() / n)) << n;
    for (const auto& n : removed) EXPECT_FALSE(fs::exists(dir.path() / n)) << n;
    EXPECT_TRUE(fs::is_directory(dir.path() / "Fe.fat"));
    // A refused name deletes nothing.
    EXPECT_EQ(delete_case_files(dir.path(), "*"), 0);
}

TEST(CaseNames, AFailedCopyLeavesTheTargetWhole) {
    ScratchDir dir;
    const fs::path scf = dir.path() / "Cu.scf", scs = dir.path() / "Cu.scs";
    std::ofstream(scs) << "old density";
    EXPECT_FALSE(copy_file_atomically(dir.path() / "missing.scf", scs));
    EXPECT_EQ(read_all(scs), "old density");
    std::ofstream(scf) << "new density";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    const bool copied_read_only = copy_file_atomically(scf, scs);
    ::chmod(dir.path().c_str(), 0700);
    if (::geteuid() != 0) {
        EXPECT_FALSE(copied_read_only);
        EXPECT_EQ(read_all(scs), "old density");
    }
    EXPECT_TRUE(copy_file_atomically(scf, scs));
    EXPECT_EQ(read_all(scs), "new density");
}

TEST(ControlFile, ThreeLinesEndedByLineFeeds) {
    ScratchDir dir;
    const fs::path ctr = dir.path() / "Bands01.ctr";
    write_control_file(ctr, "Bands01", task_info(Task::self_consistency));
    EXPECT_EQ(read_all(ctr), "Bands01\nini+str+scs+hop+hub\nscf+hbr\n");
    write_control_file(ctr, "Bands01", task_info(Task::atoms));
    EXPECT_EQ(read_all(ctr), "Bands01\nini+scs+str+hop+hub\natm\n");
    EXPECT_EQ(task_by_end_id(35245)->runmode, std::string("hyb"));
    EXPECT_EQ(task_by_end_id(35244), nullptr);
}

TEST(ControlFile, CommandLineOfSixFields) {
    EXPECT_EQ(engine_command_line("/t", "/t/w1", "/a/", "Fe"), "/t/|/t/w1/|/a/|/t/Fe.ctr|/t/Fe.log|/t/Fe.abr");
}

}  // namespace
}  // namespace nalbora
