/*
 * Runs the set-up database against real folders in a scratch directory. One test covers how user
 * and example catalogues are merged and which titles and removals are refused; the other covers
 * how an item's files and comment are found from its title.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "wbshared/setup_database.h"
#include "platform/prompt.h"
#include "run_fixture.h"

namespace nalbora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(SetupDatabase, ListsUserAndExampleCataloguesAndProtectsTheExamples) {
    ScratchDir dir;
    const fs::path user = dir.path() / "user", examples = dir.path() / "install";
    fs::create_directories(examples / "Metals" / "Cu fcc");
    fs::create_directories(examples / "Oxides");
    fs::create_directories(user / "Metals" / "Fe bcc");
    fs::create_directories(user / "Metals" / ".Fe bcc.new");  // an unfinished store is not an item
    wbshared::SetupDatabase db(user, examples);
    // Metals exists under both folders but is listed once; Oxides comes from the examples alone.
    EXPECT_EQ(db.catalogues(), (std::vector<std::string>{"Metals", "Oxides"}));
    EXPECT_EQ(db.items("Metals"), std::vector<std::string>{"Fe bcc"});
    EXPECT_EQ(db.items("Oxides"), std::vector<std::string>{});
    EXPECT_EQ(db.comment("Metals", "Fe bcc"), "No comments available.");

    // The queued answers are all ok, so the refusal below does not come from a user declining.
    platform::ScriptedPrompt prompt(std::vector<platform::PromptAnswer>(5, platform::PromptAnswer::ok));
    platform::ScopedPrompt scoped(prompt);
    EXPECT_FALSE(db.remove_catalogue("Oxides"));
    EXPECT_TRUE(fs::is_directory(examples / "Oxides"));
    // Titles that would address other folders are refused.
    for (const char* bad : {"", "..", "a/b", "*"}) EXPECT_FALSE(db.create_catalogue(bad)) << bad;
    // Joined to the catalogue's path, ".." would name the whole user folder.
    EXPECT_FALSE(db.remove_item("Metals", ".."));
    EXPECT_TRUE(fs::is_directory(user / "Metals"));
    EXPECT_TRUE(db.create_catalogue("Alloys"));
    EXPECT_TRUE(fs::is_directory(user / "Alloys"));
}

TEST(SetupDatabase, AnItemHandsOverTheFilesOfItsTitle) {
    ScratchDir dir;
    wbshared::SetupDatabase db(dir.path(), dir.path() / "none");
    const fs::path item = dir.path() / "Cat" / "My Setup";
    fs::create_directories(item);
    // Matching ignores case and spaces: mysetup.str belongs to "My Setup", other.ini does not.
    for (const char* name : {"My Setup.ini", "mysetup.str", "other.ini", "My Setup.inf"}) std::ofstream(item / name) << "x";
    std::vector<std::string> names;
    for (const auto& f : db.item_files("Cat", "My Setup")) names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"My Setup.inf", "My Setup.ini", "mysetup.str"}));
    // Writing an empty comment succeeds but keeps the "x" already stored.
    EXPECT_TRUE(db.write_comment("Cat", "My Setup", ""));
    EXPECT_EQ(db.comment("Cat", "My Setup"), "x\n");
    // CRLF comes back as a plain newline, and the last line gains one.
    EXPECT_TRUE(db.write_comment("Cat", "My Setup", "fcc copper\r\nLDA"));
    EXPECT_EQ(db.comment("Cat", "My Setup"), "fcc copper\nLDA\n");
}

}  // namespace
}  // namespace nalbora
