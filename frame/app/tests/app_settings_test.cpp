// The application object: first start, the "Settings" values written back
// at exit, the default configuration of a new project, the recent list and
// the end-of-run message.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "frame/sorvane_object.h"
#include "frame/start_doc.h"
#include "frame/window_message.h"
#include "frame_fixture.h"
#include "glemmar/containers.h"
#include "lorvex/paths.h"

namespace {

using platform::PromptAnswer;

class AppTest : public FrameTest {};

std::string CurrentDir() {
    std::string directory;
    lorvex::GetCurDir(directory);
    return directory;
}

TEST_F(AppTest, FirstStartShowsTheFrameAndStartsTheBuiltInConfiguration) {
    // The built-in default names Trevik.dll, which this installation lacks:
    // the suite says so and starts all the same.
    prompt_.push_answer(PromptAnswer::ok);
    CMainFrame& frame = Start();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot load Dll :Trevik.dll"});
    EXPECT_EQ(frame.windowTitle(), "Trevik - Untitled.qvt");  // nothing to save yet
    EXPECT_EQ(app_->LastWindowStatus, 1);
    EXPECT_FALSE(app_->Starting);
    // The scratch folder is the user's own cache folder, made for it.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(app_->TmpDir, std::string(cache) + "/sorvane/");
    EXPECT_TRUE(std::filesystem::is_directory(app_->TmpDir));
    EXPECT_EQ(app_->RecentWspDir, CurrentDir());
    EXPECT_EQ(app_->InstallDir, std::string(FRAME_APP_TEST_ROOT) + "/share/sorvane/");
    EXPECT_EQ(frame.GetStatusText(), "For Help, press F1");

    // The explorer's own nodes and the functions of Zorbels.
    EXPECT_NE(frame.GetVariablesNode(), nullptr);
    EXPECT_NE(frame.GetFunctionsNode(), nullptr);
    int functions = 0;
    ASSERT_NE(frame.GetFunContainer(), nullptr);
    frame.GetFunContainer()->GetZorbelsInfo(&functions);
    EXPECT_EQ(functions, 7);
    int variables = 0;
    frame.GetVarContainer()->GetVariablesInfo(&variables);
    EXPECT_EQ(variables, 1);
    // The host record reaches the plug-ins with the two containers.
    EXPECT_EQ(frame.GetHostInformation().fun_container, frame.GetFunContainer());
    EXPECT_EQ(frame.GetHostInformation().var_container, frame.GetVarContainer());
}

TEST_F(AppTest, SettingsAreWrittenBackAtExit) {
    struct Case {
        int status;
        bool default_rect;  // maximised windows store the default rectangle
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.status);
        CSorvaneApp app;
        app.LastWindowStatus = c.status;
        app.LastWindowRect = platform::CRect{10, 20, 310, 220};
        app.InstallDir = "empty";
        app.TmpDir = "/scratch/";
        app.RecentWspDir = "/projects/";
        app.ExitInstance();

        CSorvaneApp next;
        next.LoadFromRegistry();
        EXPECT_EQ(next.LastWindowStatus, c.status);
        const platform::CRect stored{10, 20, 310, 220};
        EXPECT_EQ(next.LastWindowRect, c.default_rect ? app.DefaultWindowRect : stored);
        EXPECT_EQ(next.InstallDir, CurrentDir());
        EXPECT_EQ(next.TmpDir, "/scratch/");
        EXPECT_EQ(next.RecentWspDir, "/projects/");
    }
    // The default rectangle: 15 % in from the top left, 70 % of the screen.
    CSorvaneApp app;
    EXPECT_GT(app.DefaultWindowRect.left, 0);
    EXPECT_NEAR(app.DefaultWindowRect.Width(), 0.7 / 0.15 * app.DefaultWindowRect.left, 1.0);
}

// A damaged settings file cannot make the main window larger than the
// desktop (its backing store would take gigabytes).
TEST_F(AppTest, AnAbsurdStoredWindowRectangleIsKeptOnTheDesktop) {
    {
        CSorvaneApp app;
        app.LastWindowStatus = 1;
        app.LastWindowRect = platform::CRect{10, 20, 2'000'000'000, 2'100'000'000};
        app.ExitInstance();
    }
    Install("Mine", {"TestWorkbench.dll"});
    CMainFrame& frame = Start();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_LE(frame.width(), desktop.width());
    EXPECT_LE(frame.height(), desktop.height());
}

TEST_F(AppTest, NewProjectTakesTheDefaultConfigurationOrTheBuiltInOne) {
    struct Case {
        std::string name;
        int count;
        std::string library;
        std::string title;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases{
        {"Mine", 1, "TestWorkbench.dll", "Mine - Untitled.qvt", {}},
        // A name with no libraries, and no name at all, both fall back.
        {"Mine", 0, "TestWorkbench.dll", "Trevik - Untitled.qvt", {"Cannot load Dll :Trevik.dll"}},
        {"", 1, "TestWorkbench.dll", "Trevik - Untitled.qvt", {"Cannot load Dll :Trevik.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.count));
        Install(c.name, {c.library});
        platform::ui::ProfileSettings().WriteProfileInt("Default Configuration", "nSorvaneDll", c.count);
        prompt_ = platform::ScriptedPrompt{std::vector<PromptAnswer>(c.messages.size(), PromptAnswer::ok)};
        CMainFrame& frame = Start();
        EXPECT_EQ(frame.windowTitle().toStdString(), c.title);
        EXPECT_EQ(Texts(), c.messages);
        TearDown();
        SetUp();
    }
}

TEST_F(AppTest, DefaultConfigurationKeepsHigherEntriesButReadsOnlyTheCount) {
    prompt_.push_answer(PromptAnswer::ok);  // Trevik.dll is not installed here
    Start({QStringLiteral("--no-such-option")});
    app_->SaveDefaultConfiguration("Three", 3, {"", "TestWorkbench.dll", "TestBenchB.dll", "TestBenchC.dll"});
    app_->SaveDefaultConfiguration("One", 1, {"", "TestBenchC.dll"});
    platform::ui::ProfileSettings settings;
    EXPECT_EQ(settings.GetProfileString("Default Configuration", "szSorvaneDll3", ""), "TestBenchC.dll");
    app_->MainFrame()->SetProjectModified(false);
    app_->OnFileNewProject();
    ASSERT_EQ(app_->MainFrame()->GetPluginCount(), 1);
    EXPECT_EQ(app_->MainFrame()->GetPlugin(1).library_file, "TestBenchC.dll");
}

TEST_F(AppTest, RecentListKeepsFourNewestFirstAndShortensLongPaths) {
    CRecentFileList list("Recent File List", "File%d", 4, 30);
    for (const char* path : {"/a.qvt", "/b.qvt", "/c.qvt", "/d.qvt", "/e.qvt", "/c.qvt"}) list.Add(path);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], "/c.qvt");
    EXPECT_EQ(list[1], "/e.qvt");
    EXPECT_EQ(list[3], "/b.qvt");

    list.Add("/a/very/long/folder/name/for/the/projects/bands.qvt");
    EXPECT_EQ(list.GetDisplayName(0).toStdString(), "&1 /a/very/long/.../bands.qvt");
    EXPECT_EQ(list.GetDisplayName(1).toStdString(), "&2 /c.qvt");

    platform::ui::ProfileSettings settings;
    list.WriteList(settings);
    CRecentFileList read("Recent File List", "File%d", 4, 30);
    read.ReadList(settings);
    ASSERT_EQ(read.GetCount(), 4);
    EXPECT_EQ(read[0], list[0]);
    EXPECT_EQ(settings.GetProfileString("Recent File List", "File4", ""), "/d.qvt");
}

class MessageWindow : public QWidget {
public:
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> received;

protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType()) {
            auto* message = static_cast<WindowMessageEvent*>(e);
            received.emplace_back(message->wparam(), message->lparam());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(AppTest, EndOfRunReachesALiveWindowOnceAndIsDroppedForAGoneOne) {
    CSorvaneApp app;
    MessageWindow window;
    auto* gone = new MessageWindow;
    app.RegisterMessageWindow(&window);
    app.RegisterMessageWindow(gone);
    const auto address = reinterpret_cast<std::uintptr_t>(&window);
    const auto gone_address = reinterpret_cast<std::uintptr_t>(gone);
    delete gone;

    // The worker posts from its own thread; the message is handled on the
    // user-interface thread.
    std::thread worker([&] {
        app.PostThreadMessage(UM_THREAD_FINISHED, address, 35123);
        app.PostThreadMessage(UM_THREAD_FINISHED, gone_address, 35124);
    });
    worker.join();
    EXPECT_TRUE(window.received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0], std::make_pair(address, std::intptr_t{35123}));

    EXPECT_TRUE(app.PreTranslateMessage(UM_THREAD_FINISHED, gone_address, 1));
    EXPECT_FALSE(app.PreTranslateMessage(UM_THREAD_FINISHED + 1, address, 1));
    EXPECT_EQ(window.received.size(), 1u);
}

TEST_F(AppTest, FrameObjectsFindTheExplorerOfTheMainFrame) {
    prompt_.push_answer(PromptAnswer::ok);  // Trevik.dll is not installed here
    CMainFrame& frame = Start();
    CSorvaneObject plain;
    EXPECT_EQ(plain.GetOwner(), nullptr);
    EXPECT_EQ(plain.GetParentWnd(), nullptr);
    EXPECT_EQ(plain.GetExplorerTree(), frame.GetExplorerBar());
    QWidget view;
    CSorvaneObject owned(&view, &view);
    EXPECT_EQ(owned.GetOwner(), &view);
    EXPECT_EQ(owned.GetExplorerTree(), frame.GetExplorerBar());
    EXPECT_FALSE(owned.GetNormalFont().family().isEmpty());
}

TEST_F(AppTest, StartDocumentDescribesTheProjectFileType) {
    EXPECT_EQ(StartDocString(3), "Sorvane Files (*.qvt)");
    EXPECT_EQ(StartDocString(4), ".qvt");
    EXPECT_EQ(StartDocString(5), "Sorvane");
    EXPECT_EQ(StartDocString(6), "Sorvane Document");
    EXPECT_EQ(StartDocString(7), "");
}

}  // namespace
