// The staged suite as a user starts it: the default configuration mounts
// the scene workbench module without a message, and a data record sent by
// the band workbench's sender arrives as a table.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "scratch_work.h"
#include "wbshared/handover.h"

namespace {

// A test writes the profile it needs, if any, then calls Start and drives the frame as a user
// would. app_ is declared before prompt_ and would outlive it, so TearDown ends the app while the
// prompt is still there to take questions.
class MountTest : public ::testing::Test {
protected:
    // Clears the modified flag first, so that closing the project asks nothing. Tests with several
    // cases also call it between rounds, and before the first one, when app_ is still null.
    void TearDown() override {
        if (app_ && app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
    }
    // The profile is read here, so settings must be written before the call. make_unique builds
    // the new app before the old one is released, so a test that starts again must call TearDown
    // first.
    CMainFrame& Start() {
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        return *app_->MainFrame();
    }
    QStringList Children(fenwic::HTREEITEM node) {
        glemmar::CExplorerTree* explorer = app_->MainFrame()->GetExplorerBar();
        QStringList texts;
        for (fenwic::HTREEITEM item = explorer->GetChildItem(node); item != nullptr; item = explorer->GetNextSiblingItem(item))
            texts << explorer->GetItemText(item);
        return texts;
    }

    trevik::test::ScratchWork work_{"trvmount"};
    std::unique_ptr<CSorvaneApp> app_;
    // No answers: any message at start fails the test.
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(MountTest, TheDefaultConfigurationMountsTheSceneWorkbenchQuietly) {
    CMainFrame& frame = Start();
    EXPECT_TRUE(prompt_.texts().empty());
    ASSERT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(frame.GetPlugin(1).library_file, "Trevik.dll");
    EXPECT_EQ(frame.GetExplorerBar()->GetItemText(frame.GetPlugin(1).node), "Trevik");
    EXPECT_EQ(Children(frame.GetPlugin(1).node),
              (QStringList{"Data Tables", "Scenes", "Plot Pages", "Form Frames", "Fits Windows"}));
    // Without CreateData set to 0 the workbench opens one table by itself at start.
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame.GetMdiArea()->subWindowList().front()->windowTitle(), "Data Table 01");
}

TEST_F(MountTest, ABandWorkbenchDataRecordArrivesAsATable) {
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Bands");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 2);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll2", "Trevik.dll");
        // Switches off the table made at start, so that a window found later can come only from
        // the record.
        settings.WriteProfileInt("CustomizeData", "CreateData", 0);
    }
    CMainFrame& frame = Start();
    ASSERT_EQ(frame.GetPluginCount(), 2);
    EXPECT_TRUE(frame.GetMdiArea()->subWindowList().isEmpty());

    glemmar::CImportData record;
    record.Name = "DOS cu";
    // 3 is the last row index: rows 0 to 3 are four, which rowCount() confirms below. Columns
    // count from 1 in the record and from 0 in the view's model, so title 1 is header section 0.
    record.AllocateImportData(3, 2);
    record.ColumnKinds->SetVal(1, glemmar::kImportArgument);
    record.ColumnKinds->SetVal(2, glemmar::kImportFunction);
    record.ColumnTitles->SetVal(1, "Energy");
    record.ColumnTitles->SetVal(2, "Total");
    for (int r = 0; r <= 3; ++r) {
        // Gives -1.5, 0.5, 1.5, 2.5 for the energies; the second column holds 0, 1, 4, 9, so model
        // cell (3, 1) must read 9.
        record.Cells->SetVal(r, 1, std::to_string(r - 1) + ".5");
        record.Cells->SetVal(r, 2, std::to_string(r * r));
    }
    ASSERT_TRUE(wbshared::SendImportData(record));
    ASSERT_TRUE(wbshared::SendImportData(record));  // refilled, not doubled
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* table = frame.GetMdiArea()->subWindowList().front();
    EXPECT_EQ(table->windowTitle(), "DOS cu");
    EXPECT_TRUE(table->isMinimized());
    auto* view = table->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Energy");
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(view->model()->index(3, 1).data().toString(), "9");
    EXPECT_TRUE(prompt_.texts().empty());
}

// Opened in binary, so that the comparison sees the bytes as stored. A file that cannot be opened
// reads as an empty string, so the test asserts first that the store succeeded.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MountTest, AProjectIsReopenedWithIdenticalBytesAndADamagedOneLeavesNothingOpen) {
    {
        // A project opens only with libraries of the installed configuration.
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Trevik");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 1);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Trevik.dll");
    }
    CMainFrame& frame = Start();
    QMdiSubWindow* table = frame.GetMdiArea()->subWindowList().value(0);
    ASSERT_NE(table, nullptr);
    auto* view = table->findChild<QTableView*>();
    // Tabs separate cells and newlines rows, while a blank stays inside its cell. Pasted at row 2,
    // column 0, the second line lands in row 3, so cell (3, 1) holds "4 5".
    QApplication::clipboard()->setText("1\t2\n3\t4 5\n");
    view->setCurrentIndex(view->model()->index(2, 0));
    view->setFocus();
    QTest::keySequence(view, QKeySequence::Paste);
    EXPECT_EQ(view->model()->index(3, 1).data().toString(), "4 5");
    const std::string first = (work_.folder() / "first.qvt").string();
    const std::string second = (work_.folder() / "second.qvt").string();
    ASSERT_TRUE(frame.StoreSorvaneProject(first));
    // The frame's project fuzz driver is seeded with this file
    // (fuzz/seeds/frame_project); SORVANE_FUZZ_PROJECT_SEEDS takes a copy.
    if (const char* seeds = std::getenv("SORVANE_FUZZ_PROJECT_SEEDS"); seeds != nullptr && *seeds != '\0')
        std::filesystem::copy_file(first, std::filesystem::path(seeds) / "scene_workbench.qvt",
                                   std::filesystem::copy_options::overwrite_existing);
    frame.RemoveSorvaneProject();  // the project is closed before one is opened
    ASSERT_TRUE(frame.LoadSorvaneProject(first));
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
    ASSERT_TRUE(frame.StoreSorvaneProject(second));
    // Storing what was loaded must give the same bytes, so a field that is lost, added or
    // reordered by the round trip fails here.
    EXPECT_EQ(ReadFile(second), ReadFile(first));

    // The file cut inside the table: refused with the record named, and
    // nothing of it stays open.
    const std::string bytes = ReadFile(first);
    const std::string damaged = (work_.folder() / "damaged.qvt").string();
    // The name is 13 characters long, so the cut leaves 64 bytes after it and ends within the
    // table's own record.
    const std::size_t item = bytes.find("Data Table 01");
    ASSERT_NE(item, std::string::npos);
    // The temporary stream is closed at the end of the statement, so the cut file is complete on
    // disk before it is loaded.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, item + 13 + 44 + 20);
    frame.RemoveSorvaneProject();
    // The refusal shows one message, and the scripted prompt needs its answer queued beforehand.
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_FALSE(frame.LoadSorvaneProject(damaged));
    ASSERT_EQ(prompt_.texts().size(), 1u);
    EXPECT_NE(prompt_.texts()[0].find("data table 1 (\"Data Table 01\")"), std::string::npos) << prompt_.texts()[0];
    EXPECT_TRUE(frame.GetMdiArea()->subWindowList().isEmpty());
    // A failed load leaves no workbench mounted either.
    EXPECT_EQ(frame.GetPluginCount(), 0);
}

// The hands on a fresh suite: a project saved with Save As (Ctrl+Shift+S)
// and opened with Open (Ctrl+O) comes back whole, whatever the profile says
// of the configuration: nothing, only the band workbench (the scene
// workbench mounted by hand as well), or both.
TEST_F(MountTest, AProjectSavedOnAnyProfileOpensAgainByTheKeys) {
    // configured goes into the profile before the start, mounted_by_hand is added to the running
    // frame, and plugins is the count expected both before saving and after opening.
    struct Case {
        const char* what;
        std::vector<std::string> configured;  // empty: no section at all
        std::vector<std::string> mounted_by_hand;
        int plugins;
    };
    const std::vector<Case> cases{
        {"empty profile", {}, {}, 1},
        {"only the band workbench", {"Nalbora.dll"}, {"Trevik.dll"}, 2},
        {"both", {"Nalbora.dll", "Trevik.dll"}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the app of the previous round before its profile is deleted.
        TearDown();
        {
            platform::ui::ProfileSettings settings;
            std::error_code ignored;
            std::filesystem::remove(settings.FileName(), ignored);
        }
        // With nothing configured no section is written, and the start falls back to the default
        // configuration with its one workbench.
        if (!c.configured.empty()) {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Mine");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", static_cast<int>(c.configured.size()));
            for (std::size_t i = 0; i < c.configured.size(); ++i)
                settings.WriteProfileString("Default Configuration", "szSorvaneDll" + std::to_string(i + 1),
                                            c.configured[i]);
        }
        CMainFrame& frame = Start();
        for (const std::string& library : c.mounted_by_hand) frame.CreateSorvaneDll(library);
        ASSERT_EQ(frame.GetPluginCount(), c.plugins);
        frame.show();
        // Shortcuts fire only in the active window, so it is made active here rather than left to
        // the window system.
        QApplication::setActiveWindow(&frame);
        QApplication::processEvents();

        const std::string file = (work_.folder() / "fresh.qvt").string();
        // One hook answers both dialogs with the same path, so Open reads the file that Save As
        // has just written.
        app_->SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<std::string> { return file; });
        // Sent to the window handle, so the key enters as from the platform and passes Qt's
        // shortcut matching before a widget sees it.
        QTest::keyClick(frame.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_FALSE(frame.IsProjectModified());
        QTest::keyClick(frame.windowHandle(), Qt::Key_O, Qt::ControlModifier);
        QApplication::processEvents();

        // front() is evaluated only when the expectation fails, and then the list is not empty.
        EXPECT_TRUE(prompt_.texts().empty()) << prompt_.texts().front();
        EXPECT_EQ(frame.GetPluginCount(), c.plugins);
        EXPECT_EQ(app_->ProjectPath, file);
        EXPECT_TRUE(frame.windowTitle().endsWith(QStringLiteral(" - fresh.qvt"))) << frame.windowTitle().toStdString();
        EXPECT_FALSE(frame.IsProjectModified());
    }
}

// A new project nobody touched holds nothing to save: Open asks nothing
// and its title carries no modified marker.  Ctrl+W closes the project
// also while a table window has the focus.
TEST_F(MountTest, AnUntouchedNewProjectClosesByCtrlWWithoutAQuestion) {
    CMainFrame& frame = Start();
    frame.show();
    QApplication::setActiveWindow(&frame);
    QApplication::processEvents();
    EXPECT_FALSE(frame.IsProjectModified());
    // Brings the title and the actions up to date before the title is read.
    frame.Router().UpdateActions();
    QApplication::processEvents();
    EXPECT_FALSE(frame.windowTitle().contains('*')) << frame.windowTitle().toStdString();

    QMdiSubWindow* table = frame.GetMdiArea()->subWindowList().value(0);
    ASSERT_NE(table, nullptr);
    frame.GetMdiArea()->setActiveSubWindow(table);
    auto* view = table->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QApplication::processEvents();
    // The case is about a focused table; without this check the key could succeed from elsewhere
    // and prove nothing.
    ASSERT_TRUE(table->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(frame.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(prompt_.texts().empty());
    // Zero plug-ins and the bare title show that the whole project closed, and not just the table
    // window with the focus.
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
}

// Ctrl+W on a project with an edit asks first, from a table window too;
// Cancel keeps everything open.
TEST_F(MountTest, CtrlWOnAnEditedProjectAsksFirst) {
    CMainFrame& frame = Start();
    frame.show();
    QApplication::setActiveWindow(&frame);
    QMdiSubWindow* table = frame.GetMdiArea()->subWindowList().value(0);
    ASSERT_NE(table, nullptr);
    auto* view = table->findChild<QTableView*>();
    QApplication::clipboard()->setText("1\t2\n");
    view->setCurrentIndex(view->model()->index(0, 0));
    view->setFocus();
    QTest::keySequence(view, QKeySequence::Paste);
    ASSERT_TRUE(frame.IsProjectModified());
    // Queued before the key, because the question is asked and answered while the key is
    // processed.
    prompt_.push_answer(platform::PromptAnswer::cancel);
    QTest::keyClick(frame.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    // Comparing the whole list also proves that it was asked once.
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{"Save changes for the current project?"});
    EXPECT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
}

// What the result views hand over, as the records reach the main window.
std::unique_ptr<glemmar::CImportData> BandTable(const std::string& name) {
    // Three points for a curve: k = 0, 1, 2 and E = 0, -1, -2, in rows 0 to 2. BandPage relies on
    // these column titles and ranges.
    auto owned = std::make_unique<glemmar::CImportData>();
    glemmar::CImportData& record = *owned;
    record.Name = name;
    record.AllocateImportData(2, 2);
    record.ColumnKinds->SetVal(1, glemmar::kImportArgument);
    record.ColumnKinds->SetVal(2, glemmar::kImportFunction);
    record.ColumnTitles->SetVal(1, "k");
    record.ColumnTitles->SetVal(2, "E");
    for (int r = 0; r <= 2; ++r) {
        record.Cells->SetVal(r, 1, std::to_string(r));
        record.Cells->SetVal(r, 2, std::to_string(-r));
    }
    return owned;
}

// One page with one graph, one layer, two axes and one curve. The curve names its columns as
// table::k and table::E, so a table of that name made by BandTable should already be in the
// project.
std::unique_ptr<glemmar::CImportPage> BandPage(const std::string& table) {
    auto owned = std::make_unique<glemmar::CImportPage>();
    glemmar::CImportPage& record = *owned;
    record.AllocateImportData(1, 1, 1, 1, 2, 0);
    record.PageNames->SetVal(1, "Bands of cu");
    record.GraphCounts->SetVal(1, 1);
    record.RegionKinds->SetVal(1, 1, 1);
    record.RegionNames->SetVal(1, 1, "E(k)");
    record.LayerCounts->SetVal(1, 1, 1);
    record.LayerKinds->SetVal(1, 1, 1, 1);
    record.LayerNames->SetVal(1, 1, 1, "");
    record.AxisCounts->SetVal(1, 1, 1, 2);
    for (int e = 1; e <= 2; ++e) {
        record.AxisRoles->SetVal(e, 1, 1, 1, e);
        record.AxisSystems->SetVal(e, 1, 1, 1, 1);
        record.AxisGraduated->SetVal(e, 1, 1, 1, 1);
        record.AxisPlacements->SetVal(e, 1, 1, 1, e == 1 ? 2 : 1);
        // Axis 1 runs from 0 to 2 and axis 2 from -2 to 0, just the ranges of k and E in
        // BandTable. The first index selects the start (1) or the end (2).
        record.AxisRanges->SetVal(1, e, 1, 1, 1, e == 1 ? 0.0 : -2.0);
        record.AxisRanges->SetVal(2, e, 1, 1, 1, e == 1 ? 2.0 : 0.0);
        // Both axes start at (0, 0); axis 1 ends at (100, 0) and axis 2 at (0, 100), so they stand
        // at right angles.
        record.AxisEnds->SetVal(1, e, 1, 1, 1, fenwic::CCmpVal(0, 0));
        record.AxisEnds->SetVal(2, e, 1, 1, 1, e == 1 ? fenwic::CCmpVal(100, 0) : fenwic::CCmpVal(0, 100));
    }
    record.CurveCounts->SetVal(1, 1, 1, 1);
    record.CurveNames->SetVal(1, 1, 1, 1, "E(k)");
    record.XBound->SetVal(1, 1, 1, 1, 1);
    record.YBound->SetVal(1, 1, 1, 1, 1);
    record.XColumn->SetVal(1, 1, 1, 1, table + "::k");
    record.YColumn->SetVal(1, 1, 1, 1, table + "::E");
    record.CurveLineTypes->SetVal(1, 1, 1, 1, 3);
    return owned;
}

// One scene with one object, a sphere, and no graph. Numbers travel as text in this record, unlike
// the page's axis ranges, which are doubles.
std::unique_ptr<glemmar::CImportScene> FermiScene() {
    auto owned = std::make_unique<glemmar::CImportScene>();
    glemmar::CImportScene& record = *owned;
    record.AllocateImportData(1, 1, 1, 1, 1, 1);
    record.SceneNames->SetVal(1, "Fermi surface of cu");
    const char* extent[6] = {"-2", "2", "-1.5", "1.5", "-3", "3"};
    // The extent is three pairs of lower and upper bounds, such as -2 and 2, stored under the
    // indices 1 to 6.
    for (int k = 0; k < 6; ++k) record.SceneExtent->SetVal(k + 1, 1, extent[k]);
    for (int k = 0; k < 4; ++k) record.SceneBackground->SetVal(k + 1, 1, "0");
    record.ObjectCounts->SetVal(1, 1);
    record.GraphCounts->SetVal(1, 0);
    record.ObjectNames->SetVal(1, 1, "sphere");
    record.ObjectKinds->SetVal(1, 1, "QUADRIC");
    // Unit scales with zero positions and rotations leave the object in place; the time fields get
    // the same neutral values.
    for (int k = 1; k <= 3; ++k) {
        record.ObjectScales->SetVal(k, 1, 1, "1");
        record.ObjectPositions->SetVal(k, 1, 1, "0");
        record.ObjectRotations->SetVal(k, 1, 1, "0");
        record.ObjectTimeScales->SetVal(k, 1, 1, "1");
        record.ObjectTimeShifts->SetVal(k, 1, 1, "0");
        record.ObjectTimeRotations->SetVal(k, 1, 1, "0");
    }
    for (int k = 1; k <= 4; ++k) {
        record.ObjectColors->SetVal(k, 1, 1, "1");
        record.ObjectTimeColors->SetVal(k, 1, 1, "1");
        record.ObjectShadowColors->SetVal(k, 1, 1, "0");
    }
    record.ObjectShadow->SetVal(1, 1, "DISABLE");
    return owned;
}

QStringList WindowTitles(CMainFrame& frame) {
    QStringList titles;
    for (QMdiSubWindow* child : frame.GetMdiArea()->subWindowList()) titles << child->windowTitle();
    return titles;
}

// Searches all descendants of the menu bar, as findChildren is recursive. Null when no action
// carries the id, so the caller asserts before use.
QAction* MenuAction(CMainFrame& frame, int id) {
    for (QAction* action : frame.menuBar()->findChildren<QAction*>())
        if (platform::ui::CommandRouter::CommandId(action) == id) return action;
    return nullptr;
}

// Records every title the main window shows.
class TitleWatch : public QObject {
public:
    // Qt drops an event filter that is destroyed, so the watch may end before the window does.
    explicit TitleWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }
    // Qt stores the new title before it sends the event, so windowTitle() is already the new one.
    // Returning false lets the event go on to the window.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::WindowTitleChange) titles << window_->windowTitle();
        return false;
    }
    QStringList titles;

private:
    QWidget* window_;
};

// A project opened from its file, then given what a band or DMFT window
// hands over: every kind marks the project changed (the title's "*", Save
// enabled), Exit asks before anything is lost, and Save keeps it in the
// file.  Closing the saved project shows no mark of a change on the way.
TEST_F(MountTest, EveryHandOverIntoAnOpenedProjectIsAChangeThatExitAsksAboutAndSaveKeeps) {
    // answers holds one entry for each question the receiver asks, so its size is also the number
    // of new prompts expected.
    struct Case {
        const char* what;
        std::function<void()> hand_over;
        std::vector<platform::PromptAnswer> answers;  // questions of the receiver
        QString appears;                               // the window it adds
    };
    // Names the table already stored in the project; the second case hands over the same name to
    // provoke the question.
    const std::string table = "E(k) Data of Bands 01";
    const std::vector<Case> cases{
        {"a new table", [&] { wbshared::SendImportData(*BandTable("DOS Data of Bands 01")); }, {}, "DOS Data of Bands 01"},
        // The project's own table of that name is kept: the data arrive as
        // a second table ("Visualize Using... -> No").
        {"a table beside the project's own", [&] { wbshared::SendImportData(*BandTable(table)); },
         {platform::PromptAnswer::no}, QString::fromStdString(table + " (2)")},
        {"a plot page", [&] { wbshared::SendImportPage(*BandPage(table)); }, {}, "Bands of cu"},
        {"a scene", [&] { wbshared::SendImportScene(*FermiScene()); }, {}, "Fermi surface of cu::View 01"},
    };
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Bands");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 2);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll2", "Trevik.dll");
    }
    const std::string file = (work_.folder() / "cu1.qvt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        CMainFrame& frame = Start();
        frame.show();
        QApplication::processEvents();
        // The project the user saved before: one handed-over table in it.
        ASSERT_TRUE(wbshared::SendImportData(*BandTable(table)));
        // Stored, closed and opened again, so that the table belongs to the file and the project
        // starts each round unmodified.
        ASSERT_TRUE(frame.StoreSorvaneProject(file));
        frame.RemoveSorvaneProject();
        app_->OpenDocumentFile(file);
        ASSERT_EQ(app_->ProjectPath, file);
        ASSERT_TRUE(WindowTitles(frame).contains(QString::fromStdString(table)));
        frame.Router().UpdateActions();
        ASSERT_FALSE(frame.IsProjectModified());
        ASSERT_FALSE(frame.windowTitle().contains('*')) << frame.windowTitle().toStdString();

        // The prompt lives as long as the fixture and keeps the texts of earlier rounds, so counts
        // are taken from here. The second case adds one for its receiver and one more for Exit.
        const std::size_t before = prompt_.texts().size();
        for (platform::PromptAnswer answer : c.answers) prompt_.push_answer(answer);
        c.hand_over();
        QApplication::processEvents();
        EXPECT_TRUE(WindowTitles(frame).contains(c.appears)) << WindowTitles(frame).join(", ").toStdString();
        EXPECT_EQ(prompt_.texts().size(), before + c.answers.size());
        frame.Router().UpdateActions();
        EXPECT_TRUE(frame.IsProjectModified());
        EXPECT_EQ(frame.windowTitle(), "Bands - cu1.qvt*");
        QAction* save = MenuAction(frame, ID_FILE_SAVE_PROJECT);
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->isEnabled());

        // Exit asks; Cancel keeps all of it.
        prompt_.push_answer(platform::PromptAnswer::cancel);
        // close() returns false when the window refuses it, here because of Cancel.
        EXPECT_FALSE(frame.close());
        ASSERT_EQ(prompt_.texts().size(), before + c.answers.size() + 1);
        EXPECT_EQ(prompt_.texts().back(), "Save changes for the current project?");
        EXPECT_TRUE(WindowTitles(frame).contains(c.appears));

        // The project already has a path, so Save needs no file dialog; the test sets no hook for
        // one.
        ASSERT_TRUE(app_->OnFileSaveProject());
        frame.Router().UpdateActions();
        EXPECT_FALSE(frame.windowTitle().contains('*'));
        // Opened afresh, so the window found next must come from the file and not from the running
        // frame.
        frame.RemoveSorvaneProject();
        app_->OpenDocumentFile(file);
        EXPECT_TRUE(WindowTitles(frame).contains(c.appears)) << WindowTitles(frame).join(", ").toStdString();

        // Exit of the project just opened: no question, and no "*" while
        // the workbenches close.
        frame.Router().UpdateActions();
        const std::size_t asked = prompt_.texts().size();
        // Installed after the title has settled, so it records just the titles shown while
        // closing.
        TitleWatch watch(&frame);
        EXPECT_TRUE(frame.close());
        EXPECT_EQ(prompt_.texts().size(), asked);
        EXPECT_FALSE(watch.titles.join("|").contains('*')) << watch.titles.join("|").toStdString();
    }
}

// Enter or a double-click on a window's explorer item brings that window
// forward, a minimised one restored.
TEST_F(MountTest, EnterOrADoubleClickOnAWindowItemBringsItForward) {
    CMainFrame& frame = Start();
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(frame.Router().Execute(38002));  // a second data table
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 2);
    QMdiSubWindow* first = nullptr;
    for (QMdiSubWindow* child : frame.GetMdiArea()->subWindowList())
        if (child->windowTitle() == "Data Table 01") first = child;
    ASSERT_NE(first, nullptr);
    // The new table took the front; otherwise the double-click below would prove nothing.
    EXPECT_NE(frame.GetMdiArea()->activeSubWindow(), first);

    glemmar::CExplorerTree* explorer = frame.GetExplorerBar();
    fenwic::HTREEITEM tables = explorer->GetChildItem(frame.GetPlugin(1).node);
    ASSERT_EQ(explorer->GetItemText(tables), "Data Tables");
    fenwic::HTREEITEM item = explorer->GetChildItem(tables);
    ASSERT_EQ(explorer->GetItemText(item), "Data Table 01");
    QTreeWidget* tree = explorer->GetTreeCtrl();
    QTreeWidgetItem* row = glemmar::ToItem(item);
    // visualItemRect() is useful only for a row in view, and it is in viewport coordinates, so the
    // clicks go to the viewport.
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(frame.GetMdiArea()->activeSubWindow(), first);

    // Minimised, and the other window active: Enter on the item.
    first->showMinimized();
    // With two windows, the next one is the other; the assertion below confirms that first lost
    // the front.
    frame.GetMdiArea()->activateNextSubWindow();
    QApplication::processEvents();
    ASSERT_NE(frame.GetMdiArea()->activeSubWindow(), first);
    tree->setFocus();
    // Enter acts on the current item of the focused tree, so both are set.
    tree->setCurrentItem(row);
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(frame.GetMdiArea()->activeSubWindow(), first);
    // Activation alone would not show this: the window must also leave its minimised state.
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(prompt_.texts().empty());
}

}  // namespace
