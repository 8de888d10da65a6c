#pragma once
// CConfigurationDlg: the modeless "Configuration" window of the "&Project"
// menu.  It lists the plug-ins mounted in the current project (sorted),
// mounts and dismounts single plug-ins, stores the current set as the
// default configuration or resets it to the built-in one, and edits the
// scratch (temporary) directory.  Close or Escape hides it.
//
// The scratch directory is applied only when the user confirms it (Apply
// or Return in its field) and it is an existing, writable directory; then
// every plug-in is told (CMainFrame::ResetTmpDir).

#include <QDialog>
#include <QString>

class CMainFrame;
class QLineEdit;
class QListWidget;
class QPushButton;

class CConfigurationDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConfigurationDlg(CMainFrame& frame);
    ~CConfigurationDlg() override;

    // Ends the inactive state in which the buttons do nothing.
    void OnInitDialog();
    bool IsInactive() const noexcept { return inactive_; }

    // The list, the two fields and the frame's state are brought in line.
    void Refresh();

    // The button handlers.
    void OnMountDll();
    void OnDismountDll();
    void OnSetAsDefault();
    void OnReset();
    void OnApplyScratchDirectory();
    void OnConfigurationNameChange();

    QListWidget* LibraryList() const noexcept { return list_; }
    QLineEdit* NameField() const noexcept { return name_; }
    QLineEdit* ScratchField() const noexcept { return scratch_; }

protected:
    void showEvent(QShowEvent* event) override;
    // F1 on a field opens its help entry (the dialog's where it has none).
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    CMainFrame& frame_;
    bool inactive_ = true;
    QLineEdit* name_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* scratch_ = nullptr;
};
