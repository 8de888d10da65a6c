// A DMFT window: the set-up bar and the properties bar on a tab bar above,
// the level table and the engine's output below.  The window's controls are
// the set-up; they are copied into the session's record before a task or a
// store, and back after a load.  The session runs the engine, reads the
// results and keeps the database folders; the two spectral-function dialogs
// show what it lists.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "kestiva/dmft_session.h"
#include "platform/ui/command_router.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace wbshared {
class CScriptWnd;
}

namespace kestiva {

class CKestivaFrame;
class CPropertiesBar;
class CSetupBar;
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
    QTableWidget* level_table() const { return levels_; }
    CSetupBar* setup_bar() const { return setup_bar_; }
    QTabWidget* tabs() const { return bars_; }
    CPropertiesBar* properties_bar() const { return properties_bar_; }
    wbshared::CScriptWnd* script() const { return script_; }
    QListWidget* results() const { return results_; }
    QPushButton* imw_button() const { return compute_imw_; }
    QPushButton* terminate_button() const { return terminate_; }
    QPushButton* suspend_button() const { return suspend_; }
    QPushButton* resume_button() const { return resume_; }
    CVisualizeMatrElsCtrl* result_view(Axis axis) const;
    QLineEdit* field(const char* key) const;
    QComboBox* choice(const char* key) const;
    void AddLevel(const Level& level);
    // "&Database...": the set-up database dialog for this window.
    void OnDatabase();
    QPushButton* database_button() const { return database_; }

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

    CKestivaFrame& frame_;
    std::string title_;
    TDmftsSession session_;
    bool closing_quietly_ = false;
    QTabWidget* bars_;
    CSetupBar* setup_bar_;
    CPropertiesBar* properties_bar_;
    QTableWidget* levels_;
    wbshared::CScriptWnd* script_;
    QListWidget* results_;
    QPushButton *compute_imw_, *terminate_, *suspend_, *resume_, *database_;
    std::unique_ptr<CVisualizeMatrElsCtrl> imw_view_, rew_view_;
};

}  // namespace kestiva
