// The configuration dialog: the mounted list, mounting through the file
// dialog, dismounting, the default configuration, and the scratch
// directory, which is applied only when confirmed and usable.

#include <fstream>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "frame/configuration_dlg.h"
#include "frame_fixture.h"

namespace {

using platform::PromptAnswer;

class ConfigurationTest : public FrameTest {
protected:
    CConfigurationDlg& Dialog() {
        Install("Bands", {"TestWorkbench.dll"});
        CMainFrame& frame = Start();
        frame.SetProjectModified(false);
        CConfigurationDlg* dialog = frame.GetConfigurationDlg();
        dialog->OnInitDialog();
        dialog->Refresh();
        return *dialog;
    }

    static std::vector<std::string> Listed(const CConfigurationDlg& dialog) {
        std::vector<std::string> texts;
        for (int k = 0; k < dialog.LibraryList()->count(); ++k)
            texts.push_back(dialog.LibraryList()->item(k)->text().toStdString());
        return texts;
    }
};

TEST_F(ConfigurationTest, ButtonsDoNothingBeforeTheDialogIsInitialised) {
    Install("Bands", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    CConfigurationDlg dialog(frame);
    dialog.OnReset();
    dialog.OnSetAsDefault();
    dialog.OnApplyScratchDirectory();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ConfigurationTest, TheFramesDialogIsReadyOnceTheFrameHasCreatedIt) {
    // The frame creates the dialog's window at start-up; from then on the
    // buttons act (before, nothing called the initialisation and every
    // button of the running program did nothing).
    Install("Bands", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    CConfigurationDlg* dialog = frame.GetConfigurationDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsInactive());
    prompt_.push_answer(PromptAnswer::cancel);
    dialog->OnReset();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Reset to system default configuration?"});
    EXPECT_EQ(prompt_.requests().back().kind, platform::PromptKind::ok_cancel);
}

TEST_F(ConfigurationTest, MountsChosenModulesOnceAndStoresTheSortedListAsDefault) {
    CConfigurationDlg& dialog = Dialog();
    CMainFrame& frame = *app_->MainFrame();
    const std::string modules = platform::module_directory().string() + "/";
    std::vector<std::optional<std::string>> answers{
        modules + "TestBenchC",            // no extension: ".so" is tried
        std::nullopt,
        modules + "TestWorkbench.so",      // already mounted: nothing added
        work_.string() + "/Stray.so",      // missing file
        std::nullopt,
    };
    app_->SetFileDialogHook([&answers](const FileDialogRequest&) {
        std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    dialog.OnMountDll();
    dialog.OnMountDll();
    dialog.OnMountDll();
    prompt_.push_answer(PromptAnswer::ok);
    dialog.OnMountDll();
    EXPECT_EQ(Texts(), std::vector<std::string>{"File not found."});
    ASSERT_EQ(frame.GetPluginCount(), 2);
    EXPECT_EQ(frame.GetPlugin(2).library_file, "TestBenchC.dll");
    // Mounted in the order TestWorkbench, TestBenchC; listed sorted.
    EXPECT_EQ(Listed(dialog), (std::vector<std::string>{"TestBenchC.dll", "TestWorkbench.dll"}));

    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    dialog.OnSetAsDefault();
    EXPECT_EQ(Texts().back(), "Stored.");
    EXPECT_EQ(prompt_.requests().back().severity, platform::PromptSeverity::information);
    platform::ui::ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szConfiguration", ""), "Bands");
    EXPECT_EQ(settings.GetProfileInt("Default Configuration", "nSorvaneDll", 0), 2);
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szSorvaneDll1", ""), "TestBenchC.dll");
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szSorvaneDll2", ""), "TestWorkbench.dll");
}

// The file dialog lists the installation's plug-ins by name: not the shared
// libraries the programs link nor the special-functions library beside them.
TEST_F(ConfigurationTest, MountOffersOnlyThePluginModules) {
    CConfigurationDlg& dialog = Dialog();
    const std::filesystem::path linked = platform::module_directory() / "libStrayLinked.so";
    std::ofstream(linked) << "not a plug-in\n";
    QString filter;
    app_->SetFileDialogHook([&filter](const FileDialogRequest& request) {
        filter = request.filter;
        return std::optional<std::string>();
    });
    dialog.OnMountDll();
    std::filesystem::remove(linked);
    EXPECT_EQ(filter.toStdString(),
              "Plug-in Modules (TestBenchB.so TestBenchC.so TestNoInit.so TestWorkbench.so)|"
              "TestBenchB.so;TestBenchC.so;TestNoInit.so;TestWorkbench.so|All Files (*.*)|*.*||");
}

TEST_F(ConfigurationTest, ModulesOutsideTheInstallationAreNotMounted) {
    CConfigurationDlg& dialog = Dialog();
    const std::string stray = work_.string() + "/TestBenchB.so";
    std::filesystem::copy_file(platform::module_directory() / "TestBenchB.so", stray);
    std::vector<std::optional<std::string>> answers{stray, std::nullopt};
    app_->SetFileDialogHook([&answers](const FileDialogRequest&) {
        std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    prompt_.push_answer(PromptAnswer::ok);
    dialog.OnMountDll();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Only plug-ins installed in ", 0), 0u) << Texts()[0];
    EXPECT_EQ(app_->MainFrame()->GetPluginCount(), 1);
}

TEST_F(ConfigurationTest, DismountAsksAndResetRestoresTheBuiltInDefault) {
    CConfigurationDlg& dialog = Dialog();
    CMainFrame& frame = *app_->MainFrame();
    dialog.OnDismountDll();  // nothing selected: nothing asked
    EXPECT_TRUE(Texts().empty());

    dialog.LibraryList()->setCurrentRow(0);
    prompt_.push_answer(PromptAnswer::no);
    dialog.OnDismountDll();
    EXPECT_EQ(frame.GetPluginCount(), 1);
    dialog.LibraryList()->setCurrentRow(0);
    prompt_.push_answer(PromptAnswer::yes);
    dialog.OnDismountDll();
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_TRUE(Listed(dialog).empty());

    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);  // Trevik.dll is not installed here
    prompt_.push_answer(PromptAnswer::ok);
    dialog.OnReset();
    EXPECT_EQ(Texts().back(), "System default stored in the registry.");
    platform::ui::ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szConfiguration", ""), "Trevik");
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szSorvaneDll1", ""), "Trevik.dll");
    EXPECT_EQ(frame.GetConfigurationName(), "Trevik");
}

TEST_F(ConfigurationTest, ScratchDirectoryIsAppliedOnlyWhenConfirmedAndUsable) {
    CConfigurationDlg& dialog = Dialog();
    const std::string before = app_->TmpDir;
    TestWorkbenchRecord* record = Record("TestWorkbench");

    // Typing changes nothing yet.
    dialog.ScratchField()->clear();
    QTest::keyClicks(dialog.ScratchField(), QString::fromStdString(work_.string()));
    EXPECT_EQ(record->reset_tmp_dir, 0);
    EXPECT_EQ(app_->TmpDir, before);

    for (const std::string& bad : {std::string(""), work_.string() + "/missing"}) {
        dialog.ScratchField()->setText(QString::fromStdString(bad));
        prompt_.push_answer(PromptAnswer::ok);
        dialog.OnApplyScratchDirectory();
    }
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(record->reset_tmp_dir, 0);
    EXPECT_EQ(app_->TmpDir, before);

    dialog.ScratchField()->setText(QString::fromStdString(work_.string()));
    QTest::keyClick(dialog.ScratchField(), Qt::Key_Return);
    EXPECT_EQ(record->reset_tmp_dir, 1);
    EXPECT_EQ(record->tmp_dir, work_.string() + "/");
    EXPECT_EQ(app_->TmpDir, work_.string() + "/");
    // Showing the dialog again rewrites the fields but marks nothing modified.
    dialog.Refresh();
    EXPECT_EQ(record->reset_tmp_dir, 1);
    EXPECT_FALSE(app_->MainFrame()->IsProjectModified());
}

}  // namespace
