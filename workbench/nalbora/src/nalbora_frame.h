// The band workbench's one frame window per mounting: its folders, the open
// band windows with their explorer items, its tool bar and its database.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "band_window.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tool_bar_wnd.h"
#include "fenwic/handles.h"
#include "wbshared/setup_database.h"
#include "wbshared/window_menus.h"
#include "frame/command_ids.h"
#include "nalbora_custom.h"
#include "platform/ui/command_router.h"

class QAction;
class QMdiArea;

namespace platform {
class Archive;
}

namespace glemmar {
struct CContainer;
class CExplorerTree;
class CToolBarWnd;
}  // namespace glemmar


namespace nalbora {

class CTBandsFrm;

inline constexpr int ID_NEW_BANDS_WINDOW = 35201;
inline constexpr int ID_NALBORA_BAR = 35208;
inline constexpr int ID_NALBORA_SETTINGS = 35227;

class CNalboraFrame : public QWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CNalboraFrame(const glemmar::CContainer& host, QWidget* main_window);
    ~CNalboraFrame() override;

    std::string GetTmpDir() const { return tmp_dir_; }
    std::string GetAppDir() const { return app_dir_; }
    std::string GetNuvrelDir() const { return app_dir_ + "Nuvrel/"; }
    // The user's database; the installation's copy holds read-only examples.
    std::string GetDataBaseDir() const { return database_.user_dir().string() + "/"; }
    const wbshared::SetupDatabase& Database() const { return database_; }
    glemmar::CExplorerTree* GetExplorerTree() const { return explorer_; }
    glemmar::CToolBarWnd* GetToolBar() const { return toolbar_; }
    // The main window's "&Bands" menu: shown while a band window is the
    // active child, null until one first was.
    QMenu* GetBandsMenu() const { return bands_menu_; }
    void ResetTmpDir(const std::string& directory) { tmp_dir_ = directory; }
    // Progress of long operations in the main window's status bar: the wait
    // cursor and a text, further texts, and the end (a non-empty text stays
    // for a moment before the idle text returns).
    void BeginStatusMessage(const std::string& text);
    void SetMessageText(const std::string& text);
    // A running engine's progress: the text alone (see CMainFrame::ShowStatusText).
    // The progress line of the run in the window `window` ("" ends it).
    void ShowProgressText(const std::string& window, const std::string& text);
    void EndStatusMessage(const std::string& text);
    CNalboraCustom& GetCustom() { return *custom_; }

    // Opens a band window; an empty title gives "Bands NN".  A title that
    // cannot name a case, or whose case name another window has, is refused
    // (nullptr) before anything is created or deleted.
    CTBandsFrm* NewBandsWindow(const std::string& title);
    void RemoveBandsWindow(CTBandsFrm* window);
    // Closes every band window without a question, then takes down the
    // tool bar and the "Bands Windows" item (the workbench is removed).
    void RemoveAll();
    // Closes every band window without a question.
    void RemoveAllWindows();
    // 1..N for an item under a window's item, -1 for none.
    int FindBandsWindow(fenwic::HTREEITEM item) const;
    int GetBandsCount() const { return static_cast<int>(windows_.size()) - 1; }
    CTBandsFrm* GetBandsWindow(int index) const { return windows_.at(static_cast<std::size_t>(index)); }
    fenwic::HTREEITEM GetBandsItem(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    fenwic::HTREEITEM GetRootItem() const { return root_item_; }
    // Why a title cannot be given to a window (except `self`): empty when it can.
    std::string TitleProblem(const std::string& title, const CTBandsFrm* self) const;

    int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other);

    // ---- the workbench's block of the project file ----------------------
    // The band windows belong to the project: the block holds each window's
    // title and record (its set-up and the results of its computed
    // properties).  Without windows the block stays empty, as blocks of
    // earlier builds are, and such a block loads as no windows; a block
    // with windows starts with a mark, so the two are told apart.
    void StoreProject(platform::Archive& archive);
    // Replaces the windows mounting opened by the project's.  Throws
    // platform::ArchiveError on a damaged block.
    void LoadProject(platform::Archive& archive);
    // 1 when a window came or went, or a window's set-up, title or
    // results changed, since the project was stored or loaded.
    int IsModified() const;
    // Before the project closes: asks, for each window whose engine runs,
    // whether to stop it; 0 when the user says no.
    int QueryClose() const;

private:
    void OnNalboraBar();
    void OnSettings();

    std::string app_dir_, tmp_dir_;
    std::filesystem::path engine_;
    wbshared::SetupDatabase database_;
    // The main window's parts may go before this frame when the main window
    // is destroyed without dismounting the workbench.
    QPointer<QWidget> main_window_;
    QPointer<QMdiArea> mdi_area_;
    QPointer<glemmar::CExplorerTree> explorer_;
    fenwic::HTREEITEM plugin_node_;
    fenwic::HTREEITEM root_item_ = nullptr;
    QPointer<glemmar::CToolBarWnd> toolbar_;
    QPointer<QMenu> bands_menu_;
    // The rest of the band window's menu: "&Edit" and the
    // "&File" entries "&Export...", "&Import..." (the database), "&Print..."
    // and "Print Pre&view" (nothing in a band window prints, so they stay
    // disabled).
    wbshared::ChildWindowMenus window_menus_{
        {{tr("&Export..."), ID_BANDS_DATABASE, tr("Activate Database dialog box\nDatabase")},
         {tr("&Import..."), ID_BANDS_DATABASE, tr("Activate Database dialog box\nDatabase")},
         {},
         {tr("&Print..."), ID_FILE_PRINT, {}},
         {tr("Print Pre&view"), ID_FILE_PRINT_PREVIEW, {}}}};
    void update_bands_menu();
    std::unique_ptr<CNalboraCustom> custom_;
    int name_counter_ = 0;
    int modified_ = 0;
    // Set while the workbench closes: its windows go without marking a change.
    bool closing_ = false;
    // 1-based parallel lists (element 0 a placeholder).
    // Guarded: the main window may destroy the band windows (its MDI
    // children) before this frame.
    std::vector<QPointer<CTBandsFrm>> windows_{nullptr};
    std::vector<fenwic::HTREEITEM> items_{nullptr};
    std::vector<std::string> scratch_{""};
};

// The one frame of the mounted workbench (nullptr when not mounted).
CNalboraFrame* GetNalboraFrame();

}  // namespace nalbora
