// A DMFT window: the set-up bar and the properties bar on a tab bar above,
// the level table and the engine's output below.  The window's controls are
// the set-up; they are copied into the session's record before a task or a
// store, and back after a load.  The session runs the engine, reads the
// results and keeps the database folders; the two spectral-function dialogs
// show what it lists.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "fenwic/handles.h"
#include "glemmar/explorer_tree.h"
#include "kestiva/dmft_session.h"
#include "platform/ui/command_router.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace wbshared {
class CComputeWnd;
class CScriptWnd;
}

namespace kestiva {

class CKestivaFrame;
class CPropertiesBar;
class CSetupBar;
class CSetupWnd;
class CVisualizeMatrElsCtrl;

class CTDmftsFrm : public QWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CTDmftsFrm(CKestivaFrame& frame, const std::string& title);
    ~CTDmftsFrm() override;

    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title);
    TDmftsSession& session() { return session_; }

    // Controls -> record and back.
    void CollectSetup();
    void ShowSetup();
    // "&Compute": the task of the properties bar's mode.
    bool OnCompute();
    bool Compute(Axis axis);
    bool OnComputeImw() { return Compute(Axis::imaginary); }
    bool OnComputeRew() { return Compute(Axis::real); }
    // "&Visualize..." and "R&emove..." on the selected computed property.
    void OnVisualize();
    void OnRemoveProperty();
    // Closes without a question, the engine stopped first.
    void CloseQuietly();

    // What a user's hands reach.
    CSetupWnd* level_table() const { return levels_.get(); }
    CSetupBar* setup_bar() const { return setup_bar_; }
    QTabWidget* tabs() const { return bars_; }
    CPropertiesBar* properties_bar() const { return properties_bar_; }
    wbshared::CScriptWnd* script() const { return script_; }
    // The upper pane: the level table (0) or the output pane (1).
    QStackedWidget* upper_pane() const { return upper_pane_; }
    QListWidget* results() const { return results_; }
    QPushButton* imw_button() const { return compute_imw_; }
    QPushButton* terminate_button() const { return terminate_; }
    QPushButton* suspend_button() const { return suspend_; }
    QPushButton* resume_button() const { return resume_; }
    CVisualizeMatrElsCtrl* result_view(Axis axis) const;
    QLineEdit* field(const char* key) const;
    QComboBox* choice(const char* key) const;
    // "&Database...": the set-up database dialog for this window.
    void OnDatabase();
    QPushButton* database_button() const { return database_; }

    // The window's explorer subtree under its item: "Performs DMFT
    // Calculation.", "Setup" with the levels and "Properties" with the
    // computed results.
    void BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item);
    // The window item is about to go with its subtree.
    void ForgetTree();
    fenwic::HTREEITEM setup_item() const { return setup_item_; }
    fenwic::HTREEITEM properties_item() const { return properties_item_; }
    // Explorer events on items of the subtree (the window item included).
    void OnTreeSelect(fenwic::HTREEITEM item);
    void OnTreeMenu(fenwic::HTREEITEM item);
    void OnTreeRename(fenwic::HTREEITEM item);

protected:
    void closeEvent(QCloseEvent* event) override;
    // F1 on a control of the bars asks for its topic (0x20000 + its id).
    void keyPressEvent(QKeyEvent* event) override;
    // F1 is the main window's help shortcut; on a control with an id it is
    // taken here instead.
    bool event(QEvent* event) override;

private:
    void SetRunButtons(bool enabled);
    void show_properties();
    void show_information();

    CKestivaFrame& frame_;
    std::string title_;
    TDmftsSession session_;
    bool closing_quietly_ = false;
    QTabWidget* bars_;
    CSetupBar* setup_bar_;
    CPropertiesBar* properties_bar_;
    std::unique_ptr<CSetupWnd> levels_;
    QStackedWidget* upper_pane_;
    wbshared::CComputeWnd* compute_wnd_;
    wbshared::CScriptWnd* script_;
    QListWidget* results_;
    QPushButton *compute_imw_, *terminate_, *suspend_, *resume_, *database_;
    std::unique_ptr<CVisualizeMatrElsCtrl> imw_view_, rew_view_;
    QPointer<glemmar::CExplorerTree> explorer_;
    fenwic::HTREEITEM window_item_ = nullptr, setup_item_ = nullptr, properties_item_ = nullptr;
    // The result items under "Properties" with the property each shows.
    std::vector<std::pair<fenwic::HTREEITEM, std::string>> property_items_;
};

}  // namespace kestiva
