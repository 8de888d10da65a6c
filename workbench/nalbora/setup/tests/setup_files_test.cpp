// Storing and loading a whole set-up: all five files or none, and a load
// that fails leaves the set-up as it was.

#include "setup_fixture.h"

#include "setup/bar_state.h"
#include "setup/hub_words.h"
#include "setup/setup_files.h"

#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

SetupModel full_setup() {
    SetupModel s = example_setup("fe");
    s.correlations.scheme = 2;
    s.correlations.states.add_item();
    s.correlations.states.set_cell(0, 1, "Fe@1::3d");
    s.correlations.states.set_cell(0, 6, "5.0,1.0,0.7");
    s.hoppings.states.add_item();
    s.hoppings.states.set_cell(0, 1, "Fe@1::4s");
    s.q_points.set_points({{"G", "0.0,0.0,0.0"}, {"H", "0.0,0.0,1.0"}});  // as the reader prints them
    return s;
}

std::string all_files(const fs::path& folder, const std::string& name) {
    std::string text;
    for (const char* ext : {"ini", "str", "hop", "hub", "pnt"}) text += read_text(SetupFile(folder, name, ext));
    return text;
}

TEST(SetupFiles, AStoredSetupLoadsBackToTheSameFiles) {
    const SetupModel s = full_setup();
    TempDir a, b;
    platform::ScriptedPrompt prompt;
    ASSERT_TRUE(StoreSetupFiles(s, a.path(), prompt));
    SetupModel back;
    back.name = "fe";
    ASSERT_TRUE(LoadSetupFiles(back, a.path(), kAtomicDir, prompt));
    ASSERT_TRUE(StoreSetupFiles(back, b.path(), prompt));
    EXPECT_EQ(all_files(b.path(), "fe"), all_files(a.path(), "fe"));
    EXPECT_TRUE(prompt.texts().empty());
}

TEST(SetupFiles, AFailedStoreKeepsTheStoredFiles) {
    SetupModel s = full_setup();
    TempDir folder;
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    ASSERT_TRUE(StoreSetupFiles(s, folder.path(), prompt));
    const std::string stored = all_files(folder.path(), "fe");
    s.atoms_bar.lattice_a = "5.5";                       // would change INIFILE
    s.correlations.states.set_cell(0, 6, "5.0,1.0");    // HUBFILE refuses it
    EXPECT_FALSE(StoreSetupFiles(s, folder.path(), prompt));
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Error! Slater integrals in Hubabrd data not set."});
    EXPECT_EQ(all_files(folder.path(), "fe"), stored);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".new") << entry.path();
}

TEST(SetupFiles, AFailedLoadLeavesTheSetupAsItWas) {
    const SetupModel s = full_setup();
    TempDir folder;
    platform::ScriptedPrompt quiet;
    ASSERT_TRUE(StoreSetupFiles(s, folder.path(), quiet));
    write_text(SetupFile(folder.path(), "fe", "str"), "<FILE=STRFILE>\n<section=ctrs>\nnatom = 7\n");
    SetupModel current = full_setup();
    current.atoms_bar.lattice_a = "9.9";
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok, platform::PromptAnswer::ok});
    EXPECT_FALSE(LoadSetupFiles(current, folder.path(), kAtomicDir, prompt));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Error! # of atoms not set. (nAtom = 7, atoms in the set-up: 1)",
                                                         "Error while loading StrFile."}));
    EXPECT_EQ(current.atoms_bar.lattice_a, "9.9");
    EXPECT_EQ(current.correlations.states.count(), 1);
}

TEST(BarState, AtomsBarRecordRoundTripsAndClearingResetsTheBars) {
    SetupModel s = example_setup("co");
    s.atoms_bar.temperature = "0.01";
    auto out = platform::Archive::storing();
    StoreAtomsBar(out, s);
    SetupModel back;
    auto in = platform::Archive::loading(out.bytes());
    LoadAtomsBar(in, back);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(back.atoms_bar.lattice_a, "4.738");
    EXPECT_EQ(back.structure.ctoa, "1.623");
    EXPECT_EQ(back.structure.translations[1][1], "sqrt(3)/2");
    EXPECT_EQ(back.atoms_bar.temperature, "0.01");
    EXPECT_TRUE(back.atoms_bar.spin_unrestricted);
    EXPECT_FALSE(back.atoms_bar.cartesian);

    // A short record changes nothing.
    auto bytes = out.bytes();
    bytes.resize(bytes.size() - 3);
    auto short_in = platform::Archive::loading(bytes);
    SetupModel untouched;
    EXPECT_THROW(LoadAtomsBar(short_in, untouched), platform::ArchiveError);
    EXPECT_EQ(untouched.atoms_bar.lattice_a, "");

    ClearSetup(back);
    ResetChoices(s);
    EXPECT_EQ(back.structure.btoa, "");
    EXPECT_TRUE(back.atoms_bar.cartesian);
    EXPECT_EQ(s.correlations.scheme, 0);
}

}  // namespace
}  // namespace nalbora::setup::test
