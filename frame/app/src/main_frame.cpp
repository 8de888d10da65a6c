// The main frame's creation, menus, bars, command routing, message relay,
// title lock, status indication and closing.

#include "frame/main_frame.h"

#include <QMetaObject>

#include <QPointer>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/command_ids.h"
#include "frame/configuration_dlg.h"
#include "frame/project_tables.h"
#include "frame/sorvane_app.h"
#include "frame/table_view.h"
#include "frame/variables_properties.h"
#include "frame/variables_table.h"
#include "frame/window_message.h"
#include "platform/atomic_file.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "glemmar/tool_bar_wnd.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "platform/ui/profile_settings.h"
#include "platform/ui/window_placement.h"

namespace {

// The keys of the project's Close: the desktop's Close keys and Ctrl+W,
// which Linux desktops use for closing even where the theme names another.
QList<QKeySequence> ProjectCloseKeys() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence control_w(Qt::CTRL | Qt::Key_W);
    if (!keys.contains(control_w)) keys << control_w;
    return keys;
}

constexpr int MAIN_TOOLBAR_ID = 6502;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CMainFrame* GetMainFrame() {
    CSorvaneApp* app = CSorvaneApp::Current();
    return app != nullptr ? app->MainFrame() : nullptr;
}

CMainFrame::CMainFrame(CSorvaneApp& app)
    : app_(app),
      font_container_(std::make_unique<glemmar::CFontContainer>()),
      host_(std::make_unique<glemmar::CContainer>()),
      plugins_(1),
      view_entries_(1),
      project_entries_(1),
      variable_lists_(1),
      variable_list_owners_(1) {
    setObjectName(QStringLiteral("SorvaneMainFrame"));
    // A plug-in binds the buttons of its own tool bars here, so that they
    // reach the active child and follow its update handlers.
    router_.setParent(this);
    router_.setObjectName(QStringLiteral("CommandRouter"));
    host_->font_container = font_container_.get();
    host_->os_kind = 1;
    locked_title_ = QStringLiteral("Sorvane");
    SetLockedTitle(locked_title_);

    // The window is placed at the last main-window rectangle.
    // The settings file may be damaged as much as a project: the rectangle
    // is kept within the desktop.
    if (const std::optional<QRect> r = platform::ui::SaneNormalRect(app_.LastWindowRect)) setGeometry(*r);

    mdi_area_ = new QMdiArea(this);
    mdi_area_->setObjectName(QStringLiteral("MdiArea"));
    // New and restored windows open inside the area, even when the main
    // window is smaller than the screen they were made for.
    platform::ui::KeepNewSubWindowsInside(mdi_area_);
    setCentralWidget(mdi_area_);
    setAcceptDrops(true);

    CreateMenus();
    // Workbench menus come and go as their windows are activated, each
    // inserted before "&Help": the window menu goes back to its place after
    // them.
    connect(mdi_area_, &QMdiArea::subWindowActivated, this,
            [this] { QMetaObject::invokeMethod(this, [this] { KeepWindowMenuBeforeHelp(); }, Qt::QueuedConnection); });
    // A frame of the MDI area brings a Close of its own on the desktop's
    // Close keys; two shortcuts on one key fire neither, so the frames give
    // those keys to the project's Close.
    connect(mdi_area_, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* child) {
        if (child == nullptr || child->systemMenu() == nullptr) return;
        const QList<QKeySequence> taken = ProjectCloseKeys();
        for (QAction* action : child->systemMenu()->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            const auto kept = std::remove_if(keys.begin(), keys.end(),
                                             [&](const QKeySequence& key) { return taken.contains(key); });
            if (kept == keys.end()) continue;
            keys.erase(kept, keys.end());
            action->setShortcuts(keys);
        }
    });
    CreateToolBar();
    CreateExplorerTree();
    CreateStatusBar();

    OnCommand(ID_VIEW_MAINBAR, [this] { OnViewMainBar(); });
    OnUpdateCommand(ID_VIEW_MAINBAR, [this](platform::ui::CommandUI& ui) {
        ui.Enable();
        ui.SetCheck(tool_bar_ != nullptr && tool_bar_->isVisible() ? 1 : 0);
    });
    OnCommand(ID_VIEW_STATUSBAR, [this] { OnViewStatusBar(); });
    OnUpdateCommand(ID_VIEW_STATUSBAR, [this](platform::ui::CommandUI& ui) {
        ui.Enable();
        ui.SetCheck(status_bar_ != nullptr && status_bar_->isVisible() ? 1 : 0);
    });
    OnCommand(ID_VIEW_EXPLORER, [this] { OnViewExplorer(); });
    OnUpdateCommand(ID_VIEW_EXPLORER, [this](platform::ui::CommandUI& ui) {
        ui.Enable();
        ui.SetCheck(explorer_bar_ != nullptr && explorer_bar_->isVisible() ? 1 : 0);
        RebuildPluginMenu(QStringLiteral("&View"), 3, view_entries_, true);
    });
    OnCommand(ID_PROJECT_CONFIGURATION, [this] { OnProjectConfiguration(); });
    OnUpdateCommand(ID_PROJECT_CONFIGURATION, [this](platform::ui::CommandUI& ui) {
        ui.Enable();
        RebuildPluginMenu(QStringLiteral("&Project"), 4, project_entries_, false);
    });
    // The edit commands of the menus and the tool bar go to the table the
    // user worked in last (a band window's, the variables' ...).
    for (const int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_TABLE_DELETE}) {
        OnCommand(id, [id] {
            if (CTableCtrl* table = LastFocusedTable()) table->OnCommand(id);
        });
        OnUpdateCommand(id, [id](platform::ui::CommandUI& ui) {
            const CTableCtrl* table = LastFocusedTable();
            ui.Enable(table != nullptr && table->IsCommandEnabled(id));
        });
    }
    OnCommand(ID_PROJECT_VARIABLES, [this] { OnProjectVariables(); });
    OnCommand(ID_PROJECT_ZORBELS, [this] { OnProjectZorbels(); });
    OnCommand(ID_HELP_SORVANE_WWW, [this] { OnHelpSorvaneWWW(); });
    // The window commands of the workbench menus act on the child windows.
    // Cascade leaves windows at their size; a wide one would reach past the
    // area of a small main window.
    OnCommand(ID_WINDOW_CASCADE, [this] {
        mdi_area_->cascadeSubWindows();
        platform::ui::FitSubWindows(mdi_area_);
    });
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { mdi_area_->tileSubWindows(); });
    OnCommand(ID_WINDOW_ARRANGE, [this] { OnWindowArrange(); });
    // F1 and What's This in the suite's dialogs and property sheets.
    platform::ui::SetHelpHandler([this](std::uint32_t context, int) { OnContextHelp(context); });
    platform::ui::SetHelpTopics(HasHelpTopic);
    for (int id : {ID_HELP_FINDER, ID_DEFAULT_HELP, ID_HELP, ID_CONTEXT_HELP, ID_HELP_INDEX, ID_HELP_USING})
        OnCommand(id, [this] { OnHelpSorvaneWWW(); });

    // The chain: the frame routes on to the explorer bar, the plug-in
    // windows, the active child, itself and the application.
    router_.AddTarget(this);
    // The application's file commands skip the bars and plug-in windows.
    for (int id : {ID_FILE_NEW_PROJECT, ID_FILE_OPEN_PROJECT, ID_FILE_CLOSE_PROJECT, ID_FILE_EXIT,
                   ID_FILE_TUTORIALS})
        router_.AddDirectRoute(id, id, &app_);
    router_.AddDirectRoute(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, &app_);
    router_.SetIdleUpdateInterval(500);
}

CMainFrame::~CMainFrame() {
    platform::ui::SetHelpHandler({});
    platform::ui::SetHelpTopics({});
    router_.SetIdleUpdateInterval(0);
    if (!closed_) RecordPlacement();
    // Plug-ins were dismounted when the project was closed; whatever is
    // left is forgotten without calling them.
    plugins_.resize(1);
    if (explorer_bar_ != nullptr) explorer_bar_->DetachFrame();
    tables_.reset();
}

// ---- creation ---------------------------------------------------------------

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // Every entry has a mnemonic and the desktop's standard shortcuts reach
    // the project commands.  Save, Save As and Close are the application's
    // commands of the same ids that the workbench menus carry; here they
    // are reachable also while no workbench is mounted.  The project
    // shortcuts work in the variables and functions windows too (not while
    // a modal dialog is open); Close and F1 stay with the main window, as
    // those windows have their own Escape and context help.
    auto standard = [](QAction* action, QKeySequence::StandardKey key) {
        // The desktop's own keys; where its theme defines none (a bare X
        // server), the keys the common desktops use.
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        if (keys.isEmpty()) {
            switch (key) {
            case QKeySequence::New: keys << QKeySequence(Qt::CTRL | Qt::Key_N); break;
            case QKeySequence::Open: keys << QKeySequence(Qt::CTRL | Qt::Key_O); break;
            case QKeySequence::Save: keys << QKeySequence(Qt::CTRL | Qt::Key_S); break;
            case QKeySequence::SaveAs: keys << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S); break;
            case QKeySequence::Close: keys << QKeySequence(Qt::CTRL | Qt::Key_W); break;
            case QKeySequence::Quit: keys << QKeySequence(Qt::CTRL | Qt::Key_Q); break;
            case QKeySequence::HelpContents: keys << QKeySequence(Qt::Key_F1); break;
            default: break;
            }
        }
        if (key == QKeySequence::Close) keys = ProjectCloseKeys();
        action->setShortcuts(keys);
        const bool main_window_only = key == QKeySequence::Close || key == QKeySequence::HelpContents;
        action->setShortcutContext(main_window_only ? Qt::WindowShortcut : Qt::ApplicationShortcut);
        return action;
    };
    file->addAction(standard(router_.CreateAction(QStringLiteral("&New Project"), ID_FILE_NEW_PROJECT, file,
                                                  QStringLiteral("Create a new Project\nNew")),
                             QKeySequence::New));
    file->addAction(standard(router_.CreateAction(QStringLiteral("&Open..."), ID_FILE_OPEN_PROJECT, file,
                                                  QStringLiteral("Open an existing project\nOpen")),
                             QKeySequence::Open));
    file->addAction(standard(router_.CreateAction(QStringLiteral("&Save"), ID_FILE_SAVE_PROJECT, file,
                                                  QStringLiteral("Save the active project\nSave")),
                             QKeySequence::Save));
    file->addAction(standard(router_.CreateAction(QStringLiteral("Save &As..."), ID_FILE_SAVE_PROJECT_AS, file),
                             QKeySequence::SaveAs));
    file->addAction(standard(router_.CreateAction(QStringLiteral("&Close"), ID_FILE_CLOSE_PROJECT, file),
                             QKeySequence::Close));
    file->addSeparator();
    file->addAction(router_.CreateAction(QStringLiteral("&Tutorials..."), ID_FILE_TUTORIALS, file,
                                         QStringLiteral("Load tutorial projects\nTutorials")));
    file->addSeparator();
    file->addAction(router_.CreateAction(QStringLiteral("P&rint Setup..."), ID_FILE_PRINT_SETUP, file));
    file->addSeparator();
    QAction* recent = router_.CreateAction(QStringLiteral("Recent &File"), ID_FILE_MRU_FIRST, file);
    recent->setObjectName(QStringLiteral("RecentFilePlaceholder"));
    file->addAction(recent);
    file->addSeparator();
    file->addAction(standard(router_.CreateAction(QStringLiteral("E&xit"), ID_FILE_EXIT, file), QKeySequence::Quit));
    // The recent entries replace the placeholder each time the menu opens
    // (before the router updates the menu's actions).
    connect(file, &QMenu::aboutToShow, this, [this, file] {
        QList<QAction*> actions = file->actions();
        QAction* anchor = nullptr;
        for (QAction* action : actions) {
            const int id = platform::ui::CommandRouter::CommandId(action);
            if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
                if (anchor == nullptr) anchor = action;
            }
        }
        if (anchor == nullptr) return;
        // The separator after the entries marks where they end.
        const int first = static_cast<int>(actions.indexOf(anchor));
        QAction* after = nullptr;
        for (int k = first; k < actions.size(); ++k) {
            const int id = platform::ui::CommandRouter::CommandId(actions[k]);
            if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) continue;
            after = actions[k];
            break;
        }
        for (int k = first; k < actions.size() && actions[k] != after; ++k) {
            file->removeAction(actions[k]);
            actions[k]->deleteLater();
        }
        CRecentFileList* list = app_.RecentFileList.get();
        if (list == nullptr || list->GetCount() == 0) {
            QAction* placeholder = router_.CreateAction(QStringLiteral("Recent &File"), ID_FILE_MRU_FIRST, file);
            placeholder->setEnabled(false);
            file->insertAction(after, placeholder);
            return;
        }
        for (int k = 0; k < list->GetCount(); ++k)
            file->insertAction(after, router_.CreateAction(list->GetDisplayName(k), ID_FILE_MRU_FIRST + k, file));
    });
    router_.BindMenu(file);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(router_.CreateAction(QStringLiteral("&Toolbar"), ID_VIEW_MAINBAR, view));
    view->addAction(router_.CreateAction(QStringLiteral("&Status Bar"), ID_VIEW_STATUSBAR, view));
    view->addAction(router_.CreateAction(QStringLiteral("Object &Explorer"), ID_VIEW_EXPLORER, view,
                                         QStringLiteral("Toggle Object Explorer\nObject Explorer")));
    for (QAction* action : view->actions()) action->setCheckable(true);
    router_.BindMenu(view);

    QMenu* project = bar->addMenu(QStringLiteral("&Project"));
    project->addAction(router_.CreateAction(QStringLiteral("&Configuration..."), ID_PROJECT_CONFIGURATION,
                                            project, QStringLiteral("Confugure the project\nConfiguration")));
    project->addSeparator();
    project->addAction(router_.CreateAction(QStringLiteral("&Variables..."), ID_PROJECT_VARIABLES, project,
                                            QStringLiteral("Set variables for the project\nVariables")));
    project->addAction(router_.CreateAction(QStringLiteral("&Special Functions..."), ID_PROJECT_ZORBELS,
                                            project,
                                            QStringLiteral("Set Special Functions for the Project\nSpecial Functions")));
    router_.BindMenu(project);

    // The window commands with the list of the open windows, present
    // whatever window is active (or none).
    window_menu_ = bar->addMenu(QStringLiteral("&Window"));
    window_menu_->setObjectName(QStringLiteral("WindowMenu"));
    window_menu_->addAction(router_.CreateAction(QStringLiteral("&Cascade"), ID_WINDOW_CASCADE, window_menu_));
    window_menu_->addAction(router_.CreateAction(QStringLiteral("&Tile"), ID_WINDOW_TILE_HORZ, window_menu_));
    window_menu_->addAction(router_.CreateAction(QStringLiteral("&Arrange Icons"), ID_WINDOW_ARRANGE, window_menu_));
    router_.BindMenu(window_menu_);
    connect(window_menu_, &QMenu::aboutToShow, this, [this] { ListChildWindows(window_menu_); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(standard(router_.CreateAction(QStringLiteral("&Help Topics..."), ID_HELP_FINDER, help),
                             QKeySequence::HelpContents));
    help->addAction(router_.CreateAction(QStringLiteral("&Index..."), ID_HELP_INDEX, help));
    help->addAction(router_.CreateAction(QStringLiteral("How to &Use..."), ID_HELP_USING, help));
    help->addSeparator();
    help->addAction(router_.CreateAction(QStringLiteral("&Tutorials..."), ID_FILE_TUTORIALS, help,
                                         QStringLiteral("Load tutorial projects\nTutorials")));
    help->addAction(router_.CreateAction(QStringLiteral("Sorvane on the &WEB..."), ID_HELP_SORVANE_WWW, help,
                                         QStringLiteral("Connect to the World Wide Web\nWWW")));
    help->addAction(router_.CreateAction(QStringLiteral("&About Sorvane..."), ID_APP_ABOUT, help));
    router_.BindMenu(help);

    // Shift+F1 asks for help as the tool bar's help button does.
    QAction* context_help = router_.CreateAction(QString(), ID_CONTEXT_HELP, this);
    context_help->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    addAction(context_help);
}

namespace {

constexpr const char* kWindowEntry = "sorvane_window_entry";

}  // namespace

void CMainFrame::ListChildWindows(QMenu* menu) const {
    for (QAction* action : menu->actions())
        if (action->property(kWindowEntry).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    QMdiArea* area = mdi_area_;
    if (area == nullptr) return;
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    if (windows.isEmpty()) return;
    menu->addSeparator()->setProperty(kWindowEntry, true);
    int n = 0;
    for (QMdiSubWindow* window : windows) {
        ++n;
        QString title = window->windowTitle();
        title.remove(QStringLiteral("[*]"));
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu->addAction((n < 10 ? QStringLiteral("&%1 ") : QStringLiteral("%1 ")).arg(n) + title);
        entry->setProperty(kWindowEntry, true);
        entry->setCheckable(true);
        entry->setChecked(window == area->activeSubWindow());
        const QPointer<QMdiSubWindow> target(window);
        connect(entry, &QAction::triggered, area, [area, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            area->setActiveSubWindow(target);
        });
    }
}

void CMainFrame::KeepWindowMenuBeforeHelp() {
    if (window_menu_ == nullptr) return;
    QAction* window = window_menu_->menuAction();
    const QList<QAction*> actions = menuBar()->actions();
    QAction* help = nullptr;
    for (QAction* action : actions)
        if (action->text() == QStringLiteral("&Help")) help = action;
    if (help == nullptr) return;
    const qsizetype at = actions.indexOf(help);
    if (at > 0 && actions.at(at - 1) == window) return;
    menuBar()->removeAction(window);
    menuBar()->insertAction(help, window);
}

void CMainFrame::CreateToolBar() {
    tool_bar_ = new glemmar::CToolBarWnd(this);
    tool_bar_->Create(this, MAIN_TOOLBAR_ID, true);
    QStyle* s = style();
    auto button = [](int id, const QIcon& icon, const char* prompt) {
        return glemmar::ToolBarButton{id, icon, QString::fromUtf8(prompt)};
    };
    std::vector<glemmar::ToolBarButton> buttons{
        button(ID_FILE_NEW_PROJECT, s->standardIcon(QStyle::SP_FileIcon), "Create a new Project\nNew"),
        button(ID_FILE_OPEN_PROJECT, s->standardIcon(QStyle::SP_DialogOpenButton), "Open an existing project\nOpen"),
        glemmar::ToolBarButton{},
        button(ID_FILE_SAVE_PROJECT, s->standardIcon(QStyle::SP_DialogSaveButton), "Save the active project\nSave"),
        glemmar::ToolBarButton{},
        button(57635, QIcon::fromTheme(QStringLiteral("edit-cut")), "Cut the selection\nCut"),
        button(57634, QIcon::fromTheme(QStringLiteral("edit-copy")), "Copy the selection\nCopy"),
        button(57637, QIcon::fromTheme(QStringLiteral("edit-paste")), "Insert Clipboard contents\nPaste"),
        glemmar::ToolBarButton{},
        button(ID_VIEW_EXPLORER, s->standardIcon(QStyle::SP_DirOpenIcon), "Toggle Object Explorer\nObject Explorer"),
        button(ID_PROJECT_VARIABLES, s->standardIcon(QStyle::SP_FileDialogDetailedView),
               "Set variables for the project\nVariables"),
        button(ID_PROJECT_ZORBELS, s->standardIcon(QStyle::SP_FileDialogContentsView),
               "Set Special Functions for the Project\nSpecial Functions"),
        glemmar::ToolBarButton{},
        button(ID_FILE_PRINT, s->standardIcon(QStyle::SP_ComputerIcon), "Print the active document\nPrint"),
        glemmar::ToolBarButton{},
        button(ID_APP_ABOUT, s->standardIcon(QStyle::SP_MessageBoxInformation),
               "Display program information\nAbout"),
        button(ID_CONTEXT_HELP, s->standardIcon(QStyle::SP_TitleBarContextHelpButton),
               "Display help for clicked on buttons, menus and windows\nHelp"),
        button(ID_HELP_SORVANE_WWW, s->standardIcon(QStyle::SP_DriveNetIcon), "Connect to the World Wide Web\nWWW"),
    };
    tool_bar_->LoadToolBar(buttons, router_);
    tool_bar_->EnableDocking(Qt::AllToolBarAreas);
    tool_bar_->DockTo(Qt::TopToolBarArea);
    tool_bar_->show();
}

void CMainFrame::CreateExplorerTree() {
    explorer_bar_ = new glemmar::CExplorerTree(this);
    explorer_bar_->OnInitExplorerTree();
    host_->explorer_tree = explorer_bar_;
}

void CMainFrame::CreateStatusBar() {
    status_bar_ = statusBar();
    status_text_ = new QLabel(QString::fromUtf8(SORVANE_IDLE_PROMPT), status_bar_);
    status_text_->setObjectName(QStringLiteral("MessagePane"));
    status_bar_->addWidget(status_text_, 1);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(QString::fromLatin1(indicator), status_bar_);
        pane->setEnabled(false);
        status_bar_->addPermanentWidget(pane);
    }
    host_->status_bar = status_bar_;
}

void CMainFrame::CreateFontContainer() { font_container_->Create(this); }

void CMainFrame::CreateConfigurationDlg() {
    if (configuration_dlg_ != nullptr) return;
    configuration_dlg_ = new CConfigurationDlg(*this);
    // The window exists from here on (hidden until shown): its buttons act.
    configuration_dlg_->OnInitDialog();
    configuration_dlg_->hide();
}

void CMainFrame::CreateVariablesDlg() {
    if (!tables_) tables_ = std::make_unique<ProjectTables>(*this);
    variables_node_ = tables_->CreateVariables();
    host_->var_container = tables_->VarContainer();
}

void CMainFrame::CreateZorbelsDlg() {
    if (!tables_) tables_ = std::make_unique<ProjectTables>(*this);
    functions_node_ = tables_->CreateFunctions("Zorbels.dll");
    host_->fun_container = tables_->FunContainer();
}

glemmar::CVarContainer* CMainFrame::GetVarContainer() const {
    return tables_ ? tables_->VarContainer() : nullptr;
}

glemmar::CFunContainer* CMainFrame::GetFunContainer() const {
    return tables_ ? tables_->FunContainer() : nullptr;
}

// ---- status indication --------------------------------------------------

QString CMainFrame::GetStatusText() const { return status_text_ != nullptr ? status_text_->text() : QString(); }

void CMainFrame::BeginWaitTimer(const QString& text) {
    if (wait_depth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    ContinueWaitTimer(text);
}

void CMainFrame::ShowStatusText(const QString& text) {
    if (status_text_ != nullptr) status_text_->setText(text.isEmpty() ? QString::fromUtf8(SORVANE_IDLE_PROMPT) : text);
}

void CMainFrame::ShowRunStatus(const QString& window, const QString& text) {
    const auto it = std::find_if(run_status_.begin(), run_status_.end(), [&](const auto& e) { return e.first == window; });
    if (text.isEmpty()) {
        if (it != run_status_.end()) run_status_.erase(it);
    } else if (it != run_status_.end()) {
        it->second = text;
    } else {
        run_status_.emplace_back(window, text);
    }
    ShowStatusText(RunStatusText());
}

QString CMainFrame::RunStatusText() const {
    QStringList lines;
    for (const auto& [name, progress] : run_status_) lines << name + QStringLiteral(": ") + progress;
    // A row each: two runs' lines side by side do not fit a window's width.
    return lines.join(QLatin1Char('\n'));
}

void CMainFrame::ContinueWaitTimer(const QString& text) {
    if (status_text_ != nullptr) status_text_->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CMainFrame::EndWaitTimer(const QString& text) {
    if (!text.isEmpty()) {
        ContinueWaitTimer(text);
        QElapsedTimer timer;
        timer.start();
        const qint64 wait = static_cast<qint64>(2000 * wait_scale_);
        while (timer.elapsed() < wait) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
            QThread::msleep(10);
        }
    }
    if (wait_depth_ > 0 && --wait_depth_ == 0) QApplication::restoreOverrideCursor();
    // A load or store that ends while engines run gives the bar back to
    // their progress lines, not to the idle prompt.
    ShowStatusText(RunStatusText());
}

// ---- variable lists -----------------------------------------------------------

void CMainFrame::AddVariableListWnd(QComboBox* list, QWidget* owner) {
    for (std::size_t i = 1; i < variable_lists_.size(); ++i)
        if (variable_lists_[i] == list) return;
    variable_lists_.emplace_back(list);
    variable_list_owners_.emplace_back(owner);
}

void CMainFrame::RemoveVariableListWnd(QComboBox* list, QWidget*) {
    for (std::size_t i = 1; i < variable_lists_.size(); ++i) {
        if (variable_lists_[i] == list) {
            variable_lists_.erase(variable_lists_.begin() + static_cast<std::ptrdiff_t>(i));
            variable_list_owners_.erase(variable_list_owners_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void CMainFrame::RecreateVariableLists() {
    if (tables_) tables_->RecreateVariableLists();
    auto* table = dynamic_cast<CVariablesWnd*>(GetVarContainer());
    for (std::size_t i = 1; i < variable_lists_.size(); ++i)
        if (auto* list = qobject_cast<CVariableList*>(variable_lists_[i].data())) list->Refill(table);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    // Each dropped file is opened as a project, as by the command line.
    const QList<QUrl> urls = e->mimeData()->urls();
    e->acceptProposedAction();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) app_.OpenDocumentFile(url.toLocalFile().toStdString());
}

// ---- title ---------------------------------------------------------------------

void CMainFrame::SetLockedTitle(const QString& title) {
    title_base_ = title;
    title_lock_ = 0;
    // No project, nothing to mark: unsaved table edits are asked about on
    // closing all the same.
    const bool no_project = title == QStringLiteral("Sorvane - No active projects");
    locked_title_ = title_modified_ && !no_project ? title + QLatin1Char('*') : title;
    setWindowTitle(locked_title_);
    title_lock_ = 1;
}

void CMainFrame::ShowModifiedInTitle(bool modified) {
    if (modified == title_modified_) return;
    title_modified_ = modified;
    SetLockedTitle(title_base_);
}

void CMainFrame::SetProjectModified(bool modified) {
    project_modified_ = modified ? 1 : 0;
    ShowModifiedInTitle(IsProjectModified() != 0);
}

bool CMainFrame::event(QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange && title_lock_ != 0 && windowTitle() != locked_title_) {
        // A title change not made by the project operations is undone.
        setWindowTitle(locked_title_);
        return true;
    }
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(e);
        if (message->message() >= glemmar::UM_IMPORT_DATA && message->message() <= glemmar::UM_IMPORT_SCENE) {
            RelayWindowMessage(message->message(), message->wparam(), message->lparam());
            return true;
        }
    }
    return glemmar::CExplorerFrame::event(e);
}

void CMainFrame::RelayWindowMessage(int message, std::uintptr_t wparam, std::intptr_t lparam) {
    // A copy: a plug-in may mount or dismount while it handles the message.
    std::vector<QPointer<QWidget>> windows;
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].window) windows.push_back(plugins_[i].window);
    for (const QPointer<QWidget>& window : windows) {
        if (!window) continue;
        WindowMessageEvent event(message, wparam, lparam);
        QCoreApplication::sendEvent(window, &event);
    }
}

// ---- commands --------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    if (explorer_bar_ != nullptr && explorer_bar_->OnCmdMsg(id, ui)) return true;
    std::vector<QPointer<QWidget>> windows;
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].window) windows.push_back(plugins_[i].window);
    for (const QPointer<QWidget>& window : windows) {
        auto* target = dynamic_cast<platform::ui::CommandTarget*>(window.data());
        if (target != nullptr && target->OnCmdMsg(id, ui)) return true;
    }
    if (mdi_area_ != nullptr) {
        if (QMdiSubWindow* child = mdi_area_->activeSubWindow()) {
            if (auto* target = dynamic_cast<platform::ui::CommandTarget*>(child->widget()))
                if (target->OnCmdMsg(id, ui)) return true;
            if (auto* target = dynamic_cast<platform::ui::CommandTarget*>(child))
                if (target->OnCmdMsg(id, ui)) return true;
        }
    }
    if (platform::ui::CommandTarget::OnCmdMsg(id, ui)) return true;
    return app_.OnCmdMsg(id, ui);
}

namespace {
void ToggleBar(QWidget* bar) {
    if (bar == nullptr) return;
    bar->setVisible(!bar->isVisible());
}
}  // namespace

void CMainFrame::OnViewMainBar() { ToggleBar(tool_bar_); }
void CMainFrame::OnViewStatusBar() { ToggleBar(status_bar_); }
void CMainFrame::OnViewExplorer() { ToggleBar(explorer_bar_); }

void CMainFrame::OnProjectConfiguration() {
    if (configuration_dlg_ == nullptr) return;
    if (configuration_dlg_->isHidden()) configuration_dlg_->show();
    configuration_dlg_->raise();
    configuration_dlg_->activateWindow();
}

void CMainFrame::OnProjectVariables() {
    if (tables_) tables_->ShowVariables();
}

void CMainFrame::OnProjectZorbels() {
    if (tables_) tables_->ShowFunctions();
}

void CMainFrame::OnWindowArrange() {
    int left = 0;
    for (QMdiSubWindow* child : mdi_area_->subWindowList()) {
        if (!child->isMinimized()) continue;
        child->move(left, mdi_area_->viewport()->height() - child->height());
        left += child->width();
    }
}

namespace {
std::filesystem::path HelpFolder() { return platform::installation_root() / "share" / "sorvane" / "help"; }

// Opens a help page in the desktop's browser; a local page that is not
// installed, or no browser, is said in a message that names the page.
void OpenHelpUrl(const QUrl& url) {
    if (url.isLocalFile()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(url.toLocalFile().toStdString(), error)) {
            platform::ask("The help page " + url.toLocalFile().toStdString() + " is missing from the installation.",
                          platform::PromptKind::ok, platform::PromptSeverity::warning);
            return;
        }
    }
    if (!QDesktopServices::openUrl(url)) {
        const std::string where = url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
        platform::ask("No web browser could be started to show the help.\nOpen " + where + " in a browser to read it.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
    }
}
}  // namespace

void CMainFrame::OnHelpSorvaneWWW() {
    // The user guide installed with the suite, unless the settings name
    // another page.
    std::string page = app_.Settings().GetProfileString("Settings", "szHelpPage");
    const std::filesystem::path guide = HelpFolder() / "index.html";
    OpenHelpUrl(page.empty() ? QUrl::fromLocalFile(QString::fromStdString(guide.string())) : QUrl(Q(page)));
}

namespace {
// Desktop openers pass a file to the browser without the fragment of its
// URL: a small page in the user's cache leads the browser to the topic.
QUrl TopicPage(const QUrl& topic) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return topic;
    const std::filesystem::path folder = std::filesystem::path(cache.toStdString()) / "sorvane";
    const std::filesystem::path page = folder / "help-topic.html";
    const std::string target = topic.toString(QUrl::FullyEncoded).toStdString();
    try {
        std::filesystem::create_directories(folder);
        platform::replace_file_atomically(page, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                                "<meta http-equiv=\"refresh\" content=\"0; url=" + target + "\">"
                                                "<title>Sorvane help</title></head>\n<body><a href=\"" + target +
                                                    "\">Sorvane help</a></body></html>\n");
    } catch (const std::exception&) {
        return topic;
    }
    return QUrl::fromLocalFile(QString::fromStdString(page.string()));
}
}  // namespace

bool CMainFrame::HasHelpTopic(std::uint32_t context) {
    // What's This asks at every move of the pointer: the page of control
    // topics is read again only when it changed.  Without the page nothing
    // has a topic.
    if (context < platform::ui::HELP_CONTEXT_BASE) return false;
    static std::string text;
    static std::filesystem::file_time_type read_at;
    const std::filesystem::path file = HelpFolder() / "controls.html";
    std::error_code error;
    const std::filesystem::file_time_type changed = std::filesystem::last_write_time(file, error);
    if (error) return false;
    if (text.empty() || changed != read_at) {
        std::ifstream page(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>());
        read_at = changed;
    }
    return text.find("id=\"c" + std::to_string(context - platform::ui::HELP_CONTEXT_BASE) + "\"") != std::string::npos;
}

void CMainFrame::OnContextHelp(std::uint32_t context) {
    // The topics of dialog controls and pages share one page; each has an
    // anchor named after its id, the context less the context base.
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((HelpFolder() / "controls.html").string()));
    if (context < platform::ui::HELP_CONTEXT_BASE) {
        OpenHelpUrl(url);
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(url.toLocalFile().toStdString(), error)) {
        OpenHelpUrl(url);  // says that it is missing
        return;
    }
    url.setFragment(QStringLiteral("c%1").arg(context - platform::ui::HELP_CONTEXT_BASE));
    OpenHelpUrl(TopicPage(url));
}

QMenu* CMainFrame::FindMenu(const QString& title) const {
    for (QAction* action : menuBar()->actions())
        if (action->menu() != nullptr && action->text() == title) return action->menu();
    return nullptr;
}

void CMainFrame::RebuildPluginMenu(const QString& title, int keep, const std::vector<SorvaneMenuEntry>& entries,
                                   bool view_entries) {
    QMenu* menu = FindMenu(title);
    if (menu == nullptr) return;
    QList<QAction*> actions = menu->actions();
    // The wanted tail of the menu: 0 for a separator, else the command id.
    std::vector<std::pair<int, std::string>> wanted;
    {
        std::size_t at = 1;
        for (std::size_t i = 1; i < plugins_.size(); ++i) {
            const int count = view_entries ? plugins_[i].view_count : plugins_[i].project_count;
            if (count == 0) continue;
            wanted.emplace_back(0, std::string());
            for (int k = 0; k < count && at < entries.size(); ++k, ++at) wanted.emplace_back(entries[at].id, entries[at].text);
        }
    }
    // Nothing is rebuilt while the menu already shows those entries (the
    // update runs at idle time too).
    if (actions.size() - keep == static_cast<qsizetype>(wanted.size())) {
        bool same = true;
        for (std::size_t k = 0; k < wanted.size() && same; ++k) {
            QAction* action = actions[keep + static_cast<qsizetype>(k)];
            same = wanted[k].first == 0 ? action->isSeparator()
                                        : platform::ui::CommandRouter::CommandId(action) == wanted[k].first &&
                                              action->text().toStdString() == wanted[k].second;
        }
        if (same) return;
    }
    for (int k = keep; k < actions.size(); ++k) {
        menu->removeAction(actions[k]);
        actions[k]->deleteLater();
    }
    std::size_t next = 1;
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        const int count = view_entries ? plugins_[i].view_count : plugins_[i].project_count;
        if (count == 0) continue;
        menu->addSeparator();
        for (int k = 0; k < count && next < entries.size(); ++k, ++next)
            menu->addAction(router_.CreateAction(Q(entries[next].text), entries[next].id, menu));
    }
}

// ---- closing ------------------------------------------------------------------------

void CMainFrame::RecordPlacement() {
    app_.LastWindowStatus = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    app_.LastWindowRect = platform::CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool CMainFrame::CloseFrame() {
    if (closed_) return true;
    SaveBarState("BarStates");
    SaveToolBars("ToolBars");
    // Unsaved changes are asked about even without plug-ins: the variables
    // and functions tables belong to the project too.
    if (GetPluginCount() > 0 || IsProjectModified() != 0) {
        app_.OnFileCloseProject();
        if (!app_.ProjectClosed) return false;
    }
    if (configuration_dlg_ != nullptr) {
        CConfigurationDlg* dialog = configuration_dlg_;
        configuration_dlg_ = nullptr;
        delete dialog;
    }
    if (tables_) {
        tables_->Destroy();
        if (explorer_bar_ != nullptr) {
            explorer_bar_->DeleteItem(variables_node_);
            explorer_bar_->DeleteItem(functions_node_);
        }
        variables_node_ = functions_node_ = nullptr;
        host_->var_container = nullptr;
        host_->fun_container = nullptr;
        tables_.reset();
    }
    RecordPlacement();
    closed_ = true;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    if (CloseFrame())
        e->accept();
    else
        e->ignore();
}
