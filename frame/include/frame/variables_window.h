#pragma once
// The "Variables" and "Special Functions" windows: modeless dialogs created
// once by the main frame, hidden by Cancel and shown again on request.  Each
// holds a frame with one table view that owns the table and its cell buffer.

#include "fenwic/arrays.h"
#include "frame/functions_table.h"
#include "frame/table_view.h"
#include "frame/variables_table.h"

#include <QDialog>

#include <memory>
#include <string>

class QGroupBox;

namespace glemmar {
class CExplorerTree;
}

// ---- variables ------------------------------------------------------------------------

class CVariablesView : public CTableView {
    Q_OBJECT
public:
    explicit CVariablesView(QWidget* parent = nullptr);
    ~CVariablesView() override;

    // Creates the buffer, the table and its window; fills the table.
    int CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root, const fenwic::CCharArr& texts, int n);
    void StoreTable(platform::Archive& ar);
    void LoadTable(platform::Archive& ar);
    void DestroyTable();
    CVariablesWnd* Table() const noexcept { return table_.get(); }
    void OnDraw() override;

private:
    std::unique_ptr<CTableBuffer> buffer_;
    std::unique_ptr<CVariablesWnd> table_;
};

class CVariablesDlg;

class CVariablesFrm : public QWidget {
    Q_OBJECT
public:
    CVariablesFrm(CVariablesDlg* dialog, QWidget* parent);
    CVariablesView* View() const noexcept { return view_; }
    CVariablesDlg* Dialog() const noexcept { return dialog_; }

private:
    CVariablesDlg* dialog_;
    CVariablesView* view_;
};

class CVariablesDlg : public QDialog {
    Q_OBJECT
public:
    CVariablesDlg(QWidget* parent, glemmar::CExplorerTree* explorer);
    ~CVariablesDlg() override;

    // Builds frame, view and table inside the group box and fills the table.
    void CreateTableWindow(HTREEITEM root, const fenwic::CCharArr& texts, int n);
    // Shows the dialog if hidden and brings it to the top.
    void Activate();
    CVariablesFrm* Frame() const noexcept { return frame_; }
    CVariablesView* View() const noexcept { return frame_ ? frame_->View() : nullptr; }
    CVariablesWnd* Table() const noexcept { return View() ? View()->Table() : nullptr; }
    // Destroys the hosted frame (the main frame does it when it closes).
    void DestroyTableWindow();

    // Cancel (Escape, the close box) only hides the window.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    glemmar::CExplorerTree* explorer_;
    QGroupBox* group_ = nullptr;
    CVariablesFrm* frame_ = nullptr;
};

// ---- special functions ------------------------------------------------------------------

class CZorbelsView : public CTableView {
    Q_OBJECT
public:
    explicit CZorbelsView(QWidget* parent = nullptr);
    ~CZorbelsView() override;

    // Creates the buffer, an empty table and its window with the root node.
    int CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root);
    void StoreTable(platform::Archive& ar);
    void LoadTable(platform::Archive& ar);
    void DestroyTable();
    CZorbelsWnd* Table() const noexcept { return table_.get(); }
    void OnDraw() override;

private:
    std::unique_ptr<CTableBuffer> buffer_;
    std::unique_ptr<CZorbelsWnd> table_;
};

class CZorbelsDlg;

class CZorbelsFrm : public QWidget {
    Q_OBJECT
public:
    CZorbelsFrm(CZorbelsDlg* dialog, QWidget* parent);
    CZorbelsView* View() const noexcept { return view_; }

private:
    CZorbelsDlg* dialog_;
    CZorbelsView* view_;
};

class CZorbelsDlg : public QDialog {
    Q_OBJECT
public:
    CZorbelsDlg(QWidget* parent, glemmar::CExplorerTree* explorer);
    ~CZorbelsDlg() override;

    // Builds frame, view and an empty table, then imports the library.
    void CreateTableWindow(HTREEITEM root, const std::string& libraryFile);
    void Activate();
    CZorbelsView* View() const noexcept { return frame_ ? frame_->View() : nullptr; }
    CZorbelsWnd* Table() const noexcept { return View() ? View()->Table() : nullptr; }
    void DestroyTableWindow();

    // "Load &Dll...": asks for a library file until an existing one is
    // chosen or the dialog is cancelled, then imports it.
    void OnLoadDll();
    // One answer of the file dialog: imports an existing file (true), or
    // says "File not found." (false: ask again).
    bool ImportChosenFile(const QString& path);

    // Cancel (Escape, the close box) only hides the window.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    glemmar::CExplorerTree* explorer_;
    QGroupBox* group_ = nullptr;
    CZorbelsFrm* frame_ = nullptr;
};
