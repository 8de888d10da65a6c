#pragma once
// CMainFrame: the one main window of the suite.  It hosts the object
// explorer (it is a Glemmar CExplorerFrame), the MDI area, the tool bar and
// the status bar, the three auxiliary windows (configuration dialog,
// variables window, special-functions window) and the table of mounted
// workbench plug-ins with their menu entries.  It routes commands to the
// plug-in windows, relays window messages between them, keeps its window
// title under its own control and reads and writes project files.
//
// Plug-ins are kept in parallel tables indexed 1..N (element 0 is an unused
// placeholder); a plug-in's index is its position in mounting order.

#include <cstdint>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "frame/project_records.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_frame.h"
#include "platform/dynamic_library.h"
#include "platform/ui/command_router.h"

class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;

namespace glemmar {
class CExplorerTree;
class CToolBarWnd;
}  // namespace glemmar

class CSorvaneApp;
class CConfigurationDlg;
class ProjectTables;

// The idle text of the status bar.
inline constexpr const char* SORVANE_IDLE_PROMPT = "For Help, press F1";

// One mounted plug-in: a row of the parallel tables.
struct SorvanePlugin {
    std::string library_file;               // exactly as mounted (stored in projects)
    std::shared_ptr<platform::DynamicLibrary> library;
    std::string module_path;                // the module file it was loaded from
    fenwic::HTREEITEM node = nullptr;       // its explorer node, null for none
    QPointer<QWidget> window;               // the workbench window
    LoadSorvaneWndFn* load = nullptr;
    StoreSorvaneWndFn* store = nullptr;
    RemoveSorvaneWndFn* remove = nullptr;
    IsSorvaneWndModifiedFn* is_modified = nullptr;
    ProcessTreeMessagesFn* tree_messages = nullptr;
    ResetTmpDirFn* reset_tmp_dir = nullptr;
    ChangeVariablesFn* change_variables = nullptr;
    QueryCloseSorvaneWndFn* query_close = nullptr;
    int view_count = 0;
    int project_count = 0;
};

// A plug-in menu entry.
struct SorvaneMenuEntry {
    std::string text;
    int id = -1;
};

class CMainFrame : public glemmar::CExplorerFrame, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    // Builds the window with its tool bar, explorer bar, status bar and
    // menus (the creation steps); the auxiliary windows come later through
    // the Create... functions.  The window is placed at the application's
    // last main-window rectangle.
    explicit CMainFrame(CSorvaneApp& app);
    ~CMainFrame() override;

    CSorvaneApp& App() const noexcept { return app_; }
    platform::ui::CommandRouter& Router() noexcept { return router_; }

    // ---- start-up (called by the application in this order) -------------
    void CreateFontContainer();
    void CreateConfigurationDlg();
    void CreateVariablesDlg();
    void CreateZorbelsDlg();

    // ---- accessors -----------------------------------------------------
    glemmar::CFontContainer* GetFontContainer() const noexcept { return host_->font_container; }
    glemmar::CVarContainer* GetVarContainer() const;
    glemmar::CFunContainer* GetFunContainer() const;
    glemmar::CExplorerTree* GetExplorerBar() const noexcept { return explorer_bar_; }
    glemmar::CToolBarWnd* GetToolBar() const noexcept { return tool_bar_; }
    QStatusBar* GetStatusBar() const noexcept { return status_bar_; }
    QMdiArea* GetMdiArea() const noexcept { return mdi_area_; }
    CConfigurationDlg* GetConfigurationDlg() const noexcept { return configuration_dlg_; }
    ProjectTables* GetProjectTables() const noexcept { return tables_.get(); }
    glemmar::CContainer& GetHostInformation() noexcept { return *host_; }
    fenwic::HTREEITEM GetVariablesNode() const noexcept { return variables_node_; }
    fenwic::HTREEITEM GetFunctionsNode() const noexcept { return functions_node_; }
    // Text of the status bar's message pane.
    QString GetStatusText() const;

    // ---- status indication for long operations -------------------------
    void BeginWaitTimer(const QString& text);
    void ContinueWaitTimer(const QString& text);
    // A non-empty text is shown for 2 s first (scaled by SetWaitScale).
    void EndWaitTimer(const QString& text);
    // The message pane's text alone, for news that the event loop brings
    // (a running engine's progress): it does not run the event loop, which
    // is reading the engine's output at that moment.  "" shows the idle
    // prompt.
    void ShowStatusText(const QString& text);
    // The progress of the run in the window `window`: one line per running
    // window, a row each in the order they started, "window: text" each; "" takes the
    // window's line away (its run ended).  With no line left the idle
    // prompt shows.
    void ShowRunStatus(const QString& window, const QString& text);
    // The running windows' lines as ShowRunStatus shows them ("" with none).
    QString RunStatusText() const;
    // Scales the pauses of EndWaitTimer (tests use 0).
    void SetWaitScale(double scale) noexcept { wait_scale_ = scale; }

    // ---- variable lists --------------------------------------------------
    void AddVariableListWnd(QComboBox* list, QWidget* owner);
    void RemoveVariableListWnd(QComboBox* list, QWidget* owner);
    void RecreateVariableLists();
    int GetVariableListCount() const noexcept { return static_cast<int>(variable_lists_.size()) - 1; }

    // ---- tool-bar layout in the settings ------------------------------
    void SaveToolBars(const std::string& section);
    int LoadToolBars(const std::string& section);
    // The frame's bar state (docking and visibility) under a section.
    void SaveBarState(const std::string& section);
    void LoadBarState(const std::string& section);

    // ---- window title ----------------------------------------------------
    // Sets the title with the lock lifted for this one change.  While the
    // project has unsaved changes the title ends in "*".
    void SetLockedTitle(const QString& title);
    // Shows or drops the "*" of unsaved changes.
    void ShowModifiedInTitle(bool modified);
    bool IsTitleLocked() const noexcept { return title_lock_ != 0; }

    // ---- plug-ins (mounting and dismounting) ---------------------------
    void CreateSorvaneDll(const std::string& library_file);
    // Dismounting a workbench by hand changes the project; closing the
    // project dismounts them all without a change to mark.
    void RemoveSorvaneDll(const std::string& library_file) { DismountSorvaneDll(library_file, true); }
    void ResetTmpDir(const std::string& directory);
    void OnChangeVariableValue(const std::string& variable_name);
    int ProcessExplorerTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) override;
    void OnFrameSize(int type, int width, int height) override;

    int GetPluginCount() const noexcept { return static_cast<int>(plugins_.size()) - 1; }
    // Plug-in i, 1..GetPluginCount().
    const SorvanePlugin& GetPlugin(int index) const { return plugins_.at(static_cast<std::size_t>(index)); }
    // The index of the plug-in mounted under exactly that name, 0 for none.
    int FindPlugin(const std::string& library_file) const;
    // Menu entries of all plug-ins, 1-based (element 0 a placeholder).
    const std::vector<SorvaneMenuEntry>& ViewEntries() const noexcept { return view_entries_; }
    const std::vector<SorvaneMenuEntry>& ProjectEntries() const noexcept { return project_entries_; }

    // Relays a workbench message (35018..35020) to every plug-in window.
    void RelayWindowMessage(int message, std::uintptr_t wparam, std::intptr_t lparam);

    // ---- projects ----------------------------------------------------------
    // libraries: 1-based, element 0 is not read.
    void CreateSorvaneProject(const std::string& configuration, int count,
                              const std::vector<std::string>& libraries, const std::string& path);
    // False when the file could not be written (the old file is kept).
    bool StoreSorvaneProject(const std::string& path);
    // True when the whole project was read.  Otherwise the message has
    // been shown and no project is open (whatever was mounted for it is
    // dismounted, the configuration name is the one before), so that
    // nothing can later be saved over the file that was refused.
    bool LoadSorvaneProject(const std::string& path);
    void RemoveSorvaneProject();
    // Asks every plug-in that wants to be asked whether the project may
    // close now (a run going on, say); false as soon as one says no.
    bool QueryCloseProject();
    int IsProjectModified() const;
    void SetProjectModified(bool modified = true);
    const std::string& GetConfigurationName() const noexcept { return configuration_name_; }
    void SetConfigurationName(const std::string& name) { configuration_name_ = name; }

    // ---- the menus (for the update handlers and tests) -----------------
    QMenu* FindMenu(const QString& title) const;
    // Lists the open child windows at the end of a menu, numbered, the
    // active one checked; choosing one activates it (restored when it was
    // minimised).  The entries of an earlier listing are replaced.
    void ListChildWindows(QMenu* menu) const;

    // ---- command handlers of the frame -----------------------------------
    void OnViewMainBar();
    void OnViewStatusBar();
    void OnViewExplorer();
    void OnProjectConfiguration();
    void OnProjectVariables();
    void OnProjectZorbels();
    void OnHelpSorvaneWWW();
    // "&Arrange Icons": the minimised windows in a row along the bottom.
    void OnWindowArrange();
    // A help request of a dialog control or page (F1, What's This): the
    // installed page of control topics at the context's anchor.
    void OnContextHelp(std::uint32_t context);
    // Whether the page of control topics has an anchor for the context.
    static bool HasHelpTopic(std::uint32_t context);

    // Offers a command to the explorer bar and the plug-in windows first,
    // then to the frame's own handlers.
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;

    // The close sequence without a close event: saves the bar layout,
    // closes the project (may be refused) and tears down the auxiliary
    // windows.  True when the window may close.
    bool CloseFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    // "&Window" stays right before "&Help" whatever menus the workbenches
    // put in before it.
    void KeepWindowMenuBeforeHelp();
    void CreateToolBar();
    void CreateExplorerTree();
    void CreateStatusBar();
    void RebuildPluginMenu(const QString& title, int keep, const std::vector<SorvaneMenuEntry>& entries,
                           bool view_entries);
    void SetProjectTitle(const std::string& path);
    void StoreProjectTo(platform::Archive& archive);
    void RecordPlacement();
    void DismountSorvaneDll(const std::string& library_file, bool marks_change);

    CSorvaneApp& app_;
    platform::ui::CommandRouter router_;
    int title_lock_ = 1;
    QString locked_title_;
    QString title_base_;      // the title without the mark of unsaved changes
    bool title_modified_ = false;
    int project_modified_ = 0;
    std::string configuration_name_ = "Sorvane";
    CConfigurationDlg* configuration_dlg_ = nullptr;
    std::unique_ptr<glemmar::CFontContainer> font_container_;
    std::unique_ptr<glemmar::CContainer> host_;
    std::vector<SorvanePlugin> plugins_;
    std::vector<SorvaneMenuEntry> view_entries_;
    std::vector<SorvaneMenuEntry> project_entries_;
    fenwic::HTREEITEM variables_node_ = nullptr;
    fenwic::HTREEITEM functions_node_ = nullptr;
    std::unique_ptr<ProjectTables> tables_;
    std::vector<QPointer<QComboBox>> variable_lists_;
    std::vector<QPointer<QWidget>> variable_list_owners_;
    QStatusBar* status_bar_ = nullptr;
    QLabel* status_text_ = nullptr;
    glemmar::CToolBarWnd* tool_bar_ = nullptr;
    glemmar::CExplorerTree* explorer_bar_ = nullptr;
    QMdiArea* mdi_area_ = nullptr;
    QMenu* window_menu_ = nullptr;
    std::vector<std::pair<QString, QString>> run_status_;  // (window, progress)
    double wait_scale_ = 1.0;
    int wait_depth_ = 0;
    bool closed_ = false;
};

// The main frame of the running application, or null.
CMainFrame* GetMainFrame();
