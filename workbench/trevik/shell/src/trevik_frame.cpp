/*
 * Runs the workbench inside the host's main window: it tracks the open windows of each kind with
 * their explorer items, builds menu and tool bars, stores and loads the project block and receives
 * records from other workbenches. Window numbers run from 1, because entry 0 of each list is a
 * placeholder. Data tables are handled here directly; the other kinds go through a
 * WindowKindHandler, which can be absent. InitTree makes the root items under which later windows
 * are filed. Commands, loading and received records create windows through NewDataTable or
 * NewWindow, which keep list, tree and running number in step.
 */
#include "trevik_frame.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "column_list.h"
#include "data_view.h"
#include "frame/window_message.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "glemmar/tool_bar_wnd.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "progress_bar.h"
#include "trevik/data_import.h"
#include "trevik/pages/page_import.h"

namespace trevik {

namespace {

// Set by the constructor and cleared by the destructor, so GetTrevikFrame returns null while no
// workbench exists.
CTrevikFrame* g_frame = nullptr;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string with_slash(std::string directory) {
    lorvex::CheckPathSyntax(directory);
    return directory;
}

// Stem of a default title, passed to GetRegionTitle together with the kind's running number. The
// return after the switch serves a value that is no enumerator. A new kind needs a case here and
// in both icon functions below, or its windows get an empty stem and an empty icon name.
const char* BaseName(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return "Data Table";
        case WindowKind::scene: return "Scene";
        case WindowKind::plot_page: return "Page";
        case WindowKind::form: return "Form";
        case WindowKind::fits: return "Fits";
    }
    return "";
}

// The name is what TreeImage looks up in the explorer. The colour, packed as 0xRRGGBB, is used
// only if the explorer has no bitmap of that name.
struct Icon {
    const char* name;
    unsigned colour;
};

Icon RootIcon(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return {"TRV_ICON_DataRoot", 0x3070B0};
        case WindowKind::scene: return {"TRV_ICON_SceneCtrlRoot", 0x8030A0};
        case WindowKind::plot_page: return {"TRV_ICON_Plot2DRoot", 0x30A060};
        case WindowKind::form: return {"TRV_ICON_FormGNRoot", 0xA07030};
        case WindowKind::fits: return {"TRV_ICON_FitsGNRoot", 0xA03050};
    }
    return {"", 0};
}

Icon WindowIcon(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return {"TRV_ICON_Data", 0x4080D0};
        case WindowKind::scene: return {"TRV_ICON_SceneCtrl", 0x9040B0};
        case WindowKind::plot_page: return {"TRV_ICON_Plot2D", 0x40B070};
        case WindowKind::form: return {"TRV_ICON_FormGN", 0xB08040};
        case WindowKind::fits: return {"TRV_ICON_FitsGN", 0xB04060};
    }
    return {"", 0};
}

}  // namespace

CTrevikFrame* GetTrevikFrame() { return g_frame; }

// Runs the action and turns a std::exception into a message box, so that it does not travel on
// into Qt's event handling. Other thrown types pass through. The caller cannot tell from the call
// that the action failed: results have to be set inside the action, and a variable it was to set
// keeps its earlier value.
void Guarded(const char* what, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        platform::ask(std::string("Error in ") + what + ":\n" + error.what(), platform::PromptKind::ok,
                      platform::PromptSeverity::error);
    }
}

CTrevikFrame::CTrevikFrame(const glemmar::CContainer& host, QWidget* main_window)
    : QWidget(main_window),
      main_window_(main_window),
      explorer_(host.explorer_tree),
      status_bar_(host.status_bar),
      fonts_(host.font_container),
      variables_(host.var_container),
      functions_(host.fun_container),
      plugin_node_(host.plugin_node != nullptr ? host.plugin_node : glemmar::TVI_ROOT),
      app_dir_(with_slash(host.install_dir)),
      tmp_dir_(with_slash(host.tmp_dir)) {
    g_frame = this;
    setObjectName(QStringLiteral("TrevikFrame"));
    setWindowTitle(QStringLiteral("TrevikFrame"));
    setGeometry(0, 0, 0, 0);
    if (main_window_) mdi_area_ = main_window_->findChild<QMdiArea*>();
    // The Table menu follows the active child window: each activation shows or hides it, and the
    // first data table to become active builds it.
    if (mdi_area_ != nullptr) connect(mdi_area_, &QMdiArea::subWindowActivated, this, &CTrevikFrame::UpdateTableMenu);
    for (auto& list : lists_) list.emplace_back();  // placeholder entry 0
    OnCommand(ID_NEW_DATA_TABLE, [this] { OnNewWindowCommand(WindowKind::data_table); });
    OnCommand(ID_NEW_PLOT_PAGE, [this] { OnNewWindowCommand(WindowKind::plot_page); });
    OnCommand(ID_NEW_SCENE, [this] { OnNewWindowCommand(WindowKind::scene); });
    OnCommand(ID_NEW_FORM, [this] { OnNewWindowCommand(WindowKind::form); });
    OnCommand(ID_NEW_FITS, [this] { OnNewWindowCommand(WindowKind::fits); });
    OnCommand(ID_TREVIK_BAR, [this] { ToggleBar(trevik_bar_); });
    OnCommand(ID_PLOT_TOOLBAR, [this] { ToggleBar(plot_bar_); });
    OnCommand(ID_RESIZE_BAR, [this] { ToggleBar(alignment_bar_); });
    // The bars exist only between InitTree and CloseAll, and not at all without a QMainWindow, so
    // the check marks test the pointer before asking for visibility.
    OnUpdateCommand(ID_TREVIK_BAR, [this](platform::ui::CommandUI& ui) { ui.SetCheck(trevik_bar_ && trevik_bar_->isVisible() ? 1 : 0); });
    OnUpdateCommand(ID_PLOT_TOOLBAR, [this](platform::ui::CommandUI& ui) { ui.SetCheck(plot_bar_ && plot_bar_->isVisible() ? 1 : 0); });
    OnUpdateCommand(ID_RESIZE_BAR, [this](platform::ui::CommandUI& ui) {
        ui.SetCheck(alignment_bar_ && alignment_bar_->isVisible() ? 1 : 0);
    });
    // A kind without a registered creator leaves its handler null. NewWindow refuses such a kind,
    // so code that starts from an existing window can rely on the handler, while code that starts
    // from a kind has to test for it.
    for (WindowKind kind : kBlockOrder)
        if (WindowKindCreator creator = FindWindowKind(kind)) handlers_[index(kind)] = creator();
}

// CloseAll runs while lists, handlers and explorer pointer are still alive. The global is cleared
// only if it still names this frame, so destroying an older frame does not unregister a newer one.
CTrevikFrame::~CTrevikFrame() {
    CloseAll();
    if (g_frame == this) g_frame = nullptr;
}

// Returns the explorer's image number for the name, or -1 without an explorer. If the name is
// unknown, a plain 17 by 17 square is added under it, and later calls with that name are meant to
// find it again. The colour is split into its bytes: 0x3070B0 gives red 48, green 112 and blue
// 176.
int CTrevikFrame::TreeImage(const char* name, unsigned colour) {
    if (explorer_ == nullptr) return -1;
    int image = explorer_->GetBitmap(name);
    if (image < 0) {
        QPixmap pixmap(17, 17);
        pixmap.fill(QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>(colour & 0xFF)));
        image = explorer_->AddBitmap(name, pixmap);
    }
    return image;
}

QTreeWidget* CTrevikFrame::GetTreeCtrl() const { return explorer_ != nullptr ? explorer_->GetTreeCtrl() : nullptr; }
QToolBar* CTrevikFrame::GetTrevikBar() const { return trevik_bar_; }
QToolBar* CTrevikFrame::GetPlotBar() const { return plot_bar_; }
QToolBar* CTrevikFrame::GetAlignmentBar() const { return alignment_bar_; }

// A command whose handler throws is reported to the user and returned as not handled, since the
// flag is set only when the base call comes back.
bool CTrevikFrame::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    bool handled = false;
    Guarded("a workbench command", [&] { handled = platform::ui::CommandTarget::OnCmdMsg(id, ui); });
    return handled;
}

// Called on each change of the active child. The menu is built once, when a data table is first
// active, and afterwards only its visibility changes. CloseAll deletes it.
void CTrevikFrame::UpdateTableMenu() {
    auto* frame = qobject_cast<QMainWindow*>(main_window_);
    if (frame == nullptr || mdi_area_ == nullptr) return;
    const bool table = qobject_cast<CDataFrm*>(mdi_area_->activeSubWindow()) != nullptr;
    if (table && table_menu_ == nullptr) {
        table_menu_ = new QMenu(QStringLiteral("&Table"), frame);
        table_menu_->setObjectName(QStringLiteral("TableMenu"));
        // Each entry runs the command on the active table, as the frame
        // routes it.
        const auto entry = [this](QMenu* menu, const char* text, int id) {
            QAction* action = menu->addAction(QString::fromUtf8(text));
            // The active table is looked up when the entry is chosen, not when the menu is built,
            // so one menu serves whichever table is in front. If no table is active by then, the
            // choice does nothing.
            connect(action, &QAction::triggered, this, [this, id] {
                if (auto* active = qobject_cast<CDataFrm*>(mdi_area_ ? mdi_area_->activeSubWindow() : nullptr))
                    active->OnCmdMsg(id, nullptr);
            });
        };
        QMenu* columns = table_menu_->addMenu(QStringLiteral("&Add &Column(s)"));
        entry(columns, "&1", ID_ADD_COLUMNS_1);
        entry(columns, "&2", ID_ADD_COLUMNS_2);
        entry(columns, "&5", ID_ADD_COLUMNS_5);
        entry(columns, "&More...", ID_ADD_COLUMNS_MORE);
        QMenu* rows = table_menu_->addMenu(QStringLiteral("Add &Row(s)"));
        entry(rows, "&1", ID_ADD_ROWS_1);
        entry(rows, "&2", ID_ADD_ROWS_2);
        entry(rows, "&5", ID_ADD_ROWS_5);
        entry(rows, "&More...", ID_ADD_ROWS_MORE);
        table_menu_->addSeparator();
        QMenu* roles = table_menu_->addMenu(QStringLiteral("Set Column &As"));
        entry(roles, "&Argument", ID_ROLE_ARGUMENT);
        entry(roles, "&Function value", ID_ROLE_FUNCTION);
        entry(roles, "&Error Bar", ID_ROLE_ERRORBAR);
        entry(roles, "Au&xilary", ID_ROLE_AUXILIARY);
        entry(table_menu_, "Set Column &Values...", ID_SET_COLUMN_VALUES);
        table_menu_->addSeparator();
        entry(table_menu_, "&Export ASCII...", ID_EXPORT_ASCII);
        entry(table_menu_, "&Import ASCII...", ID_IMPORT_ASCII);
        table_menu_->addSeparator();
        entry(table_menu_, "&Customize...", ID_CUSTOMIZE_DATA);
        entry(table_menu_, "&Properties...", ID_TABLE_PROPERTIES);
        // With two or more menus on the bar, the Table menu goes before the last one: of four, it
        // lands between the third and the fourth. With fewer, the null position makes insertMenu
        // append it.
        const QList<QAction*> actions = frame->menuBar()->actions();
        frame->menuBar()->insertMenu(actions.size() >= 2 ? actions.at(actions.size() - 1) : nullptr, table_menu_);
    }
    if (table_menu_ != nullptr) table_menu_->menuAction()->setVisible(table);
}

bool CTrevikFrame::InitTree() {
    if (explorer_ != nullptr) {
        // Inserted data, pages, scenes, forms, fits; shown Data Tables,
        // Scenes, Plot Pages, Form Frames, Fits Windows.
        const auto root = [this](WindowKind kind, HTREEITEM after) {
            const Icon icon = RootIcon(kind);
            const int image = TreeImage(icon.name, icon.colour);
            roots_[index(kind)] = explorer_->InsertItem(QString::fromUtf8(KindPlural(kind)), image, image, plugin_node_, after);
        };
        root(WindowKind::data_table, glemmar::TVI_FIRST);
        root(WindowKind::plot_page, glemmar::TVI_LAST);
        // Scenes name the data root as their predecessor, so the data root has to be inserted
        // before this line. Pages are already at the end by now and move behind the scenes.
        root(WindowKind::scene, roots_[index(WindowKind::data_table)]);
        root(WindowKind::form, glemmar::TVI_LAST);
        root(WindowKind::fits, glemmar::TVI_LAST);
        if (plugin_node_ != glemmar::TVI_ROOT) explorer_->Expand(plugin_node_);
    }
    CreateBars();
    // The windows opened at start depend on the user's settings. HasKind is asked first for pages
    // and scenes, because NewWindow would otherwise greet the user with a message that the kind is
    // not available.
    if (data_custom_.CreateData == 1) NewDataTable("");
    if (page_custom_.CreateAtStart == 1 && HasKind(WindowKind::plot_page)) NewWindow(WindowKind::plot_page, "");
    if (scene_custom_.CreateAtStart == 1 && HasKind(WindowKind::scene)) OnNewWindowCommand(WindowKind::scene);
    // Opening the start windows is no edit, yet OnNewWindowCommand sets the flag for a scene, so
    // it is reset after the last of them.
    modified_ = 0;
    return true;
}

// Without a QMainWindow no bar is made and the workbench goes on without them; ToggleBar, the
// check marks and the progress methods accept null bars.
void CTrevikFrame::CreateBars() {
    auto* frame = qobject_cast<QMainWindow*>(main_window_);
    if (frame == nullptr) return;
    const auto make = [&](int id, const std::vector<std::pair<int, const char*>>& buttons, bool visible) {
        auto* bar = new glemmar::CToolBarWnd(frame);
        bar->Create(frame, id, true);
        bar->EnableDocking(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        for (const auto& [command, text] : buttons) {
            if (command == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = bar->addAction(QString::fromUtf8(text));
            action->setToolTip(QString::fromUtf8(text));
            action->setStatusTip(QString::fromUtf8(text));
            const auto id = command;  // lambdas take it: no structured binding
            connect(action, &QAction::triggered, this, [this, id] { Guarded("a workbench command", [this, id] { OnCmdMsg(id, nullptr); }); });
        }
        bar->setVisible(visible);
        return bar;
    };
    trevik_bar_ = make(7316,
                       {{ID_NEW_DATA_TABLE, "New Data Table"},
                        {ID_NEW_PLOT_PAGE, "New Plot Page"},
                        {ID_NEW_SCENE, "New Scene"},
                        {ID_NEW_FORM, "New Form Frame"},
                        {ID_NEW_FITS, "New Fits Frame"}},
                       true);
    // The plot and alignment buttons act in the page and scene editors: the
    // main window's router offers them to the active child, whose update
    // handlers enable each where it applies.
    // They start a row of their own below the bars already there.
    frame->addToolBarBreak(Qt::TopToolBarArea);
    plot_bar_ = EditorBar(7328, kPlotBarButtons, true);
    progress_bar_ = new CProgressBar(frame);
    frame->addToolBar(Qt::BottomToolBarArea, progress_bar_);
    // Stays hidden until BeginProgress opens the first level.
    progress_bar_->hide();
    alignment_bar_ = EditorBar(7130, kAlignmentBarButtons, false);
}

// Needs a QMainWindow as main window, which CreateBars has checked before it calls. If the main
// window has a CommandRouter as a direct child, the bar is loaded with it; otherwise each button
// sends its command to the active child window itself. An id of 0 stands for a separator in both
// the list given and the list built here.
glemmar::CToolBarWnd* CTrevikFrame::EditorBar(int id, std::span<const EditorButton> buttons, bool visible) {
    auto* frame = qobject_cast<QMainWindow*>(main_window_);
    auto* bar = new glemmar::CToolBarWnd(frame);
    bar->Create(frame, id, true);
    bar->EnableDocking(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    std::vector<glemmar::ToolBarButton> list;
    for (const EditorButton& b : buttons)
        list.push_back({b.id, EditorButtonIcon(b.id), b.id == 0 ? QString() : QString::fromUtf8(b.prompt)});
    if (auto* router = frame->findChild<platform::ui::CommandRouter*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->LoadToolBar(list, *router);
    } else {
        // Without the main window's router: straight to the active child.
        for (const glemmar::ToolBarButton& b : list) {
            if (b.command_id == 0) {
                bar->addSeparator();
                continue;
            }
            // A prompt holds the status text, a newline and the tool tip: "Align the left
            // edges\nAlign Left" gives the tip "Align Left" and the first part as status text.
            // Without a newline indexOf returns -1, and both mid(0) and left(-1) yield the whole
            // prompt.
            const QString tip = b.prompt.mid(b.prompt.indexOf(u'\n') + 1);
            QAction* action = bar->addAction(b.icon, tip);
            action->setToolTip(tip);
            action->setStatusTip(b.prompt.left(b.prompt.indexOf(u'\n')));
            const int command = b.command_id;
            connect(action, &QAction::triggered, this, [this, command] {
                // The subwindow type knows nothing of CommandTarget; MdiChild inherits both, so a
                // dynamic_cast can cross from one base to the other. It gives null for a child
                // that takes no commands and when no child is active.
                auto* child = dynamic_cast<platform::ui::CommandTarget*>(mdi_area_ ? mdi_area_->activeSubWindow() : nullptr);
                if (child != nullptr) Guarded("a workbench command", [child, command] { child->OnCmdMsg(command, nullptr); });
            });
        }
    }
    bar->setVisible(visible);
    return bar;
}

void CTrevikFrame::ToggleBar(QWidget* bar) {
    if (bar != nullptr) bar->setVisible(!bar->isVisible());
}

// ---- windows ---------------------------------------------------------------

HTREEITEM CTrevikFrame::InsertWindowItem(WindowKind kind, const std::string& name) {
    // Without an explorer or a root for the kind the window simply gets no item, and the null is
    // stored in its list entry. Callers therefore test the item before deleting it.
    if (explorer_ == nullptr || roots_[index(kind)] == nullptr) return nullptr;
    const Icon icon = WindowIcon(kind);
    const int image = TreeImage(icon.name, icon.colour);
    const std::vector<WindowEntry>& list = lists_[index(kind)];
    // The first window sorted, every later one after the previous window.
    HTREEITEM after = glemmar::TVI_SORT;
    // Searches backwards for the last window that has an item and stops before the placeholder at
    // 0. The new window must not be in the list yet: the callers insert the item first and add the
    // entry afterwards.
    for (std::size_t i = list.size(); i-- > 1;)
        if (list[i].item != nullptr) {
            after = list[i].item;
            break;
        }
    HTREEITEM item = explorer_->InsertItem(Q(name), image, image, roots_[index(kind)], after);
    explorer_->Expand(roots_[index(kind)]);
    return item;
}

// Makes a table window, its list entry and its explorer item. The running number rises even when a
// name is given, so a loader has to set the stored number afterwards. An empty name is replaced by
// a title made from the stem and that number. The new entry is the last in the list, which
// OnImportData relies on to find it.
CDataFrm* CTrevikFrame::NewDataTable(const std::string& given) {
    std::vector<WindowEntry>& list = lists_[index(WindowKind::data_table)];
    int& running = running_[index(WindowKind::data_table)];
    ++running;
    std::string name = given;
    if (name.empty()) lorvex::GetRegionTitle(name, running, BaseName(WindowKind::data_table));
    HTREEITEM item = InsertWindowItem(WindowKind::data_table, name);
    auto* frame = new CDataFrm(*this, name, item);
    list.push_back({frame, name, item});
    if (mdi_area_ != nullptr) mdi_area_->addSubWindow(frame);
    frame->show();
    frame->view()->CreateTable();
    // During a load each window made is noted, so that LoadWorkbench can close them again if the
    // block turns out to be damaged.
    if (loading_ != nullptr) loading_->emplace_back(WindowKind::data_table, frame);
    return frame;
}

// Makes a window of any kind, data tables through NewDataTable. It returns null if the kind has no
// handler, after telling the user, or if the handler makes no window. It neither opens a first
// view nor sets the modified flag; both are left to the caller, because loading must do neither.
QWidget* CTrevikFrame::NewWindow(WindowKind kind, const std::string& given, const std::string& first_text,
                                 const std::string& second_text) {
    if (kind == WindowKind::data_table) return NewDataTable(given);
    WindowKindHandler* handler = handlers_[index(kind)].get();
    if (handler == nullptr) {
        platform::ask(KindNotAvailable(kind), platform::PromptKind::ok, platform::PromptSeverity::warning);
        return nullptr;
    }
    int& running = running_[index(kind)];
    ++running;
    std::string name = given;
    if (name.empty()) lorvex::GetRegionTitle(name, running, BaseName(kind));
    // The handler is given the tree item at creation, so the item comes before the window and has
    // to be taken out again if no window results. The running number is not given back in that
    // case.
    HTREEITEM item = InsertWindowItem(kind, name);
    QWidget* window = handler->Create(*this, name, item, first_text, second_text);
    if (window == nullptr) {
        if (explorer_ != nullptr && item != nullptr) explorer_->DeleteItem(item);
        return nullptr;
    }
    lists_[index(kind)].push_back({window, name, item});
    if (loading_ != nullptr) loading_->emplace_back(kind, window);
    return window;
}

void CTrevikFrame::OnNewWindowCommand(WindowKind kind) {
    QWidget* window = NewWindow(kind, "");
    // A window that is not a data table can only have come from a handler, so the handler is
    // present here.
    if (window != nullptr && kind != WindowKind::data_table) handlers_[index(kind)]->OpenFirstView(window);
    if (window != nullptr) SetModified(1);
}

// Takes the entry and its explorer item away but leaves the window itself alone. A null frame
// removes every entry of the kind. The walk goes from the end, so that erasing does not shift
// entries still to be visited, and stops before the placeholder.
void CTrevikFrame::RemoveWindow(WindowKind kind, QWidget* frame) {
    std::vector<WindowEntry>& list = lists_[index(kind)];
    for (std::size_t i = list.size(); i-- > 1;) {
        if (frame != nullptr && list[i].frame != frame) continue;
        if (explorer_ != nullptr && list[i].item != nullptr) explorer_->DeleteItem(list[i].item);
        list.erase(list.begin() + static_cast<long>(i));
        if (frame != nullptr) break;
    }
}

// Removes one entry at most. A null frame stands for the first entry whose window is already gone.
// The column lists are refilled afterwards, even if no entry matched, so that they no longer offer
// the removed table's columns.
void CTrevikFrame::RemoveDataTable(CDataFrm* frame) {
    // The view deletes its column items with itself; the table's item goes here.
    std::vector<WindowEntry>& list = lists_[index(WindowKind::data_table)];
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].frame != frame && !(list[i].frame.isNull() && frame == nullptr)) continue;
        if (explorer_ != nullptr && list[i].item != nullptr) explorer_->DeleteItem(list[i].item);
        list.erase(list.begin() + static_cast<long>(i));
        break;
    }
    RefreshColumnLists();
}

// Closes every window without asking, then deletes menu, bars and root items. It can run more than
// once, as the destructor calls it too: emptied lists end the loops at once, and deleted roots are
// set to null.
void CTrevikFrame::CloseAll() {
    for (WindowKind kind : {WindowKind::form, WindowKind::fits, WindowKind::data_table, WindowKind::scene, WindowKind::plot_page}) {
        std::vector<WindowEntry>& list = lists_[index(kind)];
        while (list.size() > 1) {
            // A copy, because closing the window erases the entry from the list while its frame
            // and item are still needed below.
            WindowEntry entry = list.back();
            if (kind == WindowKind::data_table) {
                if (auto* frame = qobject_cast<CDataFrm*>(entry.frame.data())) {
                    frame->ask_before_closing = false;
                    delete frame;  // removes its entry
                }
                if (list.size() > 1 && list.back().frame == entry.frame) RemoveWindow(kind, entry.frame);
            } else {
                // The entry goes first: a destroyed window's null pointer
                // would stand for every window of the kind.
                QWidget* window = entry.frame;
                if (window != nullptr) RemoveWindow(kind, window);
                if (list.size() > 1 && list.back().item == entry.item) {
                    if (explorer_ != nullptr && entry.item != nullptr) explorer_->DeleteItem(entry.item);
                    list.pop_back();
                }
                if (handlers_[index(kind)] && window != nullptr) handlers_[index(kind)]->Destroy(window);
            }
        }
        // With no window left, default titles start again from 1.
        running_[index(kind)] = 0;
    }
    // Closing the workbench is no edit: the flag stays as it was, so the
    // title shows no mark of a change while the project closes.
    table_clipboard_.Clear();
    // Deleting null does nothing, so a menu never built or bars never made need no test.
    delete table_menu_.data();
    delete trevik_bar_.data();
    delete plot_bar_.data();
    delete alignment_bar_.data();
    delete progress_bar_.data();
    if (explorer_ != nullptr)
        for (WindowKind kind : {WindowKind::scene, WindowKind::data_table, WindowKind::plot_page, WindowKind::form, WindowKind::fits}) {
            // The roots go after the windows, whose items lie below them. A null root makes
            // InsertWindowItem give no item, and it keeps a second CloseAll from deleting the same
            // root twice.
            if (roots_[index(kind)] != nullptr) explorer_->DeleteItem(roots_[index(kind)]);
            roots_[index(kind)] = nullptr;
        }
}

// Gives null if the window of that number no longer exists or is no CDataFrm. DataView and TableAt
// pass that null on, so their callers have to expect it.
CDataFrm* CTrevikFrame::DataFrame(int i) const { return qobject_cast<CDataFrm*>(Entry(WindowKind::data_table, i).frame.data()); }

CDataView* CTrevikFrame::DataView(int i) const {
    CDataFrm* frame = DataFrame(i);
    return frame != nullptr ? frame->view() : nullptr;
}

DataTable* CTrevikFrame::TableAt(int i) const {
    CDataView* view = DataView(i);
    return view != nullptr ? &view->table() : nullptr;
}

int CTrevikFrame::FindDataViewIndex(const CDataView* view) const {
    for (int i = 1; i <= Count(WindowKind::data_table); ++i)
        if (DataView(i) == view) return i;
    // 0 is the placeholder's number and therefore free to mean "not found".
    return 0;
}

// Changes the entry's name, the window title and, for a table, the view's name. The explorer
// item's text is left as it is: the rename event takes the new name from there. An index past the
// end throws through at().
void CTrevikFrame::RenameWindow(WindowKind kind, int i, const std::string& name) {
    WindowEntry& entry = lists_[index(kind)].at(static_cast<std::size_t>(i));
    entry.name = name;
    if (entry.frame) entry.frame->setWindowTitle(Q(name));
    if (kind == WindowKind::data_table)
        if (CDataView* view = DataView(i)) view->set_name(name);
}

// Forms and fits windows are the kinds told of a changed variable. Entries whose window is already
// gone are skipped.
void CTrevikFrame::ChangeVariables(const std::string& name) {
    for (WindowKind kind : {WindowKind::form, WindowKind::fits}) {
        WindowKindHandler* handler = handlers_[index(kind)].get();
        if (handler == nullptr) continue;
        for (int i = 1; i <= Count(kind); ++i)
            if (QWidget* window = Entry(kind, i).frame) handler->ChangeVariables(window, name);
    }
}

int CTrevikFrame::SetModified(int flag) {
    modified_ = flag;
    return flag;
}

// ---- project block ---------------------------------------------------------

void CTrevikFrame::StoreWorkbench(platform::Archive& archive) {
    // For each kind in kBlockOrder the block holds the count, the items and the running number,
    // with no mark of the kind written here. LoadWorkbench therefore has to read the kinds in the
    // same order, and a change to kBlockOrder needs the same change there.
    if (!archive.IsStoring()) throw platform::ArchiveError("the scene workbench block cannot be stored into a loading archive");
    for (WindowKind kind : kBlockOrder) {
        const int count = Count(kind);
        archive << static_cast<std::int32_t>(count);
        for (int i = 1; i <= count; ++i) {
            const WindowEntry& entry = Entry(kind, i);
            if (kind == WindowKind::data_table) {
                CDataFrm* frame = DataFrame(i);
                // Tables are written by WriteDataTable, which takes name, placement and contents
                // together; the other kinds write the name first and then a digested record.
                WriteDataTable(archive, entry.name, frame->StorePlacement(), frame->view()->table(), BlockForm::digested);
            } else {
                archive << entry.name;
                // The item is first stored into an archive of its own, so that its bytes can be
                // digested as a whole. The extras follow the main part in the same record, and
                // ReadItemsOfKind reads them back in that order.
                platform::Archive record = platform::Archive::storing();
                handlers_[index(kind)]->Store(entry.frame, record);
                handlers_[index(kind)]->StoreExtras(entry.frame, record);
                WriteDigestedRecord(archive, record.bytes());
            }
        }
        archive << static_cast<std::int32_t>(running_[index(kind)]);
    }
    // The flag is cleared only after the last kind was written; an exception on the way leaves the
    // project marked as changed.
    modified_ = 0;
}

// Reads one kind's count, items and running number. A digested record whose bytes changed adds its
// description to `damaged` and reading goes on, while the other failures throw and LoadWorkbench
// undoes the whole load.
void CTrevikFrame::ReadItemsOfKind(platform::Archive& archive, WindowKind kind, BlockForm form,
                                   std::vector<std::string>& damaged) {
    const std::int32_t count = ReadKindCount(archive, kind, 1);
    WindowKindHandler* handler = handlers_[index(kind)].get();
    // A missing handler matters only if the project holds items of the kind: nothing here could
    // read them or step over them in the plain form. With a count of 0 the loop is skipped and the
    // running number is still read.
    if (count > 0 && handler == nullptr)
        throw platform::ArchiveError(std::string("scene workbench block, ") + KindPlural(kind) + ": the project holds " +
                                     std::to_string(count) + " of them. " + KindNotAvailable(kind));
    for (std::int32_t i = 1; i <= count; ++i) {
        // The name stands outside the digested record, so a damaged item can still be named in the
        // message.
        const std::string name = archive.read_string();
        const std::string what = std::string(KindName(kind)) + " " + std::to_string(i) + " (\"" + name + "\")";
        // The plain form has no record around the item: the handler reads straight from the block.
        // Nothing marks where an item ends, so a failure in one cannot be stepped over.
        if (form == BlockForm::plain) {
            QWidget* window = NewWindow(kind, name);
            if (window == nullptr) throw platform::ArchiveError(what + ": the window could not be made");
            handler->Load(window, archive, what);
            continue;
        }
        // The record is checked whole before its window is made.  One whose
        // bytes changed is left out and the items after it open: nothing
        // binds a page, scene, form or fits window by its place in the list
        // (the tables, which curves bind by place, are never left out).
        std::optional<platform::Archive> intact = ReadIntactRecord(archive, what);
        if (!intact) {
            damaged.push_back(what);
            continue;
        }
        platform::Archive& record = *intact;
        QWidget* window = NewWindow(kind, name);
        if (window == nullptr) throw platform::ArchiveError(what + ": the window could not be made");
        handler->Load(window, record, what);
        // Extras are optional: a record that ends after the main part is complete. Whatever
        // follows has to be used up by LoadExtras before the end is checked.
        if (!record.at_end()) handler->LoadExtras(window, record, what);
        CheckRecordEnd(record, what);
    }
    // Replaces the count that NewWindow ran up above. With three stored pages and a stored number
    // of 7, the next page made with a default title gets 8, not 4.
    running_[index(kind)] = ReadRunningNumber(archive, kind);
}

// Replaces the start table by the project's windows. Either the block is read to its end, possibly
// without items whose digest failed, or the windows made so far are closed and the exception goes
// on to the caller.
void CTrevikFrame::LoadWorkbench(platform::Archive& archive, BlockForm form) {
    if (!archive.IsLoading()) throw platform::ArchiveError("the scene workbench block cannot be loaded from a storing archive");
    // The table opened at start is replaced by the project's.
    if (Count(WindowKind::data_table) == 1)
        if (CDataFrm* start = DataFrame(1)) {
            // A lone table is taken for the one opened at start and goes without a question. This
            // must happen before the project's tables are made, or they would follow it and be
            // numbered from 2.
            start->ask_before_closing = false;
            delete start;
        }
    // Guarded pointers: a window destroyed in the meantime reads as null in the clean-up below and
    // is skipped.
    std::vector<std::pair<WindowKind, QPointer<QWidget>>> created;
    std::vector<std::string> damaged;
    // Taken after the start table is gone and restored if the load fails, because each window made
    // raises its kind's number.
    const auto running = running_;
    loading_ = &created;
    try {
        // The tables are read whole before any window is made for them.
        StoredDataTables tables = ReadDataTables(archive, form);
        for (StoredDataTable& stored : tables.tables) {
            CDataFrm* frame = NewDataTable(stored.name);
            // NewDataTable has already created a table in the view; the stored one takes its
            // place, moved and not copied.
            frame->view()->AdoptTable(std::move(stored.table));
            frame->LoadPlacement(stored.placement);
        }
        // Set after the tables are made, since NewDataTable raised the number for each of them.
        running_[index(WindowKind::data_table)] = tables.running_number;
        for (WindowKind kind : {WindowKind::scene, WindowKind::plot_page, WindowKind::form, WindowKind::fits})
            ReadItemsOfKind(archive, kind, form, damaged);
    } catch (...) {
        // Cleared on the way out, as the list it points to is local to this call. The closing code
        // also has to leave it here before the windows go.
        loading_ = nullptr;
        // Nothing of a damaged block stays open.
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            QWidget* window = it->second;
            if (window == nullptr) continue;
            if (auto* frame = qobject_cast<CDataFrm*>(window)) {
                frame->ask_before_closing = false;
                delete frame;
            } else {
                // The entry goes before the window, as in CloseAll: RemoveWindow needs the pointer
                // while it still identifies one window.
                RemoveWindow(it->first, window);
                if (handlers_[index(it->first)]) handlers_[index(it->first)]->Destroy(window);
            }
        }
        running_ = running;
        // A record that did not match its digest and a block that does not
        // read on after it: the record's length was damaged, and the fault
        // lies there, not where the reading stopped.
        if (!damaged.empty()) {
            try {
                // Rethrown only to learn its type: an ArchiveError is replaced by a message that
                // names the first damaged item and keeps the original text at its end. An
                // exception of another type leaves unchanged from here.
                throw;
            } catch (const platform::ArchiveError& error) {
                throw platform::ArchiveError(damaged.front() +
                                             ": its bytes in the scene workbench block differ from those that were saved "
                                             "(content digest mismatch) and the block does not read on after it (" +
                                             error.what() + "): the project file is damaged");
            }
        }
        throw;
    }
    loading_ = nullptr;
    modified_ = 0;
    if (damaged.empty()) return;
    // The rest of the project opens; what was damaged is said, and the
    // project counts as changed, since saving it drops those items.
    std::string text = "The project " + archive.name() + " is damaged: in its scene workbench block ";
    for (std::size_t k = 0; k < damaged.size(); ++k) text += (k > 0 ? ", " : "") + damaged[k];
    text += " did not keep the bytes it was saved with and was not restored. The rest of the project was opened.";
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
    modified_ = 1;
}

// ---- hand-over records -----------------------------------------------------

bool CTrevikFrame::event(QEvent* e) {
    // The message's wparam carries the address of the sender's record, which has to stay alive
    // until the message is delivered; a zero address is ignored. Guarded turns a failure while
    // receiving into a message box, and the base class sees the event in any case.
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(e);
        const auto address = message->wparam();
        Guarded("receiving data of another workbench", [&] {
            switch (message->message()) {
                case glemmar::UM_IMPORT_DATA:
                    if (address != 0) OnImportData(*reinterpret_cast<const glemmar::CImportData*>(address));
                    break;
                case glemmar::UM_IMPORT_PAGE:
                    if (address != 0) OnImportPage(*reinterpret_cast<const glemmar::CImportPage*>(address));
                    break;
                case glemmar::UM_IMPORT_SCENE:
                    if (address != 0) OnImportScene(*reinterpret_cast<const glemmar::CImportScene*>(address));
                    break;
                default: break;
            }
        });
    }
    return QWidget::event(e);
}

// Tells pages and scenes, the kinds that draw table data, that it changed. Kinds without a handler
// and entries without a window are passed over.
void CTrevikFrame::DataChanged() {
    for (WindowKind kind : {WindowKind::plot_page, WindowKind::scene})
        if (WindowKindHandler* handler = handlers_[index(kind)].get())
            for (int i = 1; i <= Count(kind); ++i)
                if (QWidget* window = Entry(kind, i).frame) handler->DataChanged(window);
}

// Gives the name under which a table from a record was received. If OnImportData had to rename
// "Run" to "Run (2)", asking for "Run" gives "Run (2)"; a name without an entry comes back
// unchanged.
std::string CTrevikFrame::ReceivedAs(const std::string& record_name) const {
    const auto it = received_as_.find(record_name);
    return it == received_as_.end() ? record_name : it->second;
}

// Returns the base itself if no window of the kind has that name, otherwise the first free
// numbered form. The search ends because only finitely many names are taken.
std::string CTrevikFrame::FreeName(WindowKind kind, const std::string& base) const {
    const auto taken = [&](const std::string& name) {
        for (int i = 1; i <= Count(kind); ++i)
            if (Entry(kind, i).name == name) return true;
        return false;
    };
    if (!taken(base)) return base;
    // "E(k) (2)" goes on as "E(k) (3)", not "E(k) (2) (2)".
    std::string stem = base;
    // Recognises a trailing number in brackets. In "E(k) (2)" the last " (" is at 4, the digits
    // start at 6 and the first non-digit is the closing bracket at 7, the last character, so the
    // stem becomes "E(k)". The length test demands at least one character between the brackets: "A
    // ()" is kept whole.
    if (const std::size_t open = stem.rfind(" ("); open != std::string::npos && stem.size() > open + 3 &&
                                                      stem.back() == ')' &&
                                                      stem.find_first_not_of("0123456789", open + 2) == stem.size() - 1)
        stem.erase(open);
    for (int k = 2;; ++k)
        if (const std::string name = stem + " (" + std::to_string(k) + ")"; !taken(name)) return name;
}

// Receives a table under its record's name, into an existing table or a new one. The name finally
// used is noted in received_as_, which OnImportPage reads, so the data have to arrive before the
// page that draws them.
void CTrevikFrame::OnImportData(const glemmar::CImportData& record) {
    // A record whose counts run past its arrays is refused before any
    // table is made or replaced.
    if (const std::string reason = CheckImportedData(record); !reason.empty()) {
        platform::ask(reason, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    std::string name = record.Name;
    int found = 0;
    for (int i = 1; i <= Count(WindowKind::data_table) && found == 0; ++i)
        if (Entry(WindowKind::data_table, i).name == name) found = i;
    if (found > 0) {
        // A table the user made or edited, or one that curves are bound to,
        // is not replaced without asking.
        CDataView* view = DataView(found);
        bool bound = false;
        // One column with a connection is enough to count the table as bound.
        for (int c = 1; c <= view->table().column_count(); ++c) bound = bound || !view->table().column(c).connections().empty();
        if (!view->received() || bound) {
            // A table received before and never edited holds no data of the
            // user's: only its curves are at stake then.
            const std::string what = !view->received() ? std::string(" holds data of your own") +
                                                             (bound ? " bound to curves or surfaces" : "")
                                                       : std::string(" has curves or surfaces bound to it");
            const auto answer = platform::ask("The data table " + name + " already exists and" + what +
                                                  ". Replace it with the data received? (No keeps it and receives the data as a new table.)",
                                              platform::PromptKind::yes_no, platform::PromptSeverity::question);
            if (answer != platform::PromptAnswer::yes) {
                // Any answer but yes keeps the old table. For "Run" the first choice is "Run (2)";
                // if that is taken, FreeName strips the number again and tries "Run (2)", then
                // "Run (3)". Setting found to 0 leads to the branch that makes a table.
                name = FreeName(WindowKind::data_table, name + " (2)");
                found = 0;
            }
        }
    }
    // The page that follows the data binds its curves to the table that
    // received them.
    if (name != record.Name)
        received_as_[record.Name] = name;
    else
        received_as_.erase(record.Name);
    // NewDataTable appends its entry, so the count is the new table's number.
    if (found == 0) {
        NewDataTable(name);
        found = Count(WindowKind::data_table);
    }
    CDataFrm* frame = DataFrame(found);
    frame->view()->ImportData(record);
    frame->showMinimized();
    // What another workbench hands over is part of the project now.
    SetModified(1);
}

// Receives each page of the record into the page window of that name, or into a new one. An empty
// record is dropped silently; a missing handler or missing names are reported.
void CTrevikFrame::OnImportPage(const glemmar::CImportPage& record) {
    WindowKindHandler* handler = handlers_[index(WindowKind::plot_page)].get();
    if (record.PageCount <= 0) return;
    if (handler == nullptr || !record.PageNames) {
        platform::ask(KindNotAvailable(WindowKind::plot_page), platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // Every page is read and checked before any window is made: a record
    // with one page that cannot be received is refused whole.
    std::string reason = CheckImportedPages(record);
    // A trial read whose page is thrown away. The first failure ends the loop, since the reason is
    // then no longer empty.
    for (int i = 1; i <= record.PageCount && reason.empty(); ++i)
        if (const ImportedPageRead read = ReadImportedPage(record, i); !read.page)
            reason = "The page " + std::to_string(i) + " of the record could not be received: " + read.reason;
    if (!reason.empty()) {
        platform::ask(reason, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // A page whose curves read a table received under a new name (the user
    // kept the table of that name) is a new page beside the kept one, which
    // stays bound to the kept table.
    bool renamed = false;
    // The indices nest as page, graph, layer and curve, while GetVal takes the innermost first.
    // These loops rely on the checks above having passed. One renamed table is enough to give
    // every page of the record a free name.
    if (record.XColumn && record.YColumn)
        for (int p = 1; p <= record.PageCount; ++p)
            for (int g = 1; g <= record.GraphCounts->GetVal(p); ++g)
                for (int l = 1; l <= record.LayerCounts->GetVal(g, p); ++l)
                    for (int k = 1; k <= record.CurveCounts->GetVal(l, g, p); ++k)
                        for (const glemmar::CCharArr* column : {record.XColumn.get(), record.YColumn.get()}) {
                            const std::string reference = column->GetVal(k, l, g, p);
                            // A column reference starts with the table name: for "Run::E" the cut
                            // is at 3 and "Run" is looked up among the renamed tables. A reference
                            // without "::" names no table and is passed over.
                            const std::size_t cut = reference.find("::");
                            if (cut != std::string::npos && received_as_.count(reference.substr(0, cut)) != 0) renamed = true;
                        }
    for (int i = 1; i <= record.PageCount; ++i) {
        std::string name = record.PageNames->GetVal(i);
        QWidget* window = nullptr;
        // A free name cannot match in the search below, so a new window is made. Without renaming,
        // a page of the same name is received into again.
        if (renamed) name = FreeName(WindowKind::plot_page, name);
        for (int k = 1; k <= Count(WindowKind::plot_page) && window == nullptr; ++k)
            if (Entry(WindowKind::plot_page, k).name == name) window = Entry(WindowKind::plot_page, k).frame;
        if (window == nullptr) window = NewWindow(WindowKind::plot_page, name);
        if (window != nullptr) {
            handler->Receive(window, record, i);
            SetModified(1);
        }
    }
}

// Receives each scene into the window of that name if there is one. Only a scene made here gets a
// first view opened, before Receive is called on it.
void CTrevikFrame::OnImportScene(const glemmar::CImportScene& record) {
    WindowKindHandler* handler = handlers_[index(WindowKind::scene)].get();
    if (record.SceneCount <= 0) return;
    if (handler == nullptr || !record.SceneNames) {
        platform::ask(KindNotAvailable(WindowKind::scene), platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // Checked before the loop, so a count larger than the name array is refused before any scene
    // is made or changed.
    if (!glemmar::Covers(*record.SceneNames, {record.SceneCount})) {
        platform::ask("The scene record's SceneCount is " + std::to_string(record.SceneCount) +
                          ", more than its SceneNames hold.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    for (int i = 1; i <= record.SceneCount; ++i) {
        const std::string name = record.SceneNames->GetVal(i);
        QWidget* window = nullptr;
        for (int k = 1; k <= Count(WindowKind::scene) && window == nullptr; ++k)
            if (Entry(WindowKind::scene, k).name == name) window = Entry(WindowKind::scene, k).frame;
        if (window == nullptr) {
            window = NewWindow(WindowKind::scene, name);
            if (window != nullptr) handler->OpenFirstView(window);
        }
        if (window != nullptr) {
            handler->Receive(window, record, i);
            SetModified(1);
        }
    }
}

// ---- explorer events -------------------------------------------------------

CTrevikFrame::Owner CTrevikFrame::FindTreeItemOwner(HTREEITEM item) const {
    // Finds the window an explorer item belongs to, whether the item is the window's own or lies
    // deeper below it. The owner is returned as constructed, which callers recognise by a negative
    // index, for the plugin node, a kind's root and items outside the workbench.
    Owner owner;
    if (explorer_ == nullptr || item == nullptr || item == plugin_node_) return owner;
    // GetParentItem is compared with null for items at the top level, so TVI_ROOT has to be
    // translated to null before the climb.
    const HTREEITEM top = plugin_node_ == glemmar::TVI_ROOT ? nullptr : plugin_node_;
    // Climb to the root node; `window_item` ends as the item right below it.
    HTREEITEM root = item, window_item = nullptr;
    // For a column below table "Run" below the data root, the climb passes the column, then "Run",
    // and stops at the root, whose parent is the plugin node; window_item is then "Run". For an
    // item outside the plugin node, root runs to null.
    while (root != nullptr && explorer_->GetParentItem(root) != top) {
        window_item = root;
        root = explorer_->GetParentItem(root);
    }
    if (root == nullptr || window_item == nullptr) return owner;  // outside, or a root itself
    for (WindowKind kind : {WindowKind::scene, WindowKind::data_table, WindowKind::plot_page, WindowKind::form, WindowKind::fits}) {
        if (roots_[index(kind)] != root) continue;
        for (int i = 1; i <= Count(kind); ++i)
            if (Entry(kind, i).item == window_item) {
                owner.kind = kind;
                owner.index = i;
                break;
            }
        break;
    }
    return owner;
}

// Answers the explorer's events by passing them to the view or handler of the window that owns the
// item. An event that throws is reported, and the result set up to then is returned.
int CTrevikFrame::ProcessTreeMessages(int code, HTREEITEM item, HTREEITEM other) {
    int result = 0;
    Guarded("an explorer event", [&] {
        switch (code) {
            case 1: {
                // Enter or a double-click on a window's own item brings the
                // window forward; on its other items it does nothing.
                result = 1;
                const Owner owner = FindTreeItemOwner(item);
                if (owner.index < 0) break;
                const WindowEntry& entry = Entry(owner.kind, owner.index);
                if (entry.item != item) break;
                QWidget* front = entry.frame;
                // The entry's frame need not be the window to bring forward: a handler may name
                // another one. BringForward ignores a null, which is also what the cast gives for
                // a widget that is no subwindow.
                if (owner.kind != WindowKind::data_table)
                    if (WindowKindHandler* handler = handlers_[index(owner.kind)].get()) front = handler->FrontFrame(entry.frame);
                BringForward(qobject_cast<QMdiSubWindow*>(front));
                break;
            }
            case 2:
            case 3:
            case 4:
            case 5: {
                const Owner owner = FindTreeItemOwner(item);
                if (owner.index < 0) {
                    // Only code 5 returns the owner's answer; codes 2 to 4 return 1 whatever the
                    // owner says. Without an owner, code 5 therefore returns 0.
                    result = code == 5 ? 0 : 1;
                    break;
                }
                const WindowEntry& entry = Entry(owner.kind, owner.index);
                // The workbench's own name is updated before the owner sees the event, so name and
                // title already agree with the explorer. An item below the window's own renames
                // nothing here and goes only to the owner.
                if (code == 4 && entry.item == item && explorer_ != nullptr)
                    RenameWindow(owner.kind, owner.index, explorer_->GetItemText(item).toStdString());
                if (owner.kind == WindowKind::data_table) {
                    const int answer = DataView(owner.index)->OnTreeEvent(code, item);
                    result = code == 5 ? answer : 1;
                } else if (WindowKindHandler* handler = handlers_[index(owner.kind)].get()) {
                    const int answer = handler->TreeEvent(entry.frame, code, item, other);
                    result = code == 5 ? answer : 1;
                } else {
                    result = code == 5 ? 0 : 1;
                }
                if (code == 4) SetModified(1);
                break;
            }
            case 6:
            case 7: {
                // The frame passes (target, dragged); only a data table's
                // item is dropped, and only a page or a scene takes it.
                const HTREEITEM target = item, dragged = other;
                const Owner source = FindTreeItemOwner(dragged);
                if (source.index < 0 || source.kind != WindowKind::data_table) break;
                const Owner taker = FindTreeItemOwner(target);
                if (taker.index < 0 || (taker.kind != WindowKind::scene && taker.kind != WindowKind::plot_page)) break;
                // The two items change places: the handler gets the dragged one first and the
                // target second, the reverse of the order in which they came in. Result stays 0 if
                // source or target does not fit.
                if (WindowKindHandler* handler = handlers_[index(taker.kind)].get())
                    result = handler->TreeEvent(Entry(taker.kind, taker.index).frame, code, dragged, target);
                break;
            }
            default: result = 0;
        }
    });
    return result;
}

void CTrevikFrame::BringForward(QMdiSubWindow* frame) {
    if (frame == nullptr) return;
    // Restored before it is raised, or the window would come to the front still minimised.
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    frame->raise();
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
}

// ---- progress and status ---------------------------------------------------

int CTrevikFrame::BeginProgress(const std::string& text, int lower, int upper) {
    // Only the outermost level swaps the status bar for the progress bar and sets the wait cursor,
    // and EndProgress undoes this when the last level closes. The level returned is also the row
    // number in the progress bar, as both count from 1 and grow together.
    if (progress_levels_ == 0) {
        if (status_bar_ != nullptr && status_bar_->isVisible()) {
            status_bar_->hide();
            // Remembered so that a status bar that was hidden before the operation is not shown at
            // its end.
            status_hidden_ = true;
        }
        if (progress_bar_ != nullptr) progress_bar_->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ++progress_levels_;
    if (progress_bar_ != nullptr) progress_bar_->AddRow(text, lower, upper);
    return progress_levels_;
}

void CTrevikFrame::StepProgress(int level, int position) {
    if (progress_bar_ != nullptr) progress_bar_->SetRowPosition(level, position);
}

int CTrevikFrame::EndProgress(int level) {
    // Ends the level and those opened inside it, so an operation that leaves early need not close
    // its inner levels. A level that is not open changes nothing. The number of levels still open
    // is returned.
    if (level < 1 || progress_levels_ < level) return progress_levels_;
    while (progress_levels_ >= level) {
        // The same row number each time, because the rows behind move down. With three levels
        // open, ending level 2 removes row 2, then the former row 3, now also row 2, and leaves
        // one level.
        if (progress_bar_ != nullptr) progress_bar_->RemoveRow(level);
        --progress_levels_;
    }
    if (progress_levels_ > 0) return progress_levels_;
    if (progress_bar_ != nullptr) progress_bar_->hide();
    if (status_bar_ != nullptr && status_hidden_) status_bar_->show();
    status_hidden_ = false;
    QApplication::restoreOverrideCursor();
    return 0;
}

void CTrevikFrame::SetStatusText(int pane, const std::string& text, int) {
    // Pane 0 is the only one shown; text for other panes is dropped, and the last argument is not
    // used.
    if (pane == 0 && status_bar_ != nullptr) status_bar_->showMessage(Q(text));
}

void CTrevikFrame::BeginStatusMessage(const std::string& text) {
    // Calls may nest: each pushes one wait cursor on Qt's stack, and wait_depth_ counts them so
    // that EndStatusMessage removes no more than were set here.
    ++wait_depth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatusText(0, text);
}

int CTrevikFrame::EndStatusMessage(const std::string& text) {
    // The final text stays two seconds while the user goes on; nothing
    // waits on the event loop, so no sender is entered again meanwhile.
    if (wait_depth_ > 0) {
        --wait_depth_;
        QApplication::restoreOverrideCursor();
    }
    if (status_bar_ == nullptr) return 0;
    // An empty text clears the bar at once. Otherwise the time is 2000 ms times status_pause_,
    // plus 1: a pause of 0 gives 1 ms, as showMessage takes a timeout of 0 to mean that the text
    // stays.
    if (text.empty()) status_bar_->clearMessage();
    else status_bar_->showMessage(Q(text), static_cast<int>(2000 * status_pause_) + 1);
    return 0;
}

// ---- column lists ----------------------------------------------------------

void CTrevikFrame::RegisterColumnList(CColumnList* list) {
    // The search starts behind the placeholder at the front, and a list already registered is not
    // added twice. The pointer is not owned, so a list has to unregister before it is destroyed,
    // or RefreshColumnLists would call into it.
    if (std::find(column_lists_.begin() + 1, column_lists_.end(), list) == column_lists_.end()) column_lists_.push_back(list);
}

void CTrevikFrame::UnregisterColumnList(CColumnList* list) {
    const auto at = std::find(column_lists_.begin() + 1, column_lists_.end(), list);
    if (at != column_lists_.end()) column_lists_.erase(at);
}

void CTrevikFrame::RefreshColumnLists() {
    // Works on a copy, so that a Refill that registers or unregisters a list does not disturb the
    // loop.
    const std::vector<CColumnList*> lists(column_lists_.begin() + 1, column_lists_.end());
    for (CColumnList* list : lists) list->Refill();
}

}  // namespace trevik
