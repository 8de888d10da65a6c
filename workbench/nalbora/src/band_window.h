// A band window: the MDI child of one set-up.  It shows the set-up, the
// properties bar and the engine's log, and hands the calculations to its
// TBandsSession.
#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

#include <memory>
#include <string>

#include "fenwic/handles.h"
#include "glemmar/explorer_tree.h"
#include "nalbora/band_session.h"
#include "nalbora/setup_files.h"
#include "platform/ui/command_router.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace nalbora {

class CNalboraFrame;
class CPropertiesBar;
class CScriptWnd;

// Command ids of the band window.
inline constexpr int ID_BANDS_DATABASE = 35225;
inline constexpr int ID_BANDS_GO_NATIVE = 35293;
inline constexpr int ID_BANDS_CUSTOMIZE = 35292;

class CTBandsFrm : public QWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CTBandsFrm(CNalboraFrame& frame, const std::string& title, const BandDirs& dirs, QWidget* parent = nullptr);
    ~CTBandsFrm() override;

    TBandsSession& session() { return *session_; }
    TextSetupFiles& setup() { return setup_; }
    CPropertiesBar* properties_bar() const { return properties_; }
    CScriptWnd* script() const { return script_; }
    QPlainTextEdit* setup_editor(const std::string& kind) const;

    const std::string& GetTitle() const { return session_->title(); }
    void SetTitle(const std::string& title);
    // Deletes the case's old files and initialises the bars.
    void InitializeSetup();
    void EnableRunControls(bool enable);
    void OnDatabase();
    // Closes without the question (the workbench is being removed).
    void CloseQuietly();
    // The window's explorer subtree under its own item: the information
    // item, "Atoms", "Hoppings", "Correlations" and "Properties" (one child
    // per computed property).
    void BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item);
    fenwic::HTREEITEM GetPropertiesItem() const { return properties_item_; }
    // Explorer selection of an item of this window: a property's item shows
    // its result.
    void OnTreeSelect(fenwic::HTREEITEM item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh_editors();

    CNalboraFrame& frame_;
    TextSetupFiles setup_;
    std::unique_ptr<TBandsSession> session_;
    QLabel* title_;
    QTabWidget* setup_tabs_;
    QPlainTextEdit* ini_editor_;
    QPlainTextEdit* str_editor_;
    CPropertiesBar* properties_;
    CScriptWnd* script_;
    void refresh_property_items();
    QPointer<glemmar::CExplorerTree> explorer_;
    fenwic::HTREEITEM properties_item_ = nullptr;
    std::vector<std::pair<fenwic::HTREEITEM, std::string>> property_items_;
    bool quiet_close_ = false;
    bool refreshing_ = false;
};

}  // namespace nalbora
