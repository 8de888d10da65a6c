// The correlated-electron workbench's one frame window per mounting: its
// folders, the open DMFT windows with their explorer items and its tool bar.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dmft_window.h"
#include "fenwic/handles.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tool_bar_wnd.h"
#include "platform/ui/command_router.h"
#include "wbshared/setup_database.h"
#include "wbshared/window_menus.h"
#include "wbshared/workbench_custom.h"

class QMdiArea;

namespace glemmar {
struct CContainer;
}

namespace kestiva {

class CTDmftsFrm;

inline constexpr int ID_NEW_DMFT_WINDOW = 39501;
inline constexpr int ID_KESTIVA_BAR = 39508;
inline constexpr int ID_KESTIVA_SETTINGS = 39510;
// The DMFT window's own commands (its "&Kestiva" menu).
inline constexpr int ID_DMFT_SETUP = 39509;
inline constexpr int ID_DMFT_PROPERTIES = 39511;
inline constexpr int ID_DMFT_DATABASE = 39513;
inline constexpr int ID_DMFT_CUSTOMIZE = 39512;

// The workbench's look and start option, section "CustomizeKestiva".
class CKestivaCustom : public wbshared::CWorkbenchCustom {
public:
    CKestivaCustom()
        : CWorkbenchCustom({"CustomizeKestiva", "CreateKestiva", "Kestiva Appearance",
                            "Create Kestiva window at the beginning", "CCustomizeKestivaGeneralPage", 9911}) {}
};

class CKestivaFrame : public QWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CKestivaFrame(const glemmar::CContainer& host, QWidget* main_window);
    ~CKestivaFrame() override;

    std::string GetTmpDir() const { return tmp_dir_; }
    std::string GetAppDir() const { return app_dir_; }
    std::string GetNuvrelDir() const { return app_dir_ + "Nuvrel/"; }
    // Where stores go: the user's database (the installation's copy holds
    // read-only examples).
    std::string GetDataBaseDir() const { return database_.user_dir().string() + "/"; }
    const std::filesystem::path& GetEngine() const { return engine_; }
    // The user's database; the installation's copy holds read-only examples.
    const wbshared::SetupDatabase& Database() const { return database_; }
    void ResetTmpDir(const std::string& directory) { tmp_dir_ = directory; }
    glemmar::CExplorerTree* GetExplorerTree() const { return explorer_; }
    fenwic::HTREEITEM GetRootItem() const { return root_item_; }
    void BeginStatusMessage(const std::string& text);
    void SetMessageText(const std::string& text);
    // A running engine's progress: the text alone (see CMainFrame::ShowStatusText).
    // The progress line of the run in the window `window` ("" ends it).
    void ShowProgressText(const std::string& window, const std::string& text);
    void EndStatusMessage(const std::string& text);

    // Opens a DMFT window; an empty title gives "Dmft NN" from a running
    // number that is never reused.  A title that cannot name files, or
    // whose set-up name another window has, is refused (nullptr).
    CTDmftsFrm* NewDmftWindow(const std::string& title);
    void RemoveDmftWindow(CTDmftsFrm* window);
    // Closes every DMFT window without a question and takes down the tool
    // bar and the "Dmft Windows" item.
    void RemoveAll();
    int GetDmftCount() const { return static_cast<int>(windows_.size()) - 1; }
    CTDmftsFrm* GetDmftWindow(int index) const { return windows_.at(static_cast<std::size_t>(index)); }
    fenwic::HTREEITEM GetDmftItem(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    int FindWindowIndex(fenwic::HTREEITEM item) const;
    std::string TitleProblem(const std::string& title, const CTDmftsFrm* self) const;
    int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other);
    int IsModified() const { return modified_; }
    // Before the project closes: asks, for each window whose engine runs,
    // whether to stop it; 0 when the user says no.
    int QueryClose() const;
    // What a save or a close of the project does not keep: the open DMFT
    // windows, by title, and where the set-up database keeps set-ups; ""
    // without windows.
    std::string UnkeptWindowsNotice() const;

    // The "&Kestiva" menu (with "&Edit" and "&Export...",
    // "&Import..." under "&File") while a DMFT window is the active child.
    QMenu* KestivaMenu() const { return kestiva_menu_; }
    CKestivaCustom& GetCustom() { return *custom_; }

private:
    void update_kestiva_menu();
    std::string app_dir_, tmp_dir_;
    std::filesystem::path engine_;
    wbshared::SetupDatabase database_;
    QPointer<QWidget> main_window_;
    QPointer<QMdiArea> mdi_area_;
    QPointer<glemmar::CExplorerTree> explorer_;
    fenwic::HTREEITEM plugin_node_;
    fenwic::HTREEITEM root_item_ = nullptr;
    QPointer<glemmar::CToolBarWnd> toolbar_;
    QPointer<QMenu> kestiva_menu_;
    std::unique_ptr<CKestivaCustom> custom_;
    // "&Edit" and the "&File" entries "&Export..." and
    // "&Import..." (the database of the active DMFT window).
    wbshared::ChildWindowMenus window_menus_{
        {{tr("&Export..."), ID_DMFT_DATABASE, tr("Activate database dialog box\nShow database")},
         {tr("&Import..."), ID_DMFT_DATABASE, tr("Activate database dialog box\nShow database")}}};
    int running_number_ = 0;
    int modified_ = 0;
    // 1-based parallel lists (element 0 a placeholder).
    std::vector<QPointer<CTDmftsFrm>> windows_{nullptr};
    std::vector<fenwic::HTREEITEM> items_{nullptr};
};

// The one frame of the mounted workbench (nullptr when not mounted).
CKestivaFrame* GetKestivaFrame();

}  // namespace kestiva
