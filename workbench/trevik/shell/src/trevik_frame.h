#pragma once
// The scene workbench's one window: a hidden child of the main window that
// owns everything the workbench has.  It keeps what the host gave it at
// mounting, the five kinds of workbench windows in 1-based lists with their
// explorer branches, the bars, the customisation records and the shared
// cell clipboard; it handles the workbench's commands and the hand-over
// messages of the other workbenches.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>

#include "custom_records.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tool_bar_wnd.h"
#include "progress_bar.h"
#include "fenwic/handles.h"
#include "editor_bars.h"
#include "platform/ui/command_router.h"
#include "trevik/data_connection.h"
#include "trevik/gl_busy.h"
#include "trevik/project_block.h"
#include "trevik/table_clipboard.h"
#include "window_kinds.h"

class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QToolBar;
class QTreeWidget;

namespace glemmar {
struct CContainer;
class CExplorerTree;
class CFontContainer;
class CFunContainer;
class CImportData;
class CImportPage;
class CImportScene;
class CToolBarWnd;
class CVarContainer;
}  // namespace glemmar
namespace platform {
class Archive;
}

namespace trevik {

class CDataFrm;
class CDataView;
class CProgressBar;
class CColumnList;

using fenwic::HTREEITEM;

// Command ids of the workbench.
inline constexpr int ID_NEW_DATA_TABLE = 38002;
inline constexpr int ID_NEW_PLOT_PAGE = 37345;
inline constexpr int ID_NEW_SCENE = 38003;
inline constexpr int ID_NEW_FORM = 37347;
inline constexpr int ID_NEW_FITS = 37348;
inline constexpr int ID_TREVIK_BAR = 37365;
inline constexpr int ID_PLOT_TOOLBAR = 37366;
inline constexpr int ID_RESIZE_BAR = 37367;

// One window of a kind: entry i of the parallel lists.
struct WindowEntry {
    QPointer<QWidget> frame;
    std::string name;
    HTREEITEM item = nullptr;
};

class CTrevikFrame : public QWidget, public platform::ui::CommandTarget, public TableDirectory {
    Q_OBJECT
public:
    CTrevikFrame(const glemmar::CContainer& host, QWidget* main_window);
    ~CTrevikFrame() override;

    // Root nodes, bars and the windows created at start; false when they
    // could not be made.
    bool InitTree();
    // Commands reach the handlers through here; an error a handler raises
    // is reported and goes no further.
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;
    // The "&Table" menu of the main window while a data table is active.
    QMenu* GetTableMenu() const { return table_menu_; }

    // ---- windows --------------------------------------------------------
    // An empty name gives the default name (base, blank, running number of
    // at least two digits).  Null when the kind is not in this build (the
    // user is told) or the window could not be made.
    CDataFrm* NewDataTable(const std::string& name);
    QWidget* NewWindow(WindowKind kind, const std::string& name, const std::string& first_text = {},
                       const std::string& second_text = {});
    // Removes a window's entries and its explorer item (the window itself
    // is closing); null removes every entry of the kind.
    void RemoveWindow(WindowKind kind, QWidget* frame);
    void RemoveDataTable(CDataFrm* frame);
    // Closes every window and releases the bars.
    void CloseAll();

    int Count(WindowKind kind) const { return static_cast<int>(lists_[index(kind)].size()) - 1; }
    const WindowEntry& Entry(WindowKind kind, int i) const { return lists_[index(kind)].at(static_cast<std::size_t>(i)); }
    int RunningNumber(WindowKind kind) const { return running_[index(kind)]; }
    CDataView* DataView(int i) const;
    CDataFrm* DataFrame(int i) const;
    int FindDataViewIndex(const CDataView* view) const;
    // The workbench name of a window, as its explorer item shows it.
    void RenameWindow(WindowKind kind, int i, const std::string& name);
    bool HasKind(WindowKind kind) const { return kind == WindowKind::data_table || handlers_[index(kind)] != nullptr; }

    // TableDirectory: the data tables in list order.
    int TableCount() const override { return Count(WindowKind::data_table); }
    DataTable* TableAt(int i) const override;
    std::string TableName(int i) const override { return Entry(WindowKind::data_table, i).name; }
    std::string ReceivedAs(const std::string& record_name) const override;

    // ---- project block --------------------------------------------------
    void StoreWorkbench(platform::Archive& archive);
    // Reads the block after the version, in the form of that version.  A
    // damaged block (a record cut short, bytes that do not match their
    // digest) throws platform::ArchiveError naming the record, after every
    // window this load created is closed again: nothing is half-loaded.
    void LoadWorkbench(platform::Archive& archive, BlockForm form);

    // ---- hand-over records ----------------------------------------------
    void OnImportData(const glemmar::CImportData& record);
    void OnImportPage(const glemmar::CImportPage& record);
    void OnImportScene(const glemmar::CImportScene& record);

    // ---- explorer events ------------------------------------------------
    struct Owner {
        WindowKind kind = WindowKind::data_table;
        int index = -1;  // 1-based, -1 for none
    };
    Owner FindTreeItemOwner(HTREEITEM item) const;
    int ProcessTreeMessages(int code, HTREEITEM item, HTREEITEM other);
    // Shows the frame (restored when minimised) as the active one.
    static void BringForward(QMdiSubWindow* frame);

    // ---- services -------------------------------------------------------
    glemmar::CExplorerTree* GetExplorer() const { return explorer_; }
    QTreeWidget* GetTreeCtrl() const;
    glemmar::CFontContainer* GetFontContainer() const { return fonts_; }
    glemmar::CVarContainer* GetVarContainer() const { return variables_; }
    glemmar::CFunContainer* GetFunContainer() const { return functions_; }
    std::string GetAppDir() const { return app_dir_; }
    std::string GetTmpDir() const { return tmp_dir_; }
    void SetTmpDir(const std::string& directory) { tmp_dir_ = directory; }
    void ChangeVariables(const std::string& name);
    QMdiArea* GetMdiArea() const { return mdi_area_; }
    QWidget* GetMainWindow() const { return main_window_; }

    CDataCustom& GetDataCustom() { return data_custom_; }
    CPageCustom& GetPageCustom() { return page_custom_; }
    CSceneCustom& GetSceneCustom() { return scene_custom_; }
    CFormGNCustom& GetFormCustom() { return form_custom_; }
    CFitsGNCustom& GetFitsCustom() { return fits_custom_; }
    TableClipboard& GetTableClipboard() { return table_clipboard_; }
    // The text this workbench last put on the system clipboard with the
    // cell clipboard; a paste of other text pastes that text.
    QString& ClipboardText() { return clipboard_text_; }

    int SetModified(int flag);
    // Cells of a data table changed: the windows that draw bound data draw
    // again, so a curve follows its cells without Refresh.
    void DataChanged();
    int IsModified() const { return modified_; }
    GLBusyFlag& GLBusy() { return gl_busy_; }
    int LockGL() { return gl_busy_.TryTake() ? 1 : 0; }
    int UnlockGL() {
        gl_busy_.Release();
        return 1;
    }

    // Progress rows and status texts.
    int BeginProgress(const std::string& text, int lower, int upper);
    void StepProgress(int level, int position);
    int EndProgress(int level);
    CProgressBar* GetProgressBar() const { return progress_bar_; }
    void SetStatusText(int pane, const std::string& text, int update = 1);
    void BeginStatusMessage(const std::string& text);
    int EndStatusMessage(const std::string& text);
    void SetMessageText(const std::string& text) { SetStatusText(0, text); }
    // Scales the 2-second stay of a final status text (tests use 0).
    void SetStatusPause(double scale) { status_pause_ = scale; }

    void RegisterColumnList(CColumnList* list);
    void UnregisterColumnList(CColumnList* list);
    void RefreshColumnLists();

    // An explorer image by name, made once (the tree shares images by name).
    int TreeImage(const char* name, unsigned colour);
    QToolBar* GetTrevikBar() const;
    QToolBar* GetPlotBar() const;
    QToolBar* GetAlignmentBar() const;

protected:
    bool event(QEvent* event) override;

private:
    static std::size_t index(WindowKind kind) { return static_cast<std::size_t>(kind); }
    HTREEITEM InsertWindowItem(WindowKind kind, const std::string& name);
    void OnNewWindowCommand(WindowKind kind);
    void ToggleBar(QWidget* bar);
    void CreateBars();
    // A bar of page and scene editor commands, bound to the main window's
    // command router.
    glemmar::CToolBarWnd* EditorBar(int id, std::span<const EditorButton> buttons, bool visible);
    // Items whose records did not keep their bytes are left out and named
    // in `damaged`.
    void ReadItemsOfKind(platform::Archive& archive, WindowKind kind, BlockForm form, std::vector<std::string>& damaged);

    QPointer<QWidget> main_window_;
    QPointer<QMdiArea> mdi_area_;
    QPointer<glemmar::CExplorerTree> explorer_;
    QPointer<QStatusBar> status_bar_;
    glemmar::CFontContainer* fonts_;
    glemmar::CVarContainer* variables_;
    glemmar::CFunContainer* functions_;
    HTREEITEM plugin_node_;
    std::string app_dir_, tmp_dir_;

    // Constructed in this order; each reads its section.
    CSceneCustom scene_custom_;
    CDataCustom data_custom_;
    CPageCustom page_custom_;
    CFormGNCustom form_custom_;
    CFitsGNCustom fits_custom_;
    TableClipboard table_clipboard_;
    QString clipboard_text_;

    std::array<std::vector<WindowEntry>, kWindowKindCount> lists_;
    // Hand-overs received as a new table beside a kept one: the record's
    // table name and the name it was received under.
    std::map<std::string, std::string> received_as_;
    // A name of the kind not yet taken: `base`, else "base (2)", "base (3)" ...
    std::string FreeName(WindowKind kind, const std::string& base) const;
    std::array<int, kWindowKindCount> running_{};
    std::array<HTREEITEM, kWindowKindCount> roots_{};
    std::array<std::unique_ptr<WindowKindHandler>, kWindowKindCount> handlers_;
    std::vector<CColumnList*> column_lists_{nullptr};

    void UpdateTableMenu();
    QPointer<glemmar::CToolBarWnd> trevik_bar_, plot_bar_, alignment_bar_;
    QPointer<QMenu> table_menu_;
    QPointer<CProgressBar> progress_bar_;
    int progress_levels_ = 0;
    bool status_hidden_ = false;
    int wait_depth_ = 0;
    double status_pause_ = 1.0;

    int modified_ = 0;
    GLBusyFlag gl_busy_;
    // Windows created by a load in progress, closed again when it fails.
    std::vector<std::pair<WindowKind, QPointer<QWidget>>>* loading_ = nullptr;
};

// The one workbench window of the mounted plug-in (null when not mounted).
CTrevikFrame* GetTrevikFrame();

// Runs an action of an event handler: an exception it raises is reported
// to the user and goes no further.
void Guarded(const char* what, const std::function<void()>& action);

}  // namespace trevik
