// Mounting and dismounting plug-ins, their menu entries, commands,
// explorer events, broadcasts and relayed messages (the test plug-ins:
// TestWorkbench with two view entries and one project entry, TestBenchB
// with none and no GetSorvaneWndName, TestBenchC "Charlie" with one view
// entry, TestNoInit without InitializeSorvaneWnd).

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include "frame/command_ids.h"
#include "frame/project_tables.h"
#include "frame/variables_properties.h"
#include "frame/variables_table.h"
#include "frame/window_message.h"
#include "frame_fixture.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"

namespace {

// Mounts and dismounts the test plug-ins on a running frame and checks both sides of the result:
// what the frame shows (menus, explorer roots, toolbars, title, counts) and what the plug-in
// modules note in their records. The tests start from StartEmpty, which leaves the frame with no
// project and no prompt texts, and mount what they need by file name. Plug-ins are numbered from 1
// in the order of mounting, and later ones move down when an earlier one goes. The records live in
// the modules and not in the frame, so they outlast a dismount; FrameTest::SetUp resets them,
// which lets a test compare exact counts.
class MountingTest : public FrameTest {
protected:
    // Start opens a new project from the default configuration, so a library has to be installed
    // first; the project is then removed again. Replacing prompt_ last drops texts recorded on the
    // way, so Texts() covers just the test's own steps. It is assigned in place because scoped_
    // was built on this very object.
    CMainFrame& StartEmpty() {
        Install("Empty", {"TestBenchB.dll"});
        CMainFrame& frame = Start();
        frame.RemoveSorvaneProject();
        prompt_ = platform::ScriptedPrompt{};
        return frame;
    }

    // Runs the router's update for update_id before reading the menu, so that the entries match
    // the plug-ins mounted at that moment. The id has to be a command of the menu named by title.
    // The menu found is used unchecked, so the title must match exactly, ampersand included.
    // Separators come back as "-" and count in the size.
    static std::vector<std::string> MenuTexts(CMainFrame& frame, const QString& title, int update_id) {
        frame.Router().Update(update_id);
        std::vector<std::string> texts;
        for (QAction* action : frame.FindMenu(title)->actions())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return texts;
    }

    // Reads the top level only, in display order; children of a plug-in's node do not appear.
    static std::vector<std::string> RootTexts(CMainFrame& frame) {
        QTreeWidget* tree = frame.GetExplorerBar()->GetTreeCtrl();
        std::vector<std::string> texts;
        for (int k = 0; k < tree->topLevelItemCount(); ++k) texts.push_back(tree->topLevelItem(k)->text(0).toStdString());
        return texts;
    }
};

TEST_F(MountingTest, MountsOnceAndReportsWhatCannotBeMounted) {
    CMainFrame& frame = StartEmpty();
    // Both folders are set before mounting, since the record is expected to hold them once the
    // plug-in has been initialized.
    app_->InstallDir = "/opt/sorvane/share/";
    app_->TmpDir = "/scratch/run/";
    // One answer for each of the two messages expected below, from Nope.dll and TestNoInit.dll.
    // The empty name and the repeated module bring up none.
    prompt_.push_answer(platform::PromptAnswer::ok);
    prompt_.push_answer(platform::PromptAnswer::ok);

    frame.CreateSorvaneDll("");
    frame.CreateSorvaneDll("Nope.dll");
    frame.CreateSorvaneDll("TestNoInit.dll");
    // Clears the flag after the failed attempts, so that the check further down speaks for the
    // successful mount.
    frame.SetProjectModified(false);
    frame.CreateSorvaneDll("TestWorkbench.dll");
    // Another spelling of the same module mounts nothing.
    frame.CreateSorvaneDll("testworkbench.DLL");

    EXPECT_EQ(Texts(), (std::vector<std::string>{"Cannot load Dll :Nope.dll", "Cannot find Initializator inTestNoInit.dll"}));
    // GetPlugin(1) is read next, so the test stops here when nothing was mounted.
    ASSERT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(frame.GetPlugin(1).library_file, "TestWorkbench.dll");
    EXPECT_TRUE(frame.IsProjectModified());
    const TestWorkbenchRecord* record = Record("TestWorkbench");
    EXPECT_EQ(record->initialize, 1);
    EXPECT_EQ(record->install_dir, "/opt/sorvane/share/");
    EXPECT_EQ(record->tmp_dir, "/scratch/run/");
    EXPECT_EQ(record->plugin_node, frame.GetPlugin(1).node);
    EXPECT_EQ(frame.GetPlugin(1).window.data(), record->window);
}

TEST_F(MountingTest, NodeTitleComesFromTheNameEntryOrTheFileName) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestBenchC.dll");   // "Charlie"
    frame.CreateSorvaneDll("TestBenchB.dll");   // no name entry: "TestBenchB"
    frame.CreateSorvaneDll("TestWorkbench.dll");
    // Root nodes: the plug-ins in sorted position before the frame's own.
    EXPECT_EQ(RootTexts(frame),
              (std::vector<std::string>{"Charlie", "TestBenchB", "TestWorkbench", "Variables", "Functions"}));
    frame.RemoveSorvaneDll("TestBenchB.dll");
    // Without ".dll" in its file name the title is empty.
    frame.CreateSorvaneDll("TestBenchB.so");
    // The empty title sorts ahead of "Charlie", which is why it is the first root.
    EXPECT_EQ(RootTexts(frame).front(), "");
}

TEST_F(MountingTest, MenusShowTheEntriesOfThePluginsMountedNow) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchB.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");

    // Each plug-in's group of entries has a separator in front. TestBenchB has no entries and adds
    // no separator either, so TestBenchC's group follows directly on TestWorkbench's.
    EXPECT_EQ(MenuTexts(frame, "&View", ID_VIEW_EXPLORER),
              (std::vector<std::string>{"&Toolbar", "&Status Bar", "Object &Explorer", "-", "View TestWorkbench 1",
                                        "View TestWorkbench 2", "-", "View TestBenchC 1"}));
    EXPECT_EQ(MenuTexts(frame, "&Project", ID_PROJECT_CONFIGURATION),
              (std::vector<std::string>{"&Configuration...", "-", "&Variables...", "&Special Functions...", "-",
                                        "Project TestWorkbench 1"}));

    // Dismounting the second keeps the first at 1 and moves the third to 2.
    frame.RemoveSorvaneDll("TestBenchB.dll");
    ASSERT_EQ(frame.GetPluginCount(), 2);
    EXPECT_EQ(frame.GetPlugin(2).library_file, "TestBenchC.dll");
    std::vector<std::string> entries;
    // Starts at 1 because element 0 is not a plug-in's entry: the list still has size 1 when
    // nothing is mounted.
    for (std::size_t k = 1; k < frame.ViewEntries().size(); ++k) entries.push_back(frame.ViewEntries()[k].text);
    EXPECT_EQ(entries, (std::vector<std::string>{"View TestWorkbench 1", "View TestWorkbench 2", "View TestBenchC 1"}));

    // Dismounting the first takes its entries, not the third's.
    frame.RemoveSorvaneDll("TestWorkbench.dll");
    EXPECT_EQ(MenuTexts(frame, "&View", ID_VIEW_EXPLORER),
              (std::vector<std::string>{"&Toolbar", "&Status Bar", "Object &Explorer", "-", "View TestBenchC 1"}));
    // The four are Configuration, a separator, Variables and Special Functions; the second
    // separator went with TestWorkbench's only project entry.
    EXPECT_EQ(MenuTexts(frame, "&Project", ID_PROJECT_CONFIGURATION).size(), 4u);
}

TEST_F(MountingTest, DismountingEverythingGoesFromTheLastToTheFirst) {
    CMainFrame& frame = StartEmpty();
    std::vector<std::string> order;
    // Set after StartEmpty, so the dismounting done there is not recorded. The hooks refer to a
    // local, so every plug-in must be dismounted before the test ends; otherwise TearDown would
    // call them after order is gone.
    for (const char* module : {"TestWorkbench", "TestBenchB", "TestBenchC"})
        Record(module)->on_remove = [&order](const char* name) { order.emplace_back(name); };
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchB.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");

    frame.SetProjectModified(false);
    // A name that is not mounted must leave the project unmodified; the flag was cleared just
    // before to show it.
    frame.RemoveSorvaneDll("NotMounted.dll");
    EXPECT_FALSE(frame.IsProjectModified());

    // An empty name dismounts every plug-in, whereas for CreateSorvaneDll it mounts nothing.
    frame.RemoveSorvaneDll("");
    EXPECT_EQ(order, (std::vector<std::string>{"TestBenchC", "TestBenchB", "TestWorkbench"}));
    EXPECT_EQ(frame.GetPluginCount(), 0);
    EXPECT_TRUE(frame.ViewEntries().size() == 1 && frame.ProjectEntries().size() == 1);
    EXPECT_EQ(RootTexts(frame), (std::vector<std::string>{"Variables", "Functions"}));
    EXPECT_TRUE(frame.IsProjectModified());
}

TEST_F(MountingTest, CommandsReachThePluginWindowsAndFileCommandsTheApplication) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");

    EXPECT_TRUE(frame.Router().Execute(39101));
    EXPECT_TRUE(frame.Router().Execute(39121));
    // Each record holds its own id alone, so a command goes to one plug-in and is not broadcast.
    EXPECT_EQ(Record("TestWorkbench")->command_ids, std::vector<int>{39101});
    EXPECT_EQ(Record("TestBenchC")->command_ids, std::vector<int>{39121});
    // Compared with a filled optional, so a state that was never set fails as well as a disabled
    // one.
    EXPECT_EQ(frame.Router().Update(39201).enabled(), std::optional<bool>(true));
    // An id nobody handles is disabled.
    EXPECT_EQ(frame.Router().Update(39999).enabled(), std::optional<bool>(false));

    // Ctrl+N and Ctrl+O are handled and do nothing.
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_NEW));
    EXPECT_TRUE(frame.Router().Execute(ID_FILE_OPEN));
    EXPECT_EQ(frame.GetPluginCount(), 2);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(MountingTest, ExplorerEventsReachThePluginOfTheSubtree) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");
    glemmar::CExplorerTree* explorer = frame.GetExplorerBar();
    // The item lies below the plug-in's node, so the frame has to find the owner from the subtree
    // and not from the item itself.
    fenwic::HTREEITEM child = explorer->InsertItem("child", -1, -1, frame.GetPlugin(2).node);

    Record("TestBenchC")->tree_answer = 0;
    EXPECT_EQ(explorer->SendEvent(glemmar::EXPLORER_BEGINDRAG, child), 0);
    Record("TestBenchC")->tree_answer = 1;
    EXPECT_EQ(explorer->SendEvent(glemmar::EXPLORER_SELECT, child), 1);
    // Codes are kept in the order sent: 5 for the begin of the drag, then 3 for the selection. The
    // plug-in's answers, 0 and 1, came back through SendEvent.
    EXPECT_EQ(Record("TestBenchC")->tree_codes, (std::vector<int>{5, 3}));
    EXPECT_EQ(Record("TestWorkbench")->tree, 0);

    // Events on the frame's own nodes reach no plug-in.
    Record("TestBenchC")->tree_codes.clear();
    // TestBenchC would still answer 1, so the 0 shows that it was not asked.
    EXPECT_EQ(explorer->SendEvent(glemmar::EXPLORER_ACTIVATE, frame.GetVariablesNode()), 0);
    EXPECT_TRUE(Record("TestBenchC")->tree_codes.empty());
}

TEST_F(MountingTest, BroadcastsSkipPluginsWithoutWindowAndChangedVariablesReachEveryPlugin) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");

    frame.ResetTmpDir("/scratch/new/");
    EXPECT_EQ(Record("TestWorkbench")->tmp_dir, "/scratch/new/");
    EXPECT_EQ(Record("TestBenchC")->tmp_dir, "/scratch/new/");
    EXPECT_EQ(app_->TmpDir, "/scratch/new/");

    // The slider of a variable's properties dialog is where a change starts.
    auto* variables = dynamic_cast<CVariablesWnd*>(frame.GetVarContainer());
    ASSERT_NE(variables, nullptr);
    CVariablesPropertiesDlg* dialog = variables->OpenPropertiesDlg("Pi");
    ASSERT_NE(dialog, nullptr);
    dialog->SetEditTexts("3", "0", "10");
    dialog->OnDuringSlide(true);
    dialog->OnSlide(SLIDE_THUMB_TRACK, 50);
    // One slider step gives one notification per plug-in; filling in the texts and beginning the
    // slide add none.
    EXPECT_EQ(Record("TestWorkbench")->change_variables, 1);
    EXPECT_EQ(Record("TestBenchC")->change_variables, 1);
    EXPECT_EQ(Record("TestWorkbench")->last_variable, "Pi");

    // A plug-in whose window is gone is skipped.
    delete Record("TestBenchC")->window;
    frame.ResetTmpDir("/scratch/third/");
    frame.OnChangeVariableValue("Pi");
    // TestBenchC stays at the 1 reached before its window went, while TestWorkbench moves on from
    // 1 to 2 in both counts.
    EXPECT_EQ(Record("TestBenchC")->reset_tmp_dir, 1);
    EXPECT_EQ(Record("TestBenchC")->change_variables, 1);
    EXPECT_EQ(Record("TestWorkbench")->reset_tmp_dir, 2);
    EXPECT_EQ(Record("TestWorkbench")->change_variables, 2);
}

TEST_F(MountingTest, ImportMessagesAreRelayedToEveryPluginWindow) {
    CMainFrame& frame = StartEmpty();
    frame.CreateSorvaneDll("TestWorkbench.dll");
    frame.CreateSorvaneDll("TestBenchC.dll");
    glemmar::CImportData data;
    // The message carries the address of data. sendEvent returns only after delivery, so both
    // locals live long enough.
    WindowMessageEvent event(glemmar::UM_IMPORT_DATA, reinterpret_cast<std::uintptr_t>(&data), 0);
    QCoreApplication::sendEvent(&frame, &event);
    EXPECT_EQ(Record("TestWorkbench")->relayed_messages, std::vector<int>{glemmar::UM_IMPORT_DATA});
    EXPECT_EQ(Record("TestBenchC")->relayed_messages, std::vector<int>{glemmar::UM_IMPORT_DATA});
}

TEST_F(MountingTest, ToolBarLayoutFitsOnlyTheSetOfPluginsItWasSavedWith) {
    CMainFrame& frame = StartEmpty();
    frame.SaveToolBars("ToolBars");
    EXPECT_EQ(frame.LoadToolBars("ToolBars"), 1);
    frame.CreateSorvaneDll("TestWorkbench.dll");
    // The layout was saved without plug-ins, so it no longer fits once TestWorkbench brings its
    // entries; saving again makes it fit.
    EXPECT_EQ(frame.LoadToolBars("ToolBars"), 0);
    frame.SaveToolBars("ToolBars");
    EXPECT_EQ(frame.LoadToolBars("ToolBars"), 1);
    platform::ui::ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileString("ToolBars", "szToolBar2", ""), "View TestWorkbench 2");
    EXPECT_EQ(settings.GetProfileInt("ToolBars", "idToolBar2", 0), 39102);
    // The id stays 39102 and only the text changes, which is enough for the layout to be refused.
    settings.WriteProfileString("ToolBars", "szToolBar2", "Renamed");
    EXPECT_EQ(frame.LoadToolBars("ToolBars"), 0);
}

TEST_F(MountingTest, TheTitleIsChangedOnlyByTheProjectOperations) {
    CMainFrame& frame = StartEmpty();
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
    // A direct call leaves the title as it was; CreateSorvaneProject below does change it, to the
    // project's name, a dash and the file name.
    frame.setWindowTitle("Something else");
    EXPECT_EQ(frame.windowTitle(), "Sorvane - No active projects");
    frame.CreateSorvaneProject("Bands", 0, {""}, "Untitled.qvt");
    // A new project holds nothing to save yet: no modified marker.
    EXPECT_EQ(frame.windowTitle(), "Bands - Untitled.qvt");
}

TEST_F(MountingTest, StatusAndVariableListRegistrations) {
    CMainFrame& frame = StartEmpty();
    // With no run in progress to report, ending a wait with an empty text brings back the idle
    // prompt.
    frame.EndWaitTimer("");
    EXPECT_EQ(frame.GetStatusText(), "For Help, press F1");

    QComboBox list;
    QComboBox other;
    frame.AddVariableListWnd(&list, &frame);
    // Registering the same list twice counts once, so a single removal is enough.
    frame.AddVariableListWnd(&list, &frame);
    EXPECT_EQ(frame.GetVariableListCount(), 1);
    frame.RemoveVariableListWnd(&other, &frame);
    EXPECT_EQ(frame.GetVariableListCount(), 1);
    // The list alone identifies the registration: it goes although the second argument differs
    // from the one it was added with.
    frame.RemoveVariableListWnd(&list, nullptr);
    EXPECT_EQ(frame.GetVariableListCount(), 0);
}

}  // namespace
