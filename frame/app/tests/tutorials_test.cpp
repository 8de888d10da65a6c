// The tutorials catalogue: its folder rules and the dialog's actions on a
// catalogue tree in a scratch installation.

#include <QListWidget>

#include <fstream>

#include "frame/tutorials_dlg.h"
#include "frame_fixture.h"
#include "glemmar/icon_list_box.h"

namespace {

using platform::PromptAnswer;
namespace fs = std::filesystem;

void Touch(const fs::path& file, const std::string& text = "") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(TutorialRules, TitlesThatWouldAddressAnotherFolderAreRefused) {
    struct Case {
        std::string title;
        bool accepted;
    };
    for (const Case& c : {Case{"Copper", true}, Case{"Fe bcc 2", true}, Case{"", false}, Case{".", false},
                          Case{"..", false}, Case{"/", false}, Case{"a/b", false}, Case{"../up", false},
                          Case{"*", false}}) {
        std::string message;
        EXPECT_EQ(tutorials::CheckFolderTitle(c.title, message), c.accepted) << c.title;
        EXPECT_EQ(message.empty(), c.accepted) << c.title;
    }
}

TEST(TutorialRules, ProjectFileIsMatchedWithoutBlanksAndCaseButWithALowerCaseExtension) {
    const fs::path dir = fs::temp_directory_path() / ("sorvane-tutorial-rules-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Touch(dir / "upper" / "Fe bcc.QVT");
    Touch(dir / "mixed" / "fe BCC.qvt");
    Touch(dir / "mixed" / "febcc.txt");
    fs::create_directories(dir / "folder" / "febcc.qvt");
    EXPECT_EQ(tutorials::FindProjectFile((dir / "upper").string(), "Fe bcc"), "");
    EXPECT_EQ(tutorials::FindProjectFile((dir / "mixed").string(), "Fe bcc"), (dir / "mixed" / "fe BCC.qvt").string());
    EXPECT_EQ(tutorials::FindProjectFile((dir / "folder").string(), "febcc"), "");

    Touch(dir / "note.inf", "first\nsecond\r\n");
    EXPECT_EQ(tutorials::ReadComment((dir / "note.inf").string()), "first\r\nsecond\r\n");
    EXPECT_EQ(tutorials::ReadComment((dir / "none.inf").string()), "No comments available.");
    fs::remove_all(dir);
}

class TutorialsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Install("Bands", {"TestWorkbench.dll"});
        Start();
        app_->InstallDir = work_.string() + "/";
        tutorials_ = work_ / "Tutorial Projects";
        Touch(tutorials_ / "Advanced" / "Nickel" / "Nickel.qvt");
        Touch(tutorials_ / "Basics" / "Aluminium" / "Aluminium.qvt");
        Touch(tutorials_ / "Basics" / "Copper" / "Copper.qvt");
        Touch(tutorials_ / "Basics" / "Copper" / "Copper.inf", "fcc copper\n");
    }

    fs::path tutorials_;
};

TEST_F(TutorialsTest, OpensOnTheCurrentProjectsCatalogueAndTutorial) {
    app_->SetProjectPath((tutorials_ / "Basics" / "Copper" / "Copper.qvt").string());
    CTutorialsDlg dialog(*app_, app_->MainFrame());
    ASSERT_EQ(dialog.CatalogList()->count(), 2);
    EXPECT_EQ(dialog.CatalogList()->currentItem()->text(), "Basics");
    EXPECT_EQ(dialog.TutorialList()->currentItem()->text(), "Copper");
    // The comment field shows the CR LF line ends as line breaks.
    EXPECT_EQ(dialog.CommentText().toStdString(), "fcc copper\n");

    dialog.TutorialList()->setCurrentRow(0);
    EXPECT_EQ(dialog.CommentText().toStdString(), "No comments available.");

    prompt_.push_answer(PromptAnswer::yes);
    dialog.OnLoadTutorial();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Load project Aluminium from the catalog Basics"});
    EXPECT_EQ(dialog.LoadFlag(), 1);
    EXPECT_EQ(dialog.ProjectFilePath(), (tutorials_ / "Basics" / "Aluminium" / "Aluminium.qvt").string());
}

TEST_F(TutorialsTest, BadCatalogueTitlesAreRefusedBeforeAnythingIsCreated) {
    CTutorialsDlg dialog(*app_, app_->MainFrame());
    for (const char* title : {"", "..", "../../escape", "/"}) {
        dialog.SetCatalogTitleAsker([title](QString& typed) {
            typed = QString::fromUtf8(title);
            return true;
        });
        prompt_.push_answer(PromptAnswer::ok);
        dialog.OnCreateCatalog();
    }
    EXPECT_EQ(Texts().size(), 4u);
    EXPECT_EQ(dialog.CatalogList()->count(), 2);
    EXPECT_FALSE(fs::exists(work_ / "escape"));

    dialog.SetCatalogTitleAsker([](QString& typed) {
        typed = QStringLiteral("Magnets");
        return true;
    });
    dialog.OnCreateCatalog();
    EXPECT_TRUE(fs::is_directory(tutorials_ / "Magnets"));
    EXPECT_EQ(dialog.CatalogList()->count(), 3);
}

TEST_F(TutorialsTest, AddingStoresTheProjectInTheCatalogueAndMakesItCurrent) {
    CTutorialsDlg dialog(*app_, app_->MainFrame());
    dialog.CatalogList()->setCurrentRow(1);  // Basics
    Record("TestWorkbench")->block = "tutorial";

    // A title that would address the catalogue's parent is refused.
    dialog.SetItemAsker([](QString& title, QString&) {
        title = QStringLiteral("..");
        return true;
    });
    prompt_.push_answer(PromptAnswer::ok);
    dialog.OnAddToCatalog();
    EXPECT_EQ(Record("TestWorkbench")->store, 0);

    dialog.SetItemAsker([](QString& title, QString& comment) {
        title = QStringLiteral("Zinc");
        comment = QStringLiteral("hcp zinc");
        return true;
    });
    dialog.OnAddToCatalog();
    const fs::path project = tutorials_ / "Basics" / "Zinc" / "Zinc.qvt";
    EXPECT_TRUE(fs::is_regular_file(project));
    EXPECT_EQ(tutorials::ReadComment((tutorials_ / "Basics" / "Zinc" / "Zinc.inf").string()), "hcp zinc\r\n");
    EXPECT_EQ(app_->ProjectPath, project.string());
    EXPECT_EQ(app_->ProjectTitle, "Zinc");
    EXPECT_EQ(dialog.TutorialList()->count(), 3);

    // Over an existing tutorial: Yes replaces the project, other files stay.
    Touch(tutorials_ / "Basics" / "Copper" / "extra.txt");
    dialog.SetItemAsker([](QString& title, QString&) {
        title = QStringLiteral("Copper");
        return true;
    });
    prompt_.push_answer(PromptAnswer::yes);
    dialog.OnAddToCatalog();
    EXPECT_GT(fs::file_size(tutorials_ / "Basics" / "Copper" / "Copper.qvt"), 0u);
    EXPECT_TRUE(fs::exists(tutorials_ / "Basics" / "Copper" / "extra.txt"));
    EXPECT_TRUE(fs::exists(tutorials_ / "Basics" / "Copper" / "Copper.inf"));
}

TEST_F(TutorialsTest, AFailedStoreOverAnExistingTutorialKeepsItsProjectAndTheCurrentPath) {
    // The replacing save is atomic, so the old project file must not be
    // deleted before it: a store that fails would leave the tutorial
    // without its project.  Nor does the failed copy become current.
    Touch(tutorials_ / "Basics" / "Copper" / "Copper.qvt", "old project");
    const std::string before = app_->ProjectPath;
    CTutorialsDlg dialog(*app_, app_->MainFrame());
    dialog.CatalogList()->setCurrentRow(1);  // Basics
    dialog.SetItemAsker([](QString& title, QString&) {
        title = QStringLiteral("Copper");
        return true;
    });
    Record("TestWorkbench")->block = "!throw";
    prompt_.push_answer(PromptAnswer::yes);  // overwrite
    prompt_.push_answer(PromptAnswer::ok);   // the store's error
    dialog.OnAddToCatalog();
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "Directory already exists. Overwrite existing files?");
    std::ifstream in(tutorials_ / "Basics" / "Copper" / "Copper.qvt");
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "old project");
    EXPECT_EQ(app_->ProjectPath, before);
}

TEST_F(TutorialsTest, RemovingAsksAndRemovesTheFolder) {
    CTutorialsDlg dialog(*app_, app_->MainFrame());
    dialog.CatalogList()->setCurrentRow(1);  // Basics
    dialog.TutorialList()->setCurrentRow(1);  // Copper
    prompt_.push_answer(PromptAnswer::no);
    dialog.OnRemoveTutorial();
    EXPECT_TRUE(fs::exists(tutorials_ / "Basics" / "Copper"));
    prompt_.push_answer(PromptAnswer::yes);
    dialog.OnRemoveTutorial();
    EXPECT_EQ(Texts()[0], "Remove Item Copper from the catalog Basics?");
    EXPECT_FALSE(fs::exists(tutorials_ / "Basics" / "Copper"));
    EXPECT_EQ(dialog.TutorialList()->count(), 1);

    prompt_.push_answer(PromptAnswer::yes);
    dialog.OnRemoveCatalog();
    EXPECT_EQ(Texts()[2], "Are You sure to remove catalog  Basics and all its content?");
    EXPECT_FALSE(fs::exists(tutorials_ / "Basics"));
    EXPECT_TRUE(fs::exists(tutorials_ / "Advanced" / "Nickel"));
    EXPECT_EQ(dialog.CatalogList()->count(), 1);
    EXPECT_EQ(dialog.TutorialList()->count(), 0);
}

}  // namespace
