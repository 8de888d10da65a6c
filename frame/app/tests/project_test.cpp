// Projects end to end through the application's commands with scripted
// answers: new, save, open and close, the project file layout, loading
// refusals and the fault cases (atomic saving, a cancelled Save As while
// closing, a listed plug-in that does not mount).

#include <QApplication>

#include <fstream>
#include <iterator>

#include "frame/command_ids.h"
#include "frame/functions_table.h"
#include "frame/table_ctrl.h"
#include "frame/variables_table.h"

#include <functional>
#include "frame_fixture.h"
#include "platform/archive.h"

namespace {

using platform::PromptAnswer;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ProjectTest : public FrameTest {
protected:
    // The file dialogs answer with these paths in turn (nullopt: Cancel).
    void AnswerFileDialogs(std::vector<std::optional<std::string>> answers) {
        answers_ = std::move(answers);
        app_->SetFileDialogHook([this](const FileDialogRequest& request) -> std::optional<std::string> {
            requests_.push_back(request);
            if (answers_.empty()) return std::nullopt;
            std::optional<std::string> answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        });
    }

    // A project saved with TestWorkbench, block text "first", closed.
    std::string SavedProject(const std::string& name = "saved.qvt") {
        Install("Mine", {"TestWorkbench.dll"});
        CMainFrame& frame = Start();
        Record("TestWorkbench")->block = "first";
        AnswerFileDialogs({Path(name)});
        EXPECT_TRUE(app_->OnFileSaveProjectAs());
        frame.RemoveSorvaneProject();
        *Record("TestWorkbench") = TestWorkbenchRecord{};
        return Path(name);
    }

    // A copy of the project whose library name leads to no module of the
    // installation (the name has the same length, so the layout holds).
    std::string ProjectNamingAMissingLibrary(const std::string& file) {
        std::vector<std::uint8_t> bytes = ReadBytes(file);
        const std::string from = "TestWorkbench.dll";
        const std::string to = "TestNotThere1.dll";
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(at, bytes.end());
        if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
        WriteBytes(Path("missing-library.qvt"), bytes);
        return Path("missing-library.qvt");
    }

    std::vector<std::optional<std::string>> answers_;
    std::vector<FileDialogRequest> requests_;
};

TEST_F(ProjectTest, SavedFileHasTheProjectLayoutAndLoadsBack) {
    Install("Mine", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    // A new project holds nothing to save until something is edited.
    EXPECT_EQ(frame.windowTitle(), "Mine - Untitled.qvt");
    EXPECT_FALSE(frame.IsProjectModified());
    frame.SetProjectModified(true);
    Record("TestWorkbench")->block = "payload";

    // Save on an untitled project asks for a name; a name without an
    // extension gets ".qvt".
    AnswerFileDialogs({Path("layout")});
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_SAVE_PROJECT));
    const std::string file = Path("layout.qvt");
    EXPECT_EQ(app_->ProjectPath, file);
    EXPECT_EQ(app_->ProjectTitle, "layout");
    EXPECT_EQ(app_->RecentWspDir, work_.string() + "/");
    ASSERT_EQ(app_->RecentFileList->GetCount(), 1);
    EXPECT_EQ((*app_->RecentFileList)[0], file);
    EXPECT_EQ(requests_.at(0).title, "Save As");
    EXPECT_EQ(requests_.at(0).filter, "Sorvane Files (*.qvt)|*.qvt|All Files (*.*)|*.*||");
    EXPECT_FALSE(frame.IsProjectModified());
    EXPECT_EQ(frame.windowTitle(), "Mine - layout.qvt");

    platform::Archive expected = platform::Archive::storing();
    expected << "Sorvane App. Vers.No 1.00" << "Mine" << std::int32_t{1} << "TestWorkbench.dll" << "payload";
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), expected.bytes().size());
    EXPECT_EQ(bytes[0], 0x19);
    EXPECT_TRUE(std::equal(expected.bytes().begin(), expected.bytes().end(), bytes.begin()));

    // Closing a saved project asks nothing and dismounts the plug-in.
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_CLOSE_PROJECT));
    EXPECT_TRUE(app_->ProjectClosed);
    EXPECT_EQ(Record("TestWorkbench")->remove, 1);
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
    EXPECT_EQ(app_->ProjectPath, "Untitled.qvt");
    EXPECT_FALSE(frame.IsProjectModified());

    // Open hands the block back to the plug-in and reads both tables.
    AnswerFileDialogs({file});
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_OPEN_PROJECT));
    EXPECT_EQ(Record("TestWorkbench")->loaded_blocks, std::vector<std::string>{"payload"});
    EXPECT_EQ(frame.windowTitle(), "Mine - layout.qvt");
    EXPECT_FALSE(frame.IsProjectModified());
    EXPECT_TRUE(Texts().empty());

    // Storing again over the file leaves exactly the new content.
    Record("TestWorkbench")->block = "x";
    EXPECT_TRUE(app_->OnFileSaveProject());
    platform::Archive again = platform::Archive::storing();
    again << "Sorvane App. Vers.No 1.00" << "Mine" << std::int32_t{1} << "TestWorkbench.dll" << "x";
    EXPECT_EQ(ReadBytes(file).size(), bytes.size() - expected.bytes().size() + again.bytes().size());
}

TEST_F(ProjectTest, ClosingAsksAboutUnsavedChanges) {
    Install("Mine", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    // An untouched new project closes without a question.
    app_->OnFileCloseProject();
    EXPECT_TRUE(app_->ProjectClosed);
    EXPECT_TRUE(Texts().empty());
    app_->OnFileNewProject();
    frame.SetProjectModified(true);  // an edit

    // Cancel keeps the project as it is.
    prompt_.push_answer(PromptAnswer::cancel);
    app_->OnFileCloseProject();
    EXPECT_FALSE(app_->ProjectClosed);
    EXPECT_EQ(frame.GetPluginCount(), 1);

    // Yes on an untitled project asks for a name; cancelling that keeps
    // the project open, since nothing was saved.
    prompt_.push_answer(PromptAnswer::yes);
    AnswerFileDialogs({std::nullopt});
    app_->OnFileCloseProject();
    EXPECT_FALSE(app_->ProjectClosed);
    EXPECT_EQ(frame.GetPluginCount(), 1);

    // A plug-in's own unsaved changes count as well; No closes.
    frame.SetProjectModified(false);
    Record("TestWorkbench")->modified_answer = 1;
    prompt_.push_answer(PromptAnswer::no);
    app_->OnFileCloseProject();
    EXPECT_TRUE(app_->ProjectClosed);
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>(3, "Save changes for the current project?"));

    // The main window with a modified project stays open on Cancel, with
    // its auxiliary windows.
    frame.CreateSorvaneDll("TestWorkbench.dll");
    prompt_.push_answer(PromptAnswer::cancel);
    EXPECT_FALSE(frame.CloseFrame());
    EXPECT_NE(frame.GetConfigurationDlg(), nullptr);
    EXPECT_NE(frame.GetVarContainer(), nullptr);
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_TRUE(frame.CloseFrame());
    EXPECT_EQ(frame.GetConfigurationDlg(), nullptr);
    EXPECT_EQ(frame.GetVarContainer(), nullptr);
}

// A plug-in that says no (a run is going on) keeps the project open before
// anything is asked about unsaved changes: on Close, New and Exit alike.
TEST_F(ProjectTest, APluginThatRefusesTheCloseKeepsTheProjectOpen) {
    Install("Mine", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    frame.SetProjectModified(true);  // an edit
    Record("TestWorkbench")->close_answer = 0;
    app_->OnFileCloseProject();
    EXPECT_FALSE(app_->ProjectClosed);
    app_->OnFileNewProject();
    EXPECT_FALSE(frame.CloseFrame());
    EXPECT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(Record("TestWorkbench")->query_close, 3);
    EXPECT_TRUE(Texts().empty());

    Record("TestWorkbench")->close_answer = 1;
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_TRUE(frame.CloseFrame());
    EXPECT_EQ(Texts(), std::vector<std::string>{"Save changes for the current project?"});
}

TEST_F(ProjectTest, AFailedSaveKeepsTheOldFileAndTheProjectOpen) {
    const std::string file = SavedProject();
    const std::vector<std::uint8_t> before = ReadBytes(file);
    CMainFrame& frame = *app_->MainFrame();
    app_->OnFileOpenFile(file);
    Record("TestWorkbench")->block = "!throw";
    // A save that fails leaves the project unsaved, also when nothing but
    // the save itself made it so.
    frame.SetProjectModified(false);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(app_->OnFileSaveProject());
    EXPECT_TRUE(frame.IsProjectModified());

    prompt_.push_answer(PromptAnswer::yes);  // save changes?
    prompt_.push_answer(PromptAnswer::ok);   // the failure
    app_->OnFileCloseProject();
    EXPECT_FALSE(app_->ProjectClosed);
    EXPECT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(ReadBytes(file), before);
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[1], "Save changes for the current project?");
    EXPECT_EQ(Texts()[2].rfind("Cannot store the project in " + file, 0), 0u) << Texts()[2];
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work_)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(ProjectTest, LoadingRefusesFilesItCannotRead) {
    const std::string file = SavedProject();
    const std::vector<std::uint8_t> good = ReadBytes(file);
    std::vector<std::uint8_t> foreign = good;
    foreign[1] = 'X';
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 40);
    WriteBytes(Path("foreign.qvt"), foreign);
    WriteBytes(Path("truncated.qvt"), truncated);

    struct Case {
        std::string file;
        std::string message_start;
    };
    const std::vector<Case> cases{
        {Path("missing.qvt"), "Error! File not found."},
        {Path("foreign.qvt"), "Sorvane project file is not recognized"},
        {Path("truncated.qvt"), "Cannot read the project file " + Path("truncated.qvt")},
    };
    CMainFrame& frame = *app_->MainFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prompt_ = platform::ScriptedPrompt{{PromptAnswer::ok}};
        frame.LoadSorvaneProject(c.file);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].rfind(c.message_start, 0), 0u) << Texts()[0];
        EXPECT_EQ(frame.GetStatusText(), "For Help, press F1");
        frame.RemoveSorvaneProject();
    }
    EXPECT_EQ(Record("TestWorkbench")->loaded_blocks.size(), 0u);

    // A library that neither the configuration names nor the installation
    // holds mounts nothing.
    Install("Other", {"TestBenchB.dll"});
    prompt_ = platform::ScriptedPrompt{{PromptAnswer::ok}};
    frame.LoadSorvaneProject(ProjectNamingAMissingLibrary(file));
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "This project cannot be loaded since it uses the library\ntestnotthere1.dll which was not "
                           "installed."});
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
    EXPECT_FALSE(frame.IsProjectModified());
}

// Every change to a variable, a function or a table marks the project
// modified, the title shows it, and closing the window asks first: also for
// a project opened from a file and for one without plug-ins.
TEST_F(ProjectTest, EveryEditOfAnOpenedProjectAsksBeforeClosing) {
    const std::string with_plugin = SavedProject();
    CMainFrame& frame = *app_->MainFrame();
    ASSERT_TRUE(frame.StoreSorvaneProject(Path("no-plugins.qvt")));  // nothing mounted now

    auto variables = [&] { return dynamic_cast<CVariablesWnd*>(frame.GetVarContainer()); };
    auto functions = [&] { return dynamic_cast<CZorbelsWnd*>(frame.GetFunContainer()); };
    auto type_into = [](CTableCtrl* table, int column, int row, const std::string& text) {
        const platform::CRect cell = table->GetCellRect(column, row);
        table->OnLButtonDown(cell.left + 2, cell.top + 2);
        table->SetEditorText(text);
        table->EndCellEdit();
    };
    struct Edit {
        std::string what;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits{
        {"a variable's value typed", [&] { type_into(variables(), 2, 0, "3.14"); }},
        {"a variable added", [&] { type_into(variables(), 1, 1, "x"); }},
        {"a variable's row deleted",
         [&] {
             variables()->SelectRow(0);
             variables()->DeleteCells();
         }},
        {"a function's comment typed", [&] { type_into(functions(), functions()->columnCount(), 0, "mine"); }},
        {"rows pasted",
         [&] {
             variables()->SelectRow(0);
             variables()->CopyCells();
             variables()->SelectRow(3);
             variables()->PasteCells();
         }},
    };
    for (const std::string& file : {with_plugin, Path("no-plugins.qvt")}) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(file + ": " + edit.what);
            prompt_ = platform::ScriptedPrompt{};
            app_->OnFileOpenFile(file);
            ASSERT_EQ(app_->ProjectPath, file);
            EXPECT_FALSE(frame.IsProjectModified());
            EXPECT_FALSE(frame.windowTitle().endsWith('*'));

            edit.apply();
            EXPECT_TRUE(frame.IsProjectModified());
            EXPECT_TRUE(frame.windowTitle().endsWith('*')) << frame.windowTitle().toStdString();
            platform::ui::CommandUI save = frame.Router().Update(ID_FILE_SAVE_PROJECT);
            EXPECT_EQ(save.enabled(), std::optional<bool>(true));

            // The close button (and Exit, Alt+F4) asks; Cancel keeps all.
            prompt_.push_answer(PromptAnswer::cancel);
            EXPECT_FALSE(frame.close());
            EXPECT_EQ(Texts(), std::vector<std::string>{"Save changes for the current project?"});
            // Closing the project without saving; the next case opens it again.
            prompt_.push_answer(PromptAnswer::no);
            app_->OnFileCloseProject();
            EXPECT_TRUE(app_->ProjectClosed);
        }
    }
}

// A refused or partly read project is not opened: its path is not kept, so
// edits made afterwards are saved under a new name and the refused file
// stays as it is.
TEST_F(ProjectTest, ARefusedFileIsNeverSavedOver) {
    const std::string file = SavedProject();
    std::vector<std::uint8_t> truncated = ReadBytes(file);
    truncated.resize(truncated.size() - 3);
    WriteBytes(Path("truncated.qvt"), truncated);
    std::vector<std::uint8_t> foreign = ReadBytes(file);
    foreign[1] = 'X';
    WriteBytes(Path("foreign.qvt"), foreign);

    struct Case {
        std::string file;
        std::string installed;  // the library the settings list
    };
    const std::vector<Case> cases{
        {ProjectNamingAMissingLibrary(file), "TestBenchB.dll"},  // uses a library that is not installed
        {Path("truncated.qvt"), "TestWorkbench.dll"},  // ends inside the functions block
        {Path("foreign.qvt"), "TestWorkbench.dll"},    // not a project
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Install("Other", {c.installed});
        const std::vector<std::uint8_t> before = ReadBytes(c.file);
        app_->MainFrame()->SetConfigurationName("Before");
        prompt_ = platform::ScriptedPrompt{{PromptAnswer::ok}};
        app_->OnFileOpenFile(c.file);
        CMainFrame& frame = *app_->MainFrame();
        EXPECT_EQ(Texts().size(), 1u);
        EXPECT_EQ(app_->ProjectPath, "Untitled.qvt");
        EXPECT_EQ(frame.GetConfigurationName(), "Before");
        EXPECT_EQ(frame.GetPluginCount(), 0);
        EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");

        // An edit afterwards, then Save: it asks for a name.
        auto* table = dynamic_cast<CTableCtrl*>(frame.GetVarContainer());
        ASSERT_NE(table, nullptr);
        table->SetCellText(5, 0, "edited after refusing " + c.file);
        EXPECT_TRUE(frame.IsProjectModified());
        // With no project open the title carries no modified marker.
        frame.Router().UpdateActions();
        QApplication::processEvents();
        EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
        AnswerFileDialogs({std::nullopt});
        EXPECT_FALSE(app_->OnFileSaveProject());
        ASSERT_FALSE(requests_.empty());
        EXPECT_EQ(requests_.back().title, "Save As");
        EXPECT_EQ(ReadBytes(c.file), before);
        frame.SetProjectModified(false);
    }
}

TEST_F(ProjectTest, BlocksGoToThePluginOfTheSameListPosition) {
    Install("Two", {"TestBenchC.dll", "TestWorkbench.dll"});
    CMainFrame& frame = Start();
    Record("TestBenchC")->block = "for C";
    Record("TestWorkbench")->block = "for W";
    ASSERT_TRUE(frame.StoreSorvaneProject(Path("two.qvt")));
    frame.RemoveSorvaneProject();

    // Installed in the other order and another letter case.
    Install("Two", {"TESTWORKBENCH.DLL", "testbenchc.dll"});
    frame.LoadSorvaneProject(Path("two.qvt"));
    ASSERT_EQ(frame.GetPluginCount(), 2);
    EXPECT_EQ(frame.GetPlugin(1).library_file, "TestBenchC.dll");
    EXPECT_EQ(Record("TestBenchC")->loaded_blocks, std::vector<std::string>{"for C"});
    EXPECT_EQ(Record("TestWorkbench")->loaded_blocks, std::vector<std::string>{"for W"});
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ProjectTest, APluginThatFailsToMountStopsTheLoadingBeforeItsBlock) {
    Install("Two", {"TestBenchC.dll", "TestWorkbench.dll"});
    CMainFrame& frame = Start();
    ASSERT_TRUE(frame.StoreSorvaneProject(Path("two.qvt")));
    frame.RemoveSorvaneProject();
    // The project names TestBenchC first; make that name lead to a module
    // that cannot mount.
    std::vector<std::uint8_t> bytes = ReadBytes(Path("two.qvt"));
    const std::string from = "TestBenchC.dll";
    const std::string to = "TestNoInit.dll";
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    WriteBytes(Path("broken.qvt"), bytes);
    Install("Two", {"TestNoInit.dll", "TestWorkbench.dll"});

    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    frame.LoadSorvaneProject(Path("broken.qvt"));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "Cannot find Initializator inTestNoInit.dll");
    EXPECT_NE(Texts()[1].find("the library TestNoInit.dll did not mount"), std::string::npos) << Texts()[1];
    // The plug-in after it did not get the broken plug-in's block, and the
    // partly read project is not left open to be saved over the file.
    EXPECT_TRUE(Record("TestWorkbench")->loaded_blocks.empty());
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
}

TEST_F(ProjectTest, OpenChecksTheChosenName) {
    const std::string file = SavedProject("chosen.qvt");
    CMainFrame& frame = *app_->MainFrame();
    app_->RecentFileList->Add(Path("other.qvt"));
    // ".qvt" has no title; a missing folder and a missing file are named;
    // then a name typed without extension finds "chosen.qvt".
    AnswerFileDialogs({Path(".qvt"), "/no/such/folder/x.qvt", Path("absent"), Path("chosen")});
    for (int k = 0; k < 3; ++k) prompt_.push_answer(PromptAnswer::ok);
    app_->OnFileOpenProject();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Wrong file name.", "Cannot find the directory /no/such/folder/",
                                                 "File not found."}));
    EXPECT_EQ(app_->ProjectPath, file);
    EXPECT_EQ(frame.GetPluginCount(), 1);
    // The project opened is the first recent one again, listed once.
    ASSERT_EQ(app_->RecentFileList->GetCount(), 2);
    EXPECT_EQ((*app_->RecentFileList)[0], file);
    EXPECT_EQ((*app_->RecentFileList)[1], Path("other.qvt"));
}

TEST_F(ProjectTest, RecentEntriesOpenAndForgetMissingFiles) {
    const std::string file = SavedProject("recent.qvt");
    CMainFrame& frame = *app_->MainFrame();
    app_->RecentFileList->Add(Path("gone.qvt"));
    ASSERT_EQ(app_->RecentFileList->GetCount(), 2);
    app_->RecentWspDir = "/";

    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_MRU_FIRST));
    EXPECT_EQ(Texts(), std::vector<std::string>{"File not found."});
    ASSERT_EQ(app_->RecentFileList->GetCount(), 1);

    EXPECT_TRUE(frame.Router().Execute(ID_FILE_MRU_FIRST));
    EXPECT_EQ(app_->ProjectPath, file);
    EXPECT_EQ(app_->RecentWspDir, work_.string() + "/");
    EXPECT_EQ(frame.GetPluginCount(), 1);
}

TEST_F(ProjectTest, CommandLineOpensAFileOrReportsItMissing) {
    const std::string file = SavedProject();
    app_.reset();
    prompt_ = platform::ScriptedPrompt{};
    CMainFrame& frame = Start({QString::fromStdString(file)});
    EXPECT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(app_->ProjectPath, file);
    EXPECT_EQ(Record("TestWorkbench")->loaded_blocks, std::vector<std::string>{"first"});
    frame.RemoveSorvaneProject();
    app_.reset();

    prompt_.push_answer(PromptAnswer::ok);
    CMainFrame& second = Start({QString::fromStdString(Path("missing.qvt"))});
    EXPECT_EQ(Texts(), std::vector<std::string>{"File not found."});
    EXPECT_EQ(second.GetPluginCount(), 0);
    // Building the tables at start-up is no edit: nothing to save.
    EXPECT_FALSE(second.IsProjectModified());
    EXPECT_FALSE(second.windowTitle().endsWith('*'));
}

}  // namespace
