// The user guide's recipe for mounting the correlated-electron workbench beside
// the scene workbench, tried as written: the settings block it shows becomes
// the profile of a fresh user, the staged suite must start with Trevik.dll
// and Kestiva.dll and nothing to tell, and the workbench's "&Kestiva"
// command must open the DMFT window "Dmft 01".  Then the guide's run: the
// item "half-filled Bethe Hubbard" of the read-only catalogue "Examples" is
// loaded through "&Database...", "&Compute" on both axes ("Find Property") runs the
// staged engine, both results must be listed, and "&Visualize Using
// Currently Selected Options" of the real-axis dialog must open its table
// and plot page in the scene workbench, and every window must lie inside the
// MDI area.  Exit status 0 when all of it works.
#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QWidget>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/command_router.h"
#include "platform/ui/profile_settings.h"

namespace {

// The fenced "ini" block of the guide page that names Kestiva.dll.
std::string recipe_block(const std::filesystem::path& readme) {
    std::ifstream in(readme);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```ini") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            if (block.find("=Kestiva.dll") != std::string::npos) return block;
            inside = false;
        } else if (inside) {
            block += line + "\n";
        }
    }
    return {};
}

QPushButton* button(const QWidget* parent, const char* text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// The MDI windows that reach past the area's edges, by title; a window
// larger than the area counts only when its top left corner is not inside.
QStringList windows_outside(const QMdiArea* area) {
    QStringList outside;
    const QRect room(QPoint(0, 0), area->viewport()->size());
    for (const QMdiSubWindow* w : area->subWindowList()) {
        if (!w->isVisible() || w->isMaximized() || w->isMinimized()) continue;
        const QRect g = w->geometry();
        const bool fits = g.width() <= room.width() && g.height() <= room.height();
        if (fits ? !room.contains(g) : (g.x() != 0 && g.x() + g.width() > room.width()) || g.x() < 0 || g.y() < 0)
            outside << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                           .arg(w->windowTitle())
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(room.width())
                           .arg(room.height());
    }
    return outside;
}

bool pick(QListWidget* list, const char* text) {
    const auto found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    if (found.size() != 1) return false;
    list->setCurrentItem(found.front());
    return true;
}

// Waits for the window's results list to hold `count` entries.
bool results_listed(const QWidget* window, int count) {
    const auto* results = window->findChild<QListWidget*>(QStringLiteral("Properties"));
    QDeadlineTimer deadline(60000);
    while (results != nullptr && results->count() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return results != nullptr && results->count() >= count;
}

// The guide's run of the example; 0 when both results are listed.
int run_example(QWidget* window, platform::ScriptedPrompt& prompt) {
    QPushButton* database = button(window, "&Database...");
    QPushButton* compute = button(window, "&Compute");
    QRadioButton* find = nullptr;
    for (QRadioButton* r : window->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("Find Property")) find = r;
    auto* find_list = window->findChild<QListWidget*>(QStringLiteral("FindProperty"));
    if (database == nullptr || compute == nullptr || find == nullptr || find_list == nullptr) return 8;
    bool loaded = false;
    prompt.push_answer(platform::PromptAnswer::yes);  // retrieve the item
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        const auto lists = dialog->findChildren<QListWidget*>();
        QPushButton* load = button(dialog, "&Load Data...");
        if (lists.size() == 2 && load != nullptr && pick(lists[0], "Examples") &&
            pick(lists[1], "half-filled Bethe Hubbard")) {
            load->click();
            loaded = true;
        }
        if (dialog->isVisible()) dialog->close();
    });
    database->click();
    if (!loaded) {
        std::puts("the example could not be loaded from the catalogue Examples");
        return 9;
    }
    prompt.push_answer(platform::PromptAnswer::no);  // visualize later
    compute->click();  // "DMFT Self-Consistency": the imaginary axis
    if (!results_listed(window, 1)) return 10;
    prompt.push_answer(platform::PromptAnswer::yes);  // visualize now
    find->click();
    if (!pick(find_list, "Spectral functions at ReW")) return 12;
    compute->click();
    if (!results_listed(window, 2)) return 11;
    std::puts("listed: Spectral functions at ImW, Spectral functions at ReW");
    QCoreApplication::processEvents();
    QWidget* dialog = window->findChild<QWidget*>(QStringLiteral("CVisualizeRewDlg"));
    QPushButton* visualize = dialog != nullptr ? button(dialog, "&Visualize Using Currently Selected Options") : nullptr;
    if (dialog == nullptr || !dialog->isVisible() || visualize == nullptr) return 13;
    // The scene workbench opens the table and the plot page as windows of
    // their own.
    QMdiArea* area = window->window()->findChild<QMdiArea*>();
    if (area == nullptr) return 14;
    QStringList before;
    for (QMdiSubWindow* w : area->subWindowList()) before << w->windowTitle();
    visualize->click();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList added;
    for (QMdiSubWindow* w : area->subWindowList())
        if (!before.contains(w->windowTitle())) added << w->windowTitle();
    std::printf("scene workbench windows: %s\n", added.join(QStringLiteral(", ")).toUtf8().constData());
    if (const QStringList outside = windows_outside(area); !outside.isEmpty()) {
        std::printf("windows past the area's edges: %s\n", outside.join(QStringLiteral("; ")).toUtf8().constData());
        return 16;
    }
    // A picture of the page to look at, when asked for.
    if (const char* shot = std::getenv("KESTIVA_RECIPE_SHOT"))
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->windowTitle() == QStringLiteral("ReW Page of Dmft01")) {
                w->showMaximized();
                for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                w->grab().save(QString::fromLocal8Bit(shot));
            }
    return added == QStringList{QStringLiteral("ReW Data of Dmft01"), QStringLiteral("ReW Page of Dmft01")} ? 0 : 15;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "sorvane-recipe-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    platform::set_installation_root(SORVANE_STAGE_DIR);

    const std::string block = recipe_block(README_PATH);
    int status = 0;
    if (block.empty()) {
        std::puts("the guide page shows no settings block naming Kestiva.dll");
        status = 3;
    } else {
        const std::filesystem::path profile = platform::ui::ProfileSettings().FileName();
        std::filesystem::create_directories(profile.parent_path());
        std::ofstream(profile) << block;
        // Only the run's own questions are asked; anything else is told below.
        platform::ScriptedPrompt silent;
        platform::ScopedPrompt scoped(silent);
        try {
            CSorvaneApp app;
            if (!app.InitInstance({})) {
                std::puts("the suite did not start");
                status = 4;
            } else {
                const CMainFrame* frame = app.MainFrame();
                const int count = frame->GetPluginCount();
                std::printf("workbenches mounted: %d\n", count);
                if (count != 2 || frame->GetPlugin(1).library_file != "Trevik.dll" ||
                    frame->GetPlugin(2).library_file != "Kestiva.dll" || frame->GetPlugin(2).window == nullptr) {
                    status = 5;
                } else {
                    std::printf("mounted: %s\n", frame->GetPlugin(2).library_file.c_str());
                    auto* target = dynamic_cast<platform::ui::CommandTarget*>(frame->GetPlugin(2).window.data());
                    QWidget* window = nullptr;
                    if (target != nullptr && target->OnCmdMsg(39501, nullptr))
                        window = frame->findChild<QWidget*>(QStringLiteral("CTDmftsFrm"));
                    if (window == nullptr || window->windowTitle() != QStringLiteral("Dmft 01")) {
                        status = 7;
                    } else {
                        std::printf("window: %s\n", window->windowTitle().toUtf8().constData());
                        status = run_example(window, silent);
                    }
                }
                // The load's question and the two "visualize now?" ones, nothing else.
                if (status == 0 && silent.requests().size() != 3) status = 12;
                if (status != 0)
                    for (const std::string& text : silent.texts()) std::printf("told: %s\n", text.c_str());
                app.MainFrame()->SetProjectModified(false);
                app.ExitInstance(0);
            }
        } catch (const std::exception& error) {
            std::printf("the suite told: %s\n", error.what());
            status = 6;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
