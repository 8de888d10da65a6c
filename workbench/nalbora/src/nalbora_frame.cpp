/*
 * Owns the workbench's part of the main frame: the band windows, their branch of the explorer
 * tree, the tool bar and the Bands menu. Three parallel lists, windows_, items_ and scratch_,
 * describe the windows; entries in use start at index 1, and a window has the same index in each
 * list. NewBandsWindow appends to all three and RemoveBandsWindow erases from all three. Tree
 * messages are turned into such an index by FindBandsWindow and handed to the window. The tree,
 * the MDI area and a CMainFrame may each be absent, and the code then does without them.
 */
#include "nalbora_frame.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QKeySequence>

#include <algorithm>

#include "band_window.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/table_ctrl.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tool_bar_wnd.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "nalbora/case_files.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "wbshared/window_menus.h"

namespace nalbora {

namespace fs = std::filesystem;
using fenwic::HTREEITEM;

namespace {

CNalboraFrame* g_frame = nullptr;

std::string with_slash(std::string directory) {
    lorvex::CheckPathSyntax(directory);
    return directory;
}

}  // namespace

CNalboraFrame* GetNalboraFrame() { return g_frame; }

// database_ is built from app_dir_, so app_dir_ must stay declared before it in the class: members
// are initialised in the order of declaration, not in the order of this list.
CNalboraFrame::CNalboraFrame(const glemmar::CContainer& host, QWidget* main_window)
    : QWidget(main_window),
      app_dir_(with_slash(host.install_dir)),
      tmp_dir_(with_slash(host.tmp_dir)),
      engine_(platform::installation_root() / "bin" / "zivazo"),
      database_(wbshared::user_database_dir(), fs::path(app_dir_) / "DataBase"),
      main_window_(main_window),
      explorer_(host.explorer_tree),
      plugin_node_(host.plugin_node != nullptr ? host.plugin_node : glemmar::TVI_ROOT) {
    // Set first, so that GetNalboraFrame already answers for code that runs during construction,
    // such as the window opened at the end.
    g_frame = this;
    setObjectName(QStringLiteral("NalboraFrame"));
    setWindowTitle(QStringLiteral("NalboraFrame"));
    setGeometry(0, 0, 0, 0);
    if (main_window_) mdi_area_ = main_window_->findChild<QMdiArea*>();
    if (mdi_area_ != nullptr)
        connect(mdi_area_, &QMdiArea::subWindowActivated, this, &CNalboraFrame::update_bands_menu);
    if (explorer_ != nullptr) {
        const int image = wbshared::NamedImage(explorer_, "NLB_ICON_TBANDSROOT", QColor(0, 96, 160));
        root_item_ = explorer_->InsertItem(tr("Bands Windows"), image, image, plugin_node_, glemmar::TVI_FIRST);
    }
    if (auto* frame = qobject_cast<QMainWindow*>(main_window_)) {
        toolbar_ = new glemmar::CToolBarWnd(frame);
        toolbar_->Create(frame, 5204, true);
        QAction* open = toolbar_->addAction(tr("Nalbora"));
        open->setToolTip(tr("Open Nalbora Window"));
        open->setStatusTip(tr("Open Nalbora Window"));
        connect(open, &QAction::triggered, this, [this] { NewBandsWindow(""); });
        toolbar_->show();
    }
    custom_ = std::make_unique<CNalboraCustom>();
    OnCommand(ID_NEW_BANDS_WINDOW, [this] { NewBandsWindow(""); });
    OnCommand(ID_NALBORA_BAR, [this] { OnNalboraBar(); });
    OnUpdateCommand(ID_NALBORA_BAR, [this](platform::ui::CommandUI& ui) {
        ui.SetCheck(toolbar_ != nullptr && toolbar_->isVisible() ? 1 : 0);
    });
    OnCommand(ID_NALBORA_SETTINGS, [this] { OnSettings(); });
    // "Create Nalbora window at the beginning".  The window it opens is
    // part of every project from its start, no change of it.
    if (custom_->start_flag != 0) NewBandsWindow("");
    modified_ = 0;
}

CNalboraFrame::~CNalboraFrame() {
    // The menu is a child of the main frame and would otherwise outlive this object.
    delete bands_menu_.data();
    window_menus_.Remove();
    RemoveAll();
    // Cleared only if it still points here, so that destroying one frame does not unregister
    // another that was created later.
    if (g_frame == this) g_frame = nullptr;
}

// Returns an empty string when the title can be used. Case names are compared, not titles, so two
// different titles that give the same case name still collide. self is left out of the comparison,
// which lets a window keep its own case name when it is renamed; a new window passes null.
std::string CNalboraFrame::TitleProblem(const std::string& title, const CTBandsFrm* self) const {
    if (std::string problem = case_title_problem(title); !problem.empty()) return problem;
    const std::string name = case_name_of(title);
    for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i] != nullptr && windows_[i] != self && case_name_of(windows_[i]->GetTitle()) == name)
            return "The window " + windows_[i]->GetTitle() + " already uses the case name " + name + ".";
    return {};
}

CTBandsFrm* CNalboraFrame::NewBandsWindow(const std::string& given) {
    std::string title = given;
    // An empty title asks for a default one, and the loop counts on until a title is free. A given
    // title is never altered: if it does not fit, the user is told and the result is null.
    if (title.empty()) {
        // The counter is never reused, so default titles stay distinct.
        do {
            lorvex::GetRegionTitle(title, ++name_counter_, "Bands");
        } while (!TitleProblem(title, nullptr).empty());
    }
    if (const std::string problem = TitleProblem(title, nullptr); !problem.empty()) {
        platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return nullptr;
    }
    // Each window has a scratch folder of its own, short enough for the
    // engine's limit.
    int slot = 1;
    // Finds the lowest free number. With .nlb1 and .nlb3 in use the search stops at 2 and gives
    // .nlb2, so the names of removed windows are used again.
    const auto used = [&](const std::string& name) {
        return std::find(scratch_.begin(), scratch_.end(), name) != scratch_.end();
    };
    while (used(".nlb" + std::to_string(slot))) ++slot;
    const std::string scratch = ".nlb" + std::to_string(slot);
    BandDirs dirs{tmp_dir_, fs::path(tmp_dir_) / scratch, GetNuvrelDir(), engine_};

    auto* window = new CTBandsFrm(*this, title, dirs);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (mdi_area_ != nullptr) {
        QMdiSubWindow* child = mdi_area_->addSubWindow(window);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setWindowTitle(QString::fromStdString(title));
        // Inside the main window's area, however small that is.
        const QSize room = mdi_area_->viewport()->size();
        // A smaller viewport is taken as not laid out yet, and the full 900 by 600 is used without
        // moving the window. With a viewport of 800 by 700 the window becomes 800 by 600.
        const bool laid_out = room.width() >= 200 && room.height() >= 150;
        child->resize(laid_out ? QSize(std::min(900, room.width()), std::min(600, room.height())) : QSize(900, 600));
        child->show();
        if (laid_out && !QRect(QPoint(0, 0), room).contains(child->geometry()))
            child->move(std::clamp(child->x(), 0, std::max(0, room.width() - child->width())),
                        std::clamp(child->y(), 0, std::max(0, room.height() - child->height())));
    } else {
        // Without an MDI area the band window is shown by itself, with no sub-window around it.
        window->resize(900, 600);
        window->show();
    }
    HTREEITEM item = nullptr;
    if (explorer_ != nullptr && root_item_ != nullptr) {
        const int image = wbshared::NamedImage(explorer_, "NLB_ICON_TBANDS", QColor(0, 128, 64));
        // Size 1 means that only the unused entry 0 exists, so there is no item to follow. Later
        // windows go after the newest one, which keeps the tree in the order of the lists.
        HTREEITEM after = windows_.size() == 1 ? glemmar::TVI_SORT : items_.back();
        item = explorer_->InsertItem(QString::fromStdString(title), image, image, root_item_, after);
        explorer_->Expand(root_item_);
    }
    // The three lists must grow together, even when item is null because there is no tree;
    // otherwise an index would no longer name one window in all of them.
    windows_.push_back(window);
    items_.push_back(item);
    scratch_.push_back(scratch);
    window->BuildTree(explorer_, item);
    window->InitializeSetup();
    window->MarkSaved();
    // The project holds its band windows: one more is a change of it.
    modified_ = 1;
    return window;
}

// Does nothing for a window that is not in the lists, so it can be called again after closing has
// already removed it. Null matches the first empty entry.
void CNalboraFrame::RemoveBandsWindow(CTBandsFrm* window) {
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        if (windows_[i] != window) continue;
        // The window must let go of its tree items before they are deleted, or it would keep
        // handles to items that are gone.
        if (window != nullptr) window->ForgetTree();
        if (explorer_ != nullptr && items_[i] != nullptr)
            explorer_->DeleteItem(items_[i]);
        // With an error code remove_all reports a failure instead of throwing. The result is not
        // looked at, so a folder that cannot be deleted does not stop the removal.
        std::error_code ec;
        fs::remove_all(fs::path(tmp_dir_) / scratch_[i], ec);
        windows_.erase(windows_.begin() + static_cast<long>(i));
        items_.erase(items_.begin() + static_cast<long>(i));
        scratch_.erase(scratch_.begin() + static_cast<long>(i));
        // While RemoveAll is closing everything down, lost windows do not count as a change of the
        // project.
        if (!closing_) modified_ = 1;
        return;
    }
}

void CNalboraFrame::RemoveAll() {
    closing_ = true;
    RemoveAllWindows();
    delete toolbar_.data();
    // Comes after the windows, whose items lie below this one. Setting root_item_ to null
    // afterwards keeps a second run, from the destructor, from deleting the item twice.
    if (explorer_ != nullptr && root_item_ != nullptr) explorer_->DeleteItem(root_item_);
    root_item_ = nullptr;
}

void CNalboraFrame::RemoveAllWindows() {
    // Runs from the end, because erasing an entry moves the later ones down and leaves the lower
    // indices valid.
    for (int i = GetBandsCount(); i >= 1; --i) {
        CTBandsFrm* window = windows_[static_cast<std::size_t>(i)];
        if (window == nullptr) {
            RemoveBandsWindow(nullptr);
            continue;
        }
        // Looked up before closing, while the parent is still known. It is null when the window
        // was shown without an MDI area.
        QWidget* holder = window->parentWidget() != nullptr && window->parentWidget()->inherits("QMdiSubWindow")
                              ? window->parentWidget()
                              : nullptr;
        // Closing stops the window's engine and forgets the window; the
        // deferred deletion that closing schedules is dropped by the delete.
        window->CloseQuietly();
        if (holder != nullptr) holder->close();
        RemoveBandsWindow(window);
        // Deleting the sub-window also deletes the band window, its child, so only one of the two
        // may be deleted here.
        delete (holder != nullptr ? holder : static_cast<QWidget*>(window));
    }
    // With the windows gone, the next default title counts from 1 again.
    name_counter_ = 0;
}

int CNalboraFrame::FindBandsWindow(HTREEITEM item) const {
    if (explorer_ == nullptr || item == nullptr || item == plugin_node_ || item == root_item_) return -1;
    // Climbs until the parent is the root item, which leaves up at the band window's own item. An
    // item two levels below a window's item thus leads to that window.
    HTREEITEM up = item;
    HTREEITEM parent = explorer_->GetParentItem(up);
    while (parent != nullptr && parent != root_item_) {
        up = parent;
        parent = explorer_->GetParentItem(up);
    }
    // The top of the tree was reached without meeting the root item, so the item belongs to
    // another branch.
    if (parent != root_item_) return -1;
    for (std::size_t i = 1; i < items_.size(); ++i)
        if (items_[i] == up) return static_cast<int>(i);
    return -1;
}

int CNalboraFrame::ProcessTreeMessages(int code, HTREEITEM item, HTREEITEM) {
    switch (code) {
        case 1: {
            // Enter or a double-click on a band window's own item brings the
            // window forward.
            const int i = FindBandsWindow(item);
            // Items below a band window also give its index, so the comparison limits this to the
            // window's own item. The code still counts as handled.
            if (i < 1 || items_[static_cast<std::size_t>(i)] != item) return 1;
            wbshared::BringWindowForward(windows_[static_cast<std::size_t>(i)], true);
            return 1;
        }
        case 2: {
            // FindBandsWindow gives -1 for items outside the band windows, so the index must be
            // tested before it is used.
            const int i = FindBandsWindow(item);
            if (i > 0) windows_[static_cast<std::size_t>(i)]->OnTreeMenu(item);
            return 1;
        }
        case 3: {
            const int i = FindBandsWindow(item);
            if (i > 0) windows_[static_cast<std::size_t>(i)]->OnTreeSelect(item);
            return 1;
        }
        case 4: {
            const int i = FindBandsWindow(item);
            if (i > 0 && items_[static_cast<std::size_t>(i)] == item) {
                CTBandsFrm* window = windows_[static_cast<std::size_t>(i)];
                // The tree already shows the new label at this point, while the window still has
                // its old title; a refused name can therefore be restored from the window.
                const std::string title = explorer_->GetItemText(item).toStdString();
                // A title that could address other files, or that another
                // window's case already has, is refused: the label goes back.
                if (const std::string problem = TitleProblem(title, window); !problem.empty()) {
                    platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
                    explorer_->SetItemText(item, QString::fromStdString(window->GetTitle()));
                } else {
                    window->SetTitle(title);
                }
            } else if (i > 0) {
                // An item below the window's own one was renamed, and the window deals with that
                // itself.
                windows_[static_cast<std::size_t>(i)]->OnTreeRename(item);
            }
            return 1;
        }
        // 0 says that the code is unknown here. Known codes answer 1 even when the item belongs to
        // no band window.
        default: return 0;
    }
}

void CNalboraFrame::update_bands_menu() {
    auto* main = qobject_cast<CMainFrame*>(main_window_);
    if (main == nullptr) return;
    const QMdiSubWindow* active = mdi_area_ != nullptr ? mdi_area_->activeSubWindow() : nullptr;
    const bool bands = active != nullptr && qobject_cast<CTBandsFrm*>(active->widget()) != nullptr;
    // The menu is built once, the first time a band window becomes active. Later activations only
    // show or hide it.
    if (bands && !bands_menu_) {
        // Its commands go the frame's way: the tabs, the database and the
        // customisation to the active band window, the settings to this frame.
        platform::ui::CommandRouter& router = main->Router();
        bands_menu_ = new QMenu(tr("&Bands"), main);
        const auto add = [&](const char* text, int id, const char* prompt) {
            bands_menu_->addAction(router.CreateAction(tr(text), id, bands_menu_, tr(prompt)));
        };
        add("&Atoms", ID_BANDS_ATOMS, "Show Atoms and Structure Properties\nAtoms");
        add("&Hoppings", ID_BANDS_HOPPINGS, "Show Hoppings Properties\nHoppings");
        add("&Correlations", ID_BANDS_CORRELATIONS, "Show Hubbard Parameters\nHubbards");
        add("&Properties", ID_BANDS_PROPERTIES, "Show Properties to compute/visualize");
        bands_menu_->addSeparator();
        add("&Database...", ID_BANDS_DATABASE, "Activate Database dialog box\nDatabase");
        bands_menu_->addSeparator();
        add("Customize...", ID_BANDS_CUSTOMIZE, "Customize Nalbora behavior\nCustomize Nalbora");
        add("Settings...", ID_NALBORA_SETTINGS, "Change current settings\nSettings");
        router.BindMenu(bands_menu_);
        // Stays null if no menu has exactly this text; insertMenu then appends the Bands menu at
        // the end of the bar.
        QAction* help = nullptr;
        for (QAction* action : main->menuBar()->actions())
            if (action->text() == QStringLiteral("&Help")) help = action;
        main->menuBar()->insertMenu(help, bands_menu_);
    }
    if (bands_menu_) bands_menu_->menuAction()->setVisible(bands);
    window_menus_.Show(main, bands);
}

void CNalboraFrame::BeginStatusMessage(const std::string& text) {
    // The status methods here and below do nothing if the main window is missing or is not a
    // CMainFrame.
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->BeginWaitTimer(QString::fromStdString(text));
}

void CNalboraFrame::ShowProgressText(const std::string& window, const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_))
        main->ShowRunStatus(QString::fromStdString(window), QString::fromStdString(text));
}

void CNalboraFrame::SetMessageText(const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->ContinueWaitTimer(QString::fromStdString(text));
}

void CNalboraFrame::EndStatusMessage(const std::string& text) {
    if (auto* main = qobject_cast<CMainFrame*>(main_window_)) main->EndWaitTimer(QString::fromStdString(text));
}

void CNalboraFrame::OnNalboraBar() {
    if (toolbar_ == nullptr) return;
    // The check mark of the menu command reads the same visibility, so it needs no separate flag.
    toolbar_->setVisible(!toolbar_->isVisible());
}

void CNalboraFrame::OnSettings() {
    wbshared::ShowSettingsDialog(main_window_, GetTmpDir(), GetNuvrelDir(), GetDataBaseDir());
}

}  // namespace nalbora
