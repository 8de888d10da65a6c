// The band window's set-up through the set-up editors' model: the session
// loads, stores and checks a set-up with it, and a failure leaves both the
// window's set-up and a stored item as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../readers/tests/result_writer.h"
#include "nalbora/band_session.h"
#include "nalbora/dmft_settings.h"
#include "nalbora/method_settings.h"
#include "nalbora/model_setup_files.h"
#include "platform/prompt.h"
#include "run_fixture.h"

namespace nalbora {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using platform::PromptAnswer;

// Reads the bytes unchanged, so two results can be compared exactly. A file that cannot be opened
// gives an empty string.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kCopper = fs::path(SORVANE_EXAMPLES_DIR) / "cu";

// One set-up model shared by the file layer and the session, so a test acts through the session
// and looks at the model. The order of the members matters: the session is built from tmp(), which
// needs dir, and from files, which needs model.
class ModelSetupTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the work folder exists and the model
    // has its name only after the session's construction.
    ModelSetupTest() {
        fs::create_directories(tmp());
        model.name = "Bands01";
    }
    fs::path tmp() const { return dir.path() / "work"; }

    ScratchDir dir;
    setup::SetupModel model;
    ModelSetupFiles files{model, SORVANE_ATOMIC_DIR};
    platform::ScriptedPrompt prompt;
    // Puts the scripted prompt in place for the length of a test: messages take their answers from
    // it and their texts can be read back.
    platform::ScopedPrompt scoped{prompt};
    TBandsSession session{{tmp(), tmp() / "w1", SORVANE_ATOMIC_DIR, FAKE_ENGINE_PATH}, "Bands 01", files};
};

TEST_F(ModelSetupTest, ALoadThatFailsLeavesTheWindowsSetUpAndFiles) {
    int refreshed = 0;
    // Counts the notifications; a load that succeeds must give at least one, so that the window
    // can show the new values.
    files.changed = [&] { ++refreshed; };
    ASSERT_TRUE(session.LoadSetup({kCopper / "cu.ini", kCopper / "cu.str"}));
    ASSERT_EQ(model.atoms.count(), 1);
    EXPECT_EQ(model.atoms.editor(0).label, "Cu");
    EXPECT_EQ(model.atoms_bar.lattice_a, "6.822");
    EXPECT_EQ(model.name, "Bands01");  // the window's, not the files' title
    EXPECT_GT(refreshed, 0);

    // A set-up whose STRFILE is damaged: the reader says why, the window
    // keeps its copper and its case files.
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    fs::copy_file(kCopper / "cu.ini", other / "x.ini");
    // The INIFILE beside it is a good copy, so it is the STRFILE, a lone header line, that makes
    // the load fail.
    std::ofstream(other / "x.str") << "<FILE=INIFILE>\n";
    // A case file of the window in its work folder. A failed load must not remove or change it,
    // which the last check compares by content.
    std::ofstream(tmp() / "Bands01.scs") << "density";
    prompt.push_answer(PromptAnswer::ok);
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session.LoadSetup({other / "x.ini", other / "x.str"}));
    EXPECT_EQ(prompt.texts().back(), "Error while loading StrFile.");
    EXPECT_EQ(model.atoms.count(), 1);
    EXPECT_EQ(model.atoms_bar.lattice_a, "6.822");
    EXPECT_EQ(read_all(tmp() / "Bands01.scs"), "density");
}

TEST_F(ModelSetupTest, AStoredItemIsReplacedOnlyByAWholeSetUp) {
    ASSERT_TRUE(session.LoadSetup({kCopper / "cu.ini", kCopper / "cu.str"}));
    // Only the parent folder is made here. StoreSetup creates the item's own folder and names the
    // five files after the title it is given.
    const fs::path item = dir.path() / "db" / "Metals" / "Cu fcc";
    fs::create_directories(item.parent_path());
    ASSERT_TRUE(session.StoreSetup(item, "Cu fcc"));
    for (const char* extension : {"ini", "str", "hop", "hub", "pnt"})
        EXPECT_TRUE(fs::exists(item / (std::string("Cu fcc.") + extension))) << extension;
    // Kept to compare with the file after the failed store below.
    const std::string ini = read_all(item / "Cu fcc.ini");
    // The INIFILE keeps the compound's title, not the item's.
    EXPECT_NE(ini.find(" Title = fccCu\n"), std::string::npos) << ini;

    // Without atoms nothing can be written: the item stays whole.
    model.atoms.clear();
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session.StoreSetup(item, "Cu fcc"));
    EXPECT_EQ(prompt.texts().back(), "Error! Atoms not Set!");
    EXPECT_EQ(read_all(item / "Cu fcc.ini"), ini);
    // The item is still the only entry of its parent folder, so the failed store leaves no
    // half-written or temporary folder beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(item.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ModelSetupTest, TheDensityCheckReadsTheStoredStructure) {
    ASSERT_TRUE(session.LoadSetup({kCopper / "cu.ini", kCopper / "cu.str"}));
    namespace rt = readers::testing;
    const fs::path density = tmp() / "Bands01.scs";
    rt::Crystal copper = rt::fcc_copper();
    // A density file cut down to its header and the structure items, which is enough for the
    // check. The fcc copper written here agrees with the set-up loaded above, so nothing is asked.
    rt::write_text(density.string(), "<FILE=SCFFILE,INPUT=MODERN>\n" + rt::structure_items(copper));
    EXPECT_TRUE(files.CheckScfConsistency(density));
    EXPECT_TRUE(prompt.texts().empty());

    struct Case {
        const char* what;
        std::string text;
        const char* finding;
    };
    rt::Crystal iron = copper;
    // Same crystal with charge 26 instead of copper's 29, so the charges are what differs.
    iron.charges = {26};
    const Case cases[] = {
        {"other charge", "<FILE=SCFFILE,INPUT=MODERN>\n" + rt::structure_items(iron),
         "Nuclear charges in current set-up mismatch with self-consistent charge density data stored."},
        {"damaged", "<FILE=SCFFILE,INPUT=MODERN>\n 1 1\n", "Self-consistent charge density data not recognized in "},
    };
    for (const Case& c : cases) {
        rt::write_text(density.string(), c.text);
        // Each finding is put as a question; with the answer no the check returns false.
        prompt.push_answer(PromptAnswer::no);
        EXPECT_FALSE(files.CheckScfConsistency(density)) << c.what;
        // rfind from position 0 tests that the text begins with the finding. What follows it, such
        // as a file name, is not compared.
        EXPECT_EQ(prompt.texts().back().rfind(c.finding, 0), 0u) << c.what << ": " << prompt.texts().back();
    }
}

TEST(DmftPages, TheSheetsRecordAndTheSetUpsHoldTheSameValues) {
    setup::DmftPages pages;
    pages.temp = "0.01";
    pages.nmsl = "10";
    pages.epsdmf = "1e-4";
    pages.grid_real = true;
    pages.kfrm = 2;
    pages.hermit = 1;
    pages.keysum = 0;
    pages.korder = 1;
    pages.linear = true;
    pages.hybridization = true;
    // The flags of the pages turn into indices: grid_real gives grid 1, linear gives broyden 1 and
    // hybridization gives mix_function 1.
    const DmftSettings settings = dmft_settings_of(pages);
    EXPECT_EQ(settings.temperature, "0.01");
    EXPECT_EQ(settings.accuracy, "1e-4");
    EXPECT_EQ(settings.grid, 1);
    EXPECT_EQ(settings.broyden, 1);
    EXPECT_EQ(settings.mix_function, 1);
    // With temp 0.01 and nmsl 10 this is pi * 0.01 * 21, about 0.66.
    EXPECT_FALSE(settings.cutoff.empty());  // pi T (2N + 1) of the fields
    // The keys the sheet would give are those the HUBFILE writer writes.
    const auto iter = settings.Keys("iter");
    // Index 1 of broyden means linear mixing, hence "no" in the key.
    EXPECT_NE(std::find(iter.begin(), iter.end(), " Broy = no"), iter.end());
    EXPECT_NE(std::find(iter.begin(), iter.end(), " MixFun = Delta"), iter.end());

    setup::DmftPages back;
    store_dmft_settings(settings, back);
    // Compares field by field, so a field added to DmftPages is covered only once it is listed
    // here too.
    const auto same = [](const setup::DmftPages& a, const setup::DmftPages& b) {
        return a.temp == b.temp && a.nmsl == b.nmsl && a.epsdmf == b.epsdmf && a.grid_imag == b.grid_imag &&
               a.grid_real == b.grid_real && a.kfrm == b.kfrm && a.hermit == b.hermit && a.keysum == b.keysum &&
               a.korder == b.korder && a.broyden == b.broyden && a.linear == b.linear &&
               a.hybridization == b.hybridization && a.self_energy == b.self_energy;
    };
    EXPECT_TRUE(same(back, pages));
}

TEST(MethodPages, TheMethodRecordAndTheSetUpHoldTheSameValues) {
    setup::MethodPages pages;
    // The page indices come out as names in the keys below: method 0 as FTB, radpot 2 as RelaxP,
    // lda 5 as Perdew.
    pages.method = 0;
    pages.radpot = 2;
    pages.lda = 5;
    pages.niter1 = "25";
    pages.linear_mixing = true;
    pages.broyden_mixing = false;
    pages.admix1 = "0.2";
    pages.screened = true;
    pages.rcls = "2.5";
    // Two kappas in use: the Ek line joins the first two entries of ekap and leaves out the empty
    // third.
    pages.nkap = "2";
    pages.default_kappas = false;
    pages.ekap = {"-0.1", "-1.0", ""};
    pages.tetrahedra = false;
    pages.gaussian = true;
    pages.gausbr = "0.01";
    const MethodSettings settings = method_settings_of(pages);
    const auto keys = settings.IniKeys();
    for (const char* key : {" Method = FTB", " RadPot = RelaxP", " LDA = Perdew", " Niter1 = 25", "LBroy = -1",
                            " Admix1 = 0.2", " LMTO = Screened", " Rcls = 2.5", " Ek(:) = -0.1,-1.0",
                            " BZint = gaus", " GausBr = 0.01"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;

    setup::MethodPages back;
    // The way back must set both flags of a choice, linear against Broyden and tetrahedra against
    // gaussian, which is why each pair is checked in full.
    store_method_settings(settings, back);
    EXPECT_EQ(back.method, 0);
    EXPECT_EQ(back.radpot, 2);
    EXPECT_TRUE(back.linear_mixing);
    EXPECT_FALSE(back.broyden_mixing);
    EXPECT_TRUE(back.gaussian);
    EXPECT_FALSE(back.tetrahedra);
    // The whole array is compared, so the unused empty entry must survive the round trip as well.
    EXPECT_EQ(back.ekap, pages.ekap);
    EXPECT_EQ(back.rcls, "2.5");
}

}  // namespace
}  // namespace nalbora
