// The frame as a desktop user meets it: mnemonics and the standard
// shortcuts, the help pages that ship with the suite and how they open, and
// the About box.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "frame/command_ids.h"
#include "frame/configuration_dlg.h"
#include "frame/tutorials_dlg.h"
#include "glemmar/icon_list_box.h"
#include "frame/project_tables.h"
#include "frame/variables_window.h"
#include "frame_fixture.h"
#include "platform/ui/command_router.h"
#include "platform/ui/context_help.h"

namespace {

using platform::PromptAnswer;
namespace fs = std::filesystem;

// Receives the pages the frame asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class DesktopTest : public FrameTest {
protected:
    CMainFrame& StartShown() {
        Install("Mine", {"TestWorkbench.dll"});
        CMainFrame& frame = Start();
        frame.show();
        QApplication::setActiveWindow(&frame);
        QApplication::processEvents();
        return frame;
    }
    // Every action of the menu bar's menus, the recent entries filled in.
    static std::vector<QAction*> MenuActions(CMainFrame& frame) {
        std::vector<QAction*> actions;
        for (QAction* top : frame.menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (menu == nullptr) continue;
            emit menu->aboutToShow();
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) actions.push_back(action);
        }
        return actions;
    }
    // The menu action of a command.
    static QAction* ActionOf(CMainFrame& frame, int id) {
        for (QAction* action : MenuActions(frame))
            if (platform::ui::CommandRouter::CommandId(action) == id) return action;
        return nullptr;
    }
    // Types the shortcut of a command's menu action into the main window.
    static void Press(CMainFrame& frame, int id) {
        QAction* action = ActionOf(frame, id);
        ASSERT_NE(action, nullptr);
        ASSERT_FALSE(action->shortcut().isEmpty());
        const QKeyCombination combination = action->shortcut()[0];
        QTest::keyClick(frame.windowHandle(), combination.key(), combination.keyboardModifiers());
        QApplication::processEvents();
    }
};

TEST_F(DesktopTest, EveryMenuEntryHasAMnemonic) {
    CMainFrame& frame = StartShown();
    app_->RecentFileList->Add(Path("recent.qvt"));
    for (QAction* top : frame.menuBar()->actions())
        EXPECT_TRUE(top->text().contains(QRegularExpression("&[^&]"))) << top->text().toStdString();
    for (QAction* action : MenuActions(frame)) {
        const QString text = action->text();
        // Plug-in entries carry the plug-in's own texts.
        if (platform::ui::CommandRouter::CommandId(action) >= 39000) continue;
        EXPECT_TRUE(text.contains(QRegularExpression("&[^&]"))) << text.toStdString();
    }
}

// Two windows running engines at once each keep a line of their own in
// the status bar; a run's end takes its line away.  The Window menu is
// there with no workbench window at all.
TEST_F(DesktopTest, TheStatusBarHasALinePerRunningWindowAndTheWindowMenuIsAlwaysThere) {
    CMainFrame& frame = StartShown();
    frame.ShowRunStatus("Bands 01", "SCF iteration 4 of 40");
    frame.ShowRunStatus("Dmft 01", "DMFT iteration 2 of 60");
    frame.ShowRunStatus("Bands 01", "SCF iteration 5 of 40");
    EXPECT_EQ(frame.GetStatusText(), "Bands 01: SCF iteration 5 of 40\nDmft 01: DMFT iteration 2 of 60");
    // A load ending while they run (the band run's results read in) gives
    // the bar back to their lines.
    frame.SetWaitScale(0);
    frame.BeginWaitTimer("Loading, please wait... ");
    EXPECT_EQ(frame.GetStatusText(), "Loading, please wait... ");
    frame.EndWaitTimer("");
    EXPECT_EQ(frame.GetStatusText(), "Bands 01: SCF iteration 5 of 40\nDmft 01: DMFT iteration 2 of 60");
    frame.ShowRunStatus("Bands 01", "");
    EXPECT_EQ(frame.GetStatusText(), "Dmft 01: DMFT iteration 2 of 60");
    frame.EndWaitTimer("Loaded");
    EXPECT_EQ(frame.GetStatusText(), "Dmft 01: DMFT iteration 2 of 60");
    frame.ShowRunStatus("Dmft 01", "");
    EXPECT_EQ(frame.GetStatusText(), SORVANE_IDLE_PROMPT);
    QStringList bar;
    for (QAction* top : frame.menuBar()->actions())
        if (top->isVisible()) bar << top->text();
    EXPECT_EQ(bar.mid(bar.size() - 2), (QStringList{"&Window", "&Help"}));
}

TEST_F(DesktopTest, StandardShortcutsReachTheProjectCommands) {
    CMainFrame& frame = StartShown();
    struct Case {
        QKeySequence::StandardKey key;
        int id;
    };
    const std::vector<Case> cases{
        {QKeySequence::New, ID_FILE_NEW_PROJECT},         {QKeySequence::Open, ID_FILE_OPEN_PROJECT},
        {QKeySequence::Save, ID_FILE_SAVE_PROJECT},       {QKeySequence::SaveAs, ID_FILE_SAVE_PROJECT_AS},
        {QKeySequence::Close, ID_FILE_CLOSE_PROJECT},     {QKeySequence::Quit, ID_FILE_EXIT},
        {QKeySequence::HelpContents, ID_HELP_FINDER},
    };
    for (const Case& c : cases) {
        QAction* action = ActionOf(frame, c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_FALSE(action->shortcuts().isEmpty()) << c.id;
        // The desktop's own keys for the command, where its theme has any.
        for (const QKeySequence& key : QKeySequence::keyBindings(c.key))
            EXPECT_TRUE(action->shortcuts().contains(key)) << key.toString().toStdString();
    }

    // Typed: Save on the new project, once edited, asks for a name ...
    frame.SetProjectModified(true);
    std::vector<FileDialogRequest> requests;
    app_->SetFileDialogHook([&](const FileDialogRequest& request) -> std::optional<std::string> {
        requests.push_back(request);
        return std::nullopt;
    });
    Press(frame, ID_FILE_SAVE_PROJECT);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save As");
    // ... and Close asks about the unsaved changes; Cancel keeps it.
    prompt_.push_answer(PromptAnswer::cancel);
    Press(frame, ID_FILE_CLOSE_PROJECT);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Save changes for the current project?"});
    EXPECT_EQ(frame.GetPluginCount(), 1);
}

// Ctrl+S works in the variables window too, with the focus still in a
// cell's editor: the saved file holds what was typed.
TEST_F(DesktopTest, SavingFromTheVariablesWindowKeepsTheCellBeingTyped) {
    CMainFrame& frame = StartShown();
    frame.SetProjectModified(true);  // an earlier edit
    app_->SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<std::string> { return Path("typed.qvt"); });
    frame.OnProjectVariables();
    auto* window = qobject_cast<CVariablesDlg*>(frame.GetProjectTables()->VariablesWindow());
    ASSERT_NE(window, nullptr);
    QApplication::setActiveWindow(window);
    CVariablesWnd* table = window->Table();
    const platform::CRect cell = table->GetCellRect(5, 0);
    QTest::mouseClick(window->View()->Grid(), Qt::LeftButton, {}, QPoint(cell.left + 3, cell.top + 3));
    ASSERT_NE(window->View()->Grid()->Editor(), nullptr);
    QTest::keyClicks(window->View()->Grid()->Editor(), " typed before saving");
    const QKeyCombination save = ActionOf(frame, ID_FILE_SAVE_PROJECT)->shortcut()[0];
    QTest::keyClick(window->windowHandle(), save.key(), save.keyboardModifiers());
    QApplication::processEvents();

    std::ifstream in(Path("typed.qvt"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find("typed before saving"), std::string::npos);
    EXPECT_FALSE(frame.IsProjectModified());
}

// F1 on the fields of the frame's dialogs, as a user presses it: the
// field's entry, or the dialog's for a field without one (Close, the
// variables' table).
TEST_F(DesktopTest, F1OnAFieldOfTheFramesDialogsOpensItsEntry) {
    CMainFrame& frame = StartShown();
    CConfigurationDlg* dialog = frame.GetConfigurationDlg();
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    QApplication::processEvents();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // The topic's page leads the browser to the anchor; it is rewritten at
    // each request, so it is read at once.
    std::vector<std::string> anchors;
    const auto press_f1 = [&](QWidget* field) {
        field->setFocus();
        const std::size_t before = catcher.opened.size();
        QTest::keyClick(field, Qt::Key_F1);
        if (catcher.opened.size() != before + 1) {
            anchors.push_back("nothing");
            return;
        }
        std::ifstream lead(catcher.opened.back().toLocalFile().toStdString());
        const std::string text(std::istreambuf_iterator<char>(lead), {});
        const std::size_t at = text.find("controls.html#c");
        anchors.push_back(at == std::string::npos ? catcher.opened.back().toString().toStdString()
                                                  : text.substr(at + 15, text.find('"', at) - at - 15));
    };
    for (const QString& field : {QStringLiteral("&Reset..."), QStringLiteral("Close")}) {
        QPushButton* button = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == field) button = b;
        ASSERT_NE(button, nullptr) << field.toStdString();
        press_f1(button);
    }
    QLineEdit* scratch = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->isEnabled()) scratch = edit;
    ASSERT_NE(scratch, nullptr);
    press_f1(scratch);
    dialog->hide();
    // The variables window's table: the window's entry.
    frame.OnProjectVariables();
    auto* variables = qobject_cast<CVariablesDlg*>(frame.GetProjectTables()->VariablesWindow());
    ASSERT_NE(variables, nullptr);
    QApplication::setActiveWindow(variables);
    press_f1(variables->View()->Grid());
    // The tutorials: the catalogues' list, and Close, which has no entry.
    CTutorialsDlg tutorials(*app_, &frame);
    tutorials.show();
    QApplication::setActiveWindow(&tutorials);
    QApplication::processEvents();
    press_f1(tutorials.CatalogList());
    for (QPushButton* b : tutorials.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Close")) press_f1(b);
    tutorials.hide();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(anchors, (std::vector<std::string>{"6513", "6507", "6514", "6537", "6561", "6558"}));
}

TEST_F(DesktopTest, F1OpensTheInstalledGuideOrSaysWhereItIs) {
    CMainFrame& frame = StartShown();
    const fs::path guide = fs::path(FRAME_APP_TEST_ROOT) / "share" / "sorvane" / "help" / "index.html";
    ASSERT_TRUE(fs::is_regular_file(guide));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Press(frame, ID_HELP_FINDER);
    EXPECT_TRUE(frame.Router().Execute(ID_HELP_USING));
    // F1 on a dialog's control: the page of control topics at its anchor.
    platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + 6010, platform::ui::HELP_CONTEXTPOPUP);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 3u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(guide.string())));
    // Openers drop a file URL's fragment: what is opened is a page that
    // leads the browser to the topic's anchor.
    const fs::path controls = guide.parent_path() / "controls.html";
    QUrl topic = QUrl::fromLocalFile(QString::fromStdString(controls.string()));
    topic.setFragment("c6010");
    EXPECT_FALSE(catcher.opened[2].hasFragment());
    std::ifstream lead(catcher.opened[2].toLocalFile().toStdString());
    const std::string leading(std::istreambuf_iterator<char>(lead), {});
    EXPECT_NE(leading.find("http-equiv=\"refresh\" content=\"0; url=" + topic.toString(QUrl::FullyEncoded).toStdString() + "\""),
              std::string::npos)
        << leading;
    std::ifstream page(controls);
    const std::string topics(std::istreambuf_iterator<char>(page), {});
    EXPECT_NE(topics.find("id=\"c6010\""), std::string::npos);
    EXPECT_TRUE(Texts().empty());

    // Without a browser (the offscreen desktop has none) the message says
    // so and names the page; a page that is not there is named as missing.
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    Press(frame, ID_HELP_FINDER);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "No web browser could be started to show the help.\nOpen " + guide.string() +
                              " in a browser to read it.");
    app_->Settings().WriteProfileString("Settings", "szHelpPage", "file://" + Path("gone.html"));
    EXPECT_TRUE(frame.Router().Execute(ID_HELP_FINDER));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1], "The help page " + Path("gone.html") + " is missing from the installation.");
}

// The staged guide is complete: every page a page links to is there.
TEST(HelpPages, TheGuideCoversTheSuiteAndItsLinksResolve) {
    const fs::path folder = SORVANE_HELP_DIR;
    ASSERT_TRUE(fs::is_regular_file(folder / "index.html"));
    const std::regex link(R"(href="([^"#:]+)\")");
    std::set<std::string> linked;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".html") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string page = text.str();
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) linked.insert((*it)[1]);
    }
    for (const std::string& name : linked) EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    for (const char* topic : {"starting.html", "projects.html", "variables.html", "functions.html", "engine.html"})
        EXPECT_TRUE(linked.count(topic)) << topic;
}

TEST_F(DesktopTest, TheAboutBoxHasOneButtonAndReadableText) {
    CMainFrame& frame = StartShown();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        seen = true;
        std::vector<QPushButton*> visible;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->isVisible()) visible.push_back(button);
        EXPECT_EQ(visible.size(), 1u);
        auto* text = sheet->findChild<QLabel*>(QStringLiteral("AboutText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().startsWith("Sorvane, version"));
        EXPECT_GT(text->font().pointSizeF(), QApplication::font().pointSizeF());
        EXPECT_GE(text->width(), text->sizeHint().width()) << "the line is not cut";
        sheet->accept();
    });
    EXPECT_TRUE(frame.Router().Execute(ID_APP_ABOUT));
    EXPECT_TRUE(seen);
}

}  // namespace

#include "desktop_test.moc"
