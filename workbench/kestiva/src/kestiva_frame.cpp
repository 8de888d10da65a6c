/*
 * Mounts the DMFT windows into the workbench's main window: sets up a root item in the explorer, a
 * tool bar and the commands, then opens, tracks, renames and closes the windows. A window and its
 * explorer item share one index in two parallel lists whose first real entry is 1, so code that
 * adds or removes a window must change both lists together. Explorer events arrive as numeric
 * codes, are traced back to that index and handed to the window concerned. QueryClose asks about
 * running engines and unkept windows before a project closes, while RemoveAll takes the windows
 * down without asking.
 */
#include "kestiva_frame.h"

#include <QPointer>

#include "wbshared/run_questions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>

#include "dmft_window.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tool_bar_wnd.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "wbshared/case_files.h"
#include "wbshared/window_menus.h"

namespace kestiva {

namespace fs = std::filesystem;
using fenwic::HTREEITEM;

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no frame exists. It
// does not own the frame.
CKestivaFrame* g_frame = nullptr;

// Works on its own copy, so the host's string stays as it was. GetNuvrelDir appends a folder name
// straight to app_dir_, which therefore has to end in a separator.
std::string with_slash(std::string directory) {
    lorvex::CheckPathSyntax(directory);
    return directory;
}

}  // namespace

CKestivaFrame* GetKestivaFrame() { return g_frame; }

// Members are initialised in the order the class declares them: app_dir_ comes before database_,
// whose second folder is built from it. A host without a plugin node gets its root item at the top
// level of the explorer.
CKestivaFrame::CKestivaFrame(const glemmar::CContainer& host, QWidget* main_window)
    : QWidget(main_window),
      app_dir_(with_slash(host.install_dir)),
      tmp_dir_(with_slash(host.tmp_dir)),
      engine_(platform::installation_root() / "bin" / "devuzu6"),
      database_(wbshared::user_database_dir(), fs::path(app_dir_) / "DataBase"),
      main_window_(main_window),
      explorer_(host.explorer_tree),
      plugin_node_(host.plugin_node != nullptr ? host.plugin_node : glemmar::TVI_ROOT) {
    g_frame = this;
    setObjectName(QStringLiteral("KestivaFrame"));
    // The frame has no area of its own; it is a child of the main window for the sake of its
    // lifetime and its command handlers.
    setGeometry(0, 0, 0, 0);
    // Stays null when the main window holds no MDI area; NewDmftWindow then opens top-level
    // windows instead.
    if (main_window_) mdi_area_ = main_window_->findChild<QMdiArea*>();
    if (explorer_ != nullptr) {
        const int image = wbshared::NamedImage(explorer_, "KST_ICON_TDMFTSROOT", QColor(128, 32, 96));
        root_item_ = explorer_->InsertItem(tr("Dmft Windows"), image, image, plugin_node_, glemmar::TVI_FIRST);
    }
    if (auto* frame = qobject_cast<QMainWindow*>(main_window_)) {
        toolbar_ = new glemmar::CToolBarWnd(frame);
        toolbar_->Create(frame, 9571, true);
        QAction* open = toolbar_->addAction(tr("Kestiva"));
        open->setToolTip(tr("Open DMFT Window"));
        open->setStatusTip(tr("Open DMFT Window"));
        connect(open, &QAction::triggered, this, [this] { NewDmftWindow(""); });
        toolbar_->show();
    }
    if (mdi_area_ != nullptr)
        connect(mdi_area_, &QMdiArea::subWindowActivated, this, &CKestivaFrame::update_kestiva_menu);
    OnCommand(ID_NEW_DMFT_WINDOW, [this] { NewDmftWindow(""); });
    OnCommand(ID_KESTIVA_BAR, [this] {
        if (toolbar_ != nullptr) toolbar_->setVisible(!toolbar_->isVisible());
    });
    OnUpdateCommand(ID_KESTIVA_BAR, [this](platform::ui::CommandUI& ui) {
        ui.SetCheck(toolbar_ != nullptr && toolbar_->isVisible() ? 1 : 0);
    });
    OnCommand(ID_KESTIVA_SETTINGS, [this] {
        wbshared::ShowSettingsDialog(main_window_, GetTmpDir(), GetNuvrelDir(), GetDataBaseDir());
    });
    // The record is read at mounting and written when its page is applied
    // and when the workbench goes.
    custom_ = std::make_unique<CKestivaCustom>();
    // Opening a window comes last because it uses what was set up above: the MDI area, the root
    // item and, for a window that asks for it, custom_, which GetCustom dereferences without a
    // test.
    if (custom_->start_flag == 1) NewDmftWindow("");
}

// RemoveAll has to run in the destructor's body, while the lists, the explorer pointer and the
// menus still exist. The global pointer is cleared only if it still names this frame, so that a
// frame constructed later keeps its entry.
CKestivaFrame::~CKestivaFrame() {
    RemoveAll();
    if (g_frame == this) g_frame = nullptr;
}

// The four status methods forward to the main frame. When the main window is gone or is no
// CMainFrame the cast gives null and the text is dropped without an error.
void CKestivaFrame::BeginStatusMessage(const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->BeginWaitTimer(QString::fromStdString(text));
}

void CKestivaFrame::ShowProgressText(const std::string& window, const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_))
        main->ShowRunStatus(QString::fromStdString(window), QString::fromStdString(text));
}

void CKestivaFrame::SetMessageText(const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->ContinueWaitTimer(QString::fromStdString(text));
}

void CKestivaFrame::EndStatusMessage(const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->EndWaitTimer(QString::fromStdString(text));
}

// Returns "" for a usable title, otherwise the message to show. Windows are compared by the set-up
// name derived from the title, not by the title itself, because two titles may lead to one name.
// `self` is left out of the comparison so that a window being renamed does not collide with
// itself; a new window passes nullptr. Entries whose window has been destroyed are null and
// skipped.
std::string CKestivaFrame::TitleProblem(const std::string& title, const CTDmftsFrm* self) const {
    if (std::string problem = wbshared::case_title_problem(title); !problem.empty()) return problem;
    const std::string name = wbshared::case_name_of(title);
    for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i] != nullptr && windows_[i] != self && wbshared::case_name_of(windows_[i]->GetTitle()) == name)
            return "The window " + windows_[i]->GetTitle() + " already uses the set-up name " + name + ".";
    return {};
}

CTDmftsFrm* CKestivaFrame::NewDmftWindow(const std::string& given) {
    std::string title = given;
    if (title.empty()) {
        // Counts on until a title is free. If a window named by hand already uses the set-up name
        // of number 1, the first automatic window gets number 2, and running_number_ stays at 2
        // for the next call. RemoveAll sets the count back to 0.
        do {
            lorvex::GetRegionTitle(title, ++running_number_, "Dmft");
        } while (!TitleProblem(title, nullptr).empty());
    }
    // A generated title has just passed this test; it matters for titles given by the caller.
    if (const std::string problem = TitleProblem(title, nullptr); !problem.empty()) {
        platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return nullptr;
    }
    auto* window = new CTDmftsFrm(*this, title);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (mdi_area_ != nullptr) {
        // The subwindow becomes the parent of the DMFT window. RemoveAll relies on this to find
        // the holder it must close and delete.
        QMdiSubWindow* child = mdi_area_->addSubWindow(window);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setWindowTitle(QString::fromStdString(title));
        const QSize room = mdi_area_->viewport()->size();
        // Before the main window is laid out its viewport can be tiny, and fitting to it would
        // give an unusable window. A viewport of 1200 x 500 gives 900 x 500, one of 800 x 700
        // gives 800 x 620, and one of 100 x 30 counts as not laid out and gives the full 900 x
        // 620.
        const bool laid_out = room.width() >= 200 && room.height() >= 150;
        child->resize(laid_out ? QSize(std::min(900, room.width()), std::min(620, room.height())) : QSize(900, 620));
        child->show();
    } else {
        window->resize(900, 620);
        window->show();
    }
    HTREEITEM item = nullptr;
    if (explorer_ != nullptr && root_item_ != nullptr) {
        const int image = wbshared::NamedImage(explorer_, "KST_ICON_TDMFTS", QColor(160, 64, 32));
        // A list size of 1 means that just the placeholder is there, so this is the first window;
        // a later one goes after the item of the window opened before it.
        const HTREEITEM after = windows_.size() == 1 ? glemmar::TVI_SORT : items_.back();
        item = explorer_->InsertItem(QString::fromStdString(title), image, image, root_item_, after);
        explorer_->Expand(root_item_);
    }
    // Both lists grow even when there is no explorer and the item is null, otherwise their indices
    // would drift apart. They are filled before BuildTree, so the window can already be found by
    // its item while its subtree is built.
    windows_.push_back(window);
    items_.push_back(item);
    window->BuildTree(explorer_, item);
    return window;
}

// Takes the window out of the lists and the explorer but does not delete it. Later entries move
// down: after window 2 of 3 is removed, the former window 3 has index 2, so an index must not be
// kept across this call. A window that is not listed changes nothing.
void CKestivaFrame::RemoveDmftWindow(CTDmftsFrm* window) {
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        if (windows_[i] != window) continue;
        // The window's subtree goes with its item.
        if (window != nullptr) window->ForgetTree();
        if (explorer_ != nullptr && items_[i] != nullptr) explorer_->DeleteItem(items_[i]);
        windows_.erase(windows_.begin() + static_cast<long>(i));
        items_.erase(items_.begin() + static_cast<long>(i));
        return;
    }
}

// Runs on each change of the active subwindow. The menu is built when a DMFT window first becomes
// active and from then on is just shown or hidden. It looks at the active subwindow's widget and
// not at windows_, so it also works while NewDmftWindow is still showing a window it has not
// listed yet.
void CKestivaFrame::update_kestiva_menu() {
    auto* main = qobject_cast<CMainFrame*>(main_window_);
    if (main == nullptr) return;
    const QMdiSubWindow* active = mdi_area_ != nullptr ? mdi_area_->activeSubWindow() : nullptr;
    const bool dmft = active != nullptr && qobject_cast<CTDmftsFrm*>(active->widget()) != nullptr;
    if (dmft && !kestiva_menu_) {
        // The tabs and the database go to the active DMFT window, the
        // settings to this frame.
        platform::ui::CommandRouter& router = main->Router();
        kestiva_menu_ = new QMenu(tr("&Kestiva"), main);
        const auto add = [&](const char* text, int id, const char* prompt) {
            kestiva_menu_->addAction(router.CreateAction(tr(text), id, kestiva_menu_, tr(prompt)));
        };
        add("&Set-up", ID_DMFT_SETUP, "Describe setup information\nSet Atomic Data");
        add("&Properties", ID_DMFT_PROPERTIES, "Calculate with given settings\nCompute Properties");
        kestiva_menu_->addSeparator();
        add("&Database...", ID_DMFT_DATABASE, "Activate database dialog box\nShow database");
        kestiva_menu_->addSeparator();
        add("Customize...", ID_DMFT_CUSTOMIZE, "Customize Kestiva behavior\nCustomize Kestiva");
        add("Settings...", ID_KESTIVA_SETTINGS, "Change current settings\nSettings");
        router.BindMenu(kestiva_menu_);
        // The menu goes in front of "&Help". If no action has exactly that text, help stays null
        // and insertMenu appends the menu at the end.
        QAction* help = nullptr;
        for (QAction* action : main->menuBar()->actions())
            if (action->text() == QStringLiteral("&Help")) help = action;
        main->menuBar()->insertMenu(help, kestiva_menu_);
    }
    if (kestiva_menu_) kestiva_menu_->menuAction()->setVisible(dmft);
    window_menus_.Show(main, dmft);
}

void CKestivaFrame::RemoveAll() {
    // Runs from the last window to the first, so that erasing entry i leaves the lower indices
    // valid. An entry whose window is already destroyed just leaves the lists; its explorer item
    // goes with the root item below.
    for (int i = GetDmftCount(); i >= 1; --i) {
        CTDmftsFrm* window = windows_[static_cast<std::size_t>(i)];
        if (window == nullptr) {
            windows_.erase(windows_.begin() + i);
            items_.erase(items_.begin() + i);
            continue;
        }
        QWidget* holder = window->parentWidget() != nullptr && window->parentWidget()->inherits("QMdiSubWindow")
                              ? window->parentWidget()
                              : nullptr;
        // The order matters. The window and its holder are closed first; WA_DeleteOnClose defers
        // the deletion, so the window still exists when RemoveDmftWindow calls its ForgetTree.
        // Deleting the holder then deletes the window inside it.
        window->CloseQuietly();
        if (holder != nullptr) holder->close();
        RemoveDmftWindow(window);
        delete (holder != nullptr ? holder : static_cast<QWidget*>(window));
    }
    running_number_ = 0;
    modified_ = 1;
    // These are QPointers: they turn null once the object is deleted, so the destructor can call
    // RemoveAll again after an earlier call.
    delete toolbar_.data();
    delete kestiva_menu_.data();
    window_menus_.Remove();
    if (explorer_ != nullptr && root_item_ != nullptr) explorer_->DeleteItem(root_item_);
    root_item_ = nullptr;
}

// Returns 1 when the project may close and 0 when the user holds it back. Engines are asked about
// window by window, and the first "keep" ends the whole query; an engine stopped for an earlier
// window stays stopped.
int CKestivaFrame::QueryClose() const {
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        // A guarded copy, also captured by `running`, because a window can be destroyed while the
        // question is open. A destroyed window counts as not running.
        QPointer<CTDmftsFrm> window = windows_[i];
        if (window == nullptr) continue;
        const auto running = [window] { return window != nullptr && window->session().run().busy(); };
        switch (wbshared::AskStopForProjectClose(window->GetTitle(), running)) {
            case wbshared::StopAnswer::keep: return 0;
            case wbshared::StopAnswer::ended: break;
            case wbshared::StopAnswer::stop:
                // Yes stops this engine before the next question is asked.
                window->session().AbortEngine();
                window->session().run().wait_idle(30000);
                break;
        }
    }
    // The windows go with the project and nothing of them is in its file.
    if (const std::string notice = UnkeptWindowsNotice(); !notice.empty() &&
        platform::ask(notice + "\nClose them with the project?", platform::PromptKind::no_yes,
                      platform::PromptSeverity::warning) != platform::PromptAnswer::yes)
        return 0;
    return 1;
}

// Joins the titles with ", ", for example "A, B". The empty result is what tells QueryClose that
// there is nothing to ask.
std::string CKestivaFrame::UnkeptWindowsNotice() const {
    std::string titles;
    for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i] != nullptr) titles += (titles.empty() ? "" : ", ") + windows_[i]->GetTitle();
    if (titles.empty()) return "";
    return "The project file does not keep the DMFT windows (" + titles +
           "): their set-ups and spectral functions are not in it.\n"
           "Keep them with \"Database...\" in each window: the set-up database in " +
           database_.user_dir().string() + " holds what is stored there.";
}

// Climbs from the item to the ancestor directly below the root item and looks that one up. For a
// level under a window's "Setup" item, `up` moves from the level to "Setup" and then to the
// window's item. Gives -1 for null, for the root and plugin items and for items of other branches,
// and never 0, so callers may test for less than 1.
int CKestivaFrame::FindWindowIndex(HTREEITEM item) const {
    if (explorer_ == nullptr || item == nullptr || item == plugin_node_ || item == root_item_) return -1;
    HTREEITEM up = item;
    HTREEITEM parent = explorer_->GetParentItem(up);
    while (parent != nullptr && parent != root_item_) {
        up = parent;
        parent = explorer_->GetParentItem(up);
    }
    if (parent != root_item_) return -1;
    for (std::size_t i = 1; i < items_.size(); ++i)
        if (items_[i] == up) return static_cast<int>(i);
    return -1;
}

// Returns 1 for the codes it knows, even if the item belongs to no window, and 0 for others.
int CKestivaFrame::ProcessTreeMessages(int code, HTREEITEM item, HTREEITEM) {
    switch (code) {
        case 1: {
            // Enter or a double-click on a DMFT window's own item brings the
            // window forward.
            const int i = FindWindowIndex(item);
            if (i > 0 && items_[static_cast<std::size_t>(i)] == item)
                wbshared::BringWindowForward(windows_[static_cast<std::size_t>(i)], true);
            return 1;
        }
        case 2:
        case 3: {
            const int i = FindWindowIndex(item);
            if (i < 1) return 1;
            CTDmftsFrm* window = windows_[static_cast<std::size_t>(i)];
            if (code == 2)
                window->OnTreeMenu(item);
            else
                window->OnTreeSelect(item);
            return 1;
        }
        case 4: {
            const int i = FindWindowIndex(item);
            if (i < 1) return 1;
            CTDmftsFrm* window = windows_[static_cast<std::size_t>(i)];
            if (items_[static_cast<std::size_t>(i)] == item) {
                // The explorer already shows the edited label, so a refused title has to be
                // written back from the window. Passing `window` as self lets an edit that keeps
                // the same set-up name through.
                const std::string title = explorer_->GetItemText(item).toStdString();
                // A title that could address other files, or that another
                // window's set-up name has, keeps the old one.
                if (const std::string problem = TitleProblem(title, window); !problem.empty()) {
                    platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
                    explorer_->SetItemText(item, QString::fromStdString(window->GetTitle()));
                } else {
                    window->SetTitle(title);
                }
            }
            // Every label edit goes on to the window's views, that of its own
            // item too.
            window->OnTreeRename(item);
            return 1;
        }
        default: return 0;
    }
}

}  // namespace kestiva
