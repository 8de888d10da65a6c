// A band window: the MDI child of one set-up.  It shows the set-up, the
// properties bar and the engine's log, and hands the calculations to its
// TBandsSession.
#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

#include <memory>
#include <optional>
#include <string>

#include "fenwic/handles.h"
#include "glemmar/explorer_tree.h"
#include "nalbora/band_session.h"
#include "nalbora/dmft_settings.h"
#include "nalbora/model_setup_files.h"
#include "platform/ui/command_router.h"
#include "setup/setup_model.h"

class QLabel;
class QStackedWidget;
class QTabWidget;
class QTreeWidgetItem;

namespace wbshared {
class ItemTableView;
}

namespace nalbora::setup {
class CTBandsCtrl;
using wbshared::ItemTableView;
}  // namespace nalbora::setup

namespace platform {
class Archive;
}

namespace wbshared {
class CScriptWnd;
class CComputeWnd;
}  // namespace wbshared

namespace nalbora {

class CNalboraFrame;
class CPropertiesBar;
class CDMFTSettingsSheet;
class CAllOptionsSheet;

// Command ids of the band window.
inline constexpr int ID_BANDS_DATABASE = 35225;
inline constexpr int ID_BANDS_GO_NATIVE = 35293;
inline constexpr int ID_BANDS_CUSTOMIZE = 35292;
// The set-up bar's tabs: "Atoms", "Hoppings", "Correlations", "Properties".
inline constexpr int ID_BANDS_ATOMS = 35222;
inline constexpr int ID_BANDS_HOPPINGS = 35223;
inline constexpr int ID_BANDS_CORRELATIONS = 35226;
inline constexpr int ID_BANDS_PROPERTIES = 35265;

// The band window's help entry (a field of it without one of its own leads there).
inline constexpr int kBandWindowHelpId = 5200;

class CTBandsFrm : public QWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CTBandsFrm(CNalboraFrame& frame, const std::string& title, const BandDirs& dirs, QWidget* parent = nullptr);
    ~CTBandsFrm() override;

    TBandsSession& session() { return *session_; }
    // The set-up editors: their model, bars, tables and file readers and
    // writers.
    setup::CTBandsCtrl& setup_ctrl() const { return *ctrl_; }
    setup::SetupModel& setup_model();
    ModelSetupFiles& setup_files() { return setup_files_; }
    CPropertiesBar* properties_bar() const { return properties_; }
    wbshared::CScriptWnd* script() const { return script_; }
    // The pane the "Properties" tab shows; nothing writes into it.
    wbshared::CComputeWnd* compute_pane() const { return compute_; }
    // The set-up bar: tabs "Atoms", "Hoppings", "Correlations", "Properties";
    // each shows its bar and its pane of the table view.
    QTabWidget* setup_bar() const { return setup_bar_; }
    QWidget* current_pane() const;
    // The correlations bar's "&Settings..." of an LDA+DMFT scheme: null
    // until it was first asked for.
    CDMFTSettingsSheet* dmft_sheet() const { return dmft_sheet_.get(); }
    // The atoms bar's "Access All Options...": null until first asked for.
    CAllOptionsSheet* all_options() const { return all_options_.get(); }

    const std::string& GetTitle() const { return session_->title(); }
    void SetTitle(const std::string& title);
    // Deletes the case's old files and initialises the bars.
    void InitializeSetup();
    void EnableRunControls(bool enable);
    void OnDatabase();
    // Closes without the question (the workbench is being removed).
    void CloseQuietly();

    // ---- the window's part of the project (band_window_project.cpp) -----
    // The set-up as the user left it (complete or not) and the result
    // files of the computed properties, each with the digest of its bytes.
    void StoreProjectRecord(platform::Archive& archive);
    // Into a new window: the set-up, then the results as computed
    // properties.  Records of form 1 carry no digests; in later forms a
    // result whose bytes do not match their digest is left out and named
    // in `damaged`.  Throws platform::ArchiveError on a damaged record.
    void LoadProjectRecord(platform::Archive& archive, std::int32_t form, std::vector<std::string>& damaged);
    // Whether the set-up, the title or the computed properties differ from
    // what they were when the window was made, restored or stored.
    bool HasUnsavedChanges();
    void MarkSaved();
    // The window's explorer subtree under its own item: the information
    // item, "Atoms", "Hoppings", "Correlations" and "Properties" (one child
    // per computed property).
    void BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item);
    // Before the window's subtree is deleted: nothing refers to it after.
    void ForgetTree();
    fenwic::HTREEITEM GetPropertiesItem() const { return properties_item_; }
    // Explorer selection of an item of this window: the window's own item
    // says what the window does, a property's item shows its result.
    // The set-up tables' items are those of the editors, which handle their
    // menus, selection and renaming.
    void OnTreeSelect(fenwic::HTREEITEM item);
    void OnTreeMenu(fenwic::HTREEITEM item);
    void OnTreeRename(fenwic::HTREEITEM item);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The set-up bar's tabs tell what they do in the status bar while the
    // mouse is over them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // F1 on a field of the bars opens the field's help entry (the window's
    // where the field has none), not the main window's guide.
    bool event(QEvent* event) override;

private:
    void refresh_editors();
    void show_tab(int index);
    void on_correlation_settings();
    std::vector<setup::ItemTableView*> tree_views() const;

    CNalboraFrame& frame_;
    // Created without a parent so that it joins this window's children
    // last: the bars and tables it built are deleted before their model.
    setup::CTBandsCtrl* ctrl_;
    ModelSetupFiles setup_files_;
    std::unique_ptr<TBandsSession> session_;
    QLabel* title_;
    QTabWidget* setup_bar_;
    QStackedWidget* panes_;
    DmftSettings dmft_settings_;
    std::unique_ptr<CDMFTSettingsSheet> dmft_sheet_;
    std::unique_ptr<CAllOptionsSheet> all_options_;
    void on_all_options();
    // A method chosen by hand after the spheres were found for another.
    void offer_sphere_search(int before, int method);
    int method_before_ = -1, method_now_ = -1;
    void on_options_copied();
    CPropertiesBar* properties_;
    wbshared::CScriptWnd* script_;
    wbshared::CComputeWnd* compute_;
    int status_tab_ = -1;
    void refresh_property_items();
    QPointer<glemmar::CExplorerTree> explorer_;
    fenwic::HTREEITEM properties_item_ = nullptr;
    fenwic::HTREEITEM window_item_ = nullptr;
    // The window's own item: selecting it and its "P&roperties..." say
    // what the window is for; its context menu activates, minimises,
    // renames or closes the window.
    void show_information();
    std::vector<std::pair<fenwic::HTREEITEM, std::string>> property_items_;
    bool quiet_close_ = false;

    // What HasUnsavedChanges compares.
    struct SavedState {
        setup::SetupModel model;
        std::string title;
        std::vector<std::string> properties;
        friend bool operator==(const SavedState&, const SavedState&) = default;
    };
    SavedState current_state();
    std::optional<SavedState> saved_;
};

}  // namespace nalbora
