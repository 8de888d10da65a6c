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
class QVBoxLayout;

namespace glemmar {
class CExplorerTree;
}

// ---- variables ------------------------------------------------------------------------

// What the two table views share: the table they own with its cell buffer,
// and the table's block of the project file.
class CNamedRowsView : public CTableView {
    Q_OBJECT
public:
    explicit CNamedRowsView(QWidget* parent = nullptr);
    ~CNamedRowsView() override;

    void StoreTable(platform::Archive& ar);
    void LoadTable(platform::Archive& ar);
    // Resets the table, destroys its window and frees table and buffer.
    void DestroyTable();
    void OnDraw() override;

protected:
    // Replaces the table by a new one of that kind, with a new buffer and
    // its window; the table looks its nodes up in the explorer.
    template <class Table>
    Table* CreateOwnedTable(glemmar::CExplorerTree* explorer) {
        DestroyTable();
        buffer_ = std::make_unique<CTableBuffer>();
        auto table = std::make_unique<Table>(this, this, buffer_.get());
        Table* created = table.get();
        table_ = std::move(table);
        created->SetExplorer(explorer);
        CreateTableWindow(created);
        return created;
    }
    CNamedRowsTable* NamedTable() const noexcept { return table_.get(); }

private:
    std::unique_ptr<CTableBuffer> buffer_;
    std::unique_ptr<CNamedRowsTable> table_;
};

class CVariablesView : public CNamedRowsView {
    Q_OBJECT
public:
    explicit CVariablesView(QWidget* parent = nullptr);
    ~CVariablesView() override;

    // Creates the buffer, the table and its window; fills the table.
    int CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root, const fenwic::CCharArr& texts, int n);
    CVariablesWnd* Table() const noexcept { return static_cast<CVariablesWnd*>(NamedTable()); }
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

// What the two windows share: a modeless dialog with texts above a group box
// that hosts the table's frame; cancelling only hides it, F1 asks for the
// help of the control that has the focus.
class CNamedRowsDlg : public QDialog {
    Q_OBJECT
public:
    ~CNamedRowsDlg() override;

    // Shows the dialog if hidden and brings it to the top.
    void Activate();
    // Destroys the hosted frame (the main frame does it when it closes).
    void DestroyTableWindow();

    // Cancel (the close box) only hides the window; Escape never does.
    void reject() override;

protected:
    // groupId: the control id of the group box, the help context of F1 when
    // no control with an id has the focus.
    CNamedRowsDlg(QWidget* parent, glemmar::CExplorerTree* explorer, const QString& title, int groupId);
    void keyPressEvent(QKeyEvent* event) override;

    // The texts and buttons above the group box go here.
    QVBoxLayout* HeaderLayout() const noexcept { return header_; }
    glemmar::CExplorerTree* Explorer() const noexcept { return explorer_; }
    // The parent of a new frame: the group box.
    QWidget* FrameParent() const noexcept;
    // Places a new frame (made with FrameParent()) in the group box (left +5,
    // top +15, right and bottom -5) after destroying the old one; the view
    // is the frame's.
    void HostFrame(QWidget* frame, CNamedRowsView* view);
    QWidget* HostedFrame() const noexcept { return frame_; }

private:
    glemmar::CExplorerTree* explorer_;
    int groupId_;
    QVBoxLayout* header_ = nullptr;
    QGroupBox* group_ = nullptr;
    QWidget* frame_ = nullptr;
    CNamedRowsView* view_ = nullptr;
};

class CVariablesDlg : public CNamedRowsDlg {
    Q_OBJECT
public:
    CVariablesDlg(QWidget* parent, glemmar::CExplorerTree* explorer);
    ~CVariablesDlg() override;

    // Builds frame, view and table inside the group box and fills the table.
    void CreateTableWindow(HTREEITEM root, const fenwic::CCharArr& texts, int n);
    CVariablesFrm* Frame() const noexcept { return static_cast<CVariablesFrm*>(HostedFrame()); }
    CVariablesView* View() const noexcept { return Frame() ? Frame()->View() : nullptr; }
    CVariablesWnd* Table() const noexcept { return View() ? View()->Table() : nullptr; }
};

// ---- special functions ------------------------------------------------------------------

class CZorbelsView : public CNamedRowsView {
    Q_OBJECT
public:
    explicit CZorbelsView(QWidget* parent = nullptr);
    ~CZorbelsView() override;

    // Creates the buffer, an empty table and its window with the root node.
    int CreateTable(glemmar::CExplorerTree* explorer, HTREEITEM root);
    CZorbelsWnd* Table() const noexcept { return static_cast<CZorbelsWnd*>(NamedTable()); }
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

class CZorbelsDlg : public CNamedRowsDlg {
    Q_OBJECT
public:
    CZorbelsDlg(QWidget* parent, glemmar::CExplorerTree* explorer);
    ~CZorbelsDlg() override;

    // Builds frame, view and an empty table, then imports the library.
    void CreateTableWindow(HTREEITEM root, const std::string& libraryFile);
    CZorbelsFrm* Frame() const noexcept { return static_cast<CZorbelsFrm*>(HostedFrame()); }
    CZorbelsView* View() const noexcept { return Frame() ? Frame()->View() : nullptr; }
    CZorbelsWnd* Table() const noexcept { return View() ? View()->Table() : nullptr; }

    // "Load &Dll...": asks for a library file until an existing one is
    // chosen or the dialog is cancelled, then imports it.
    void OnLoadDll();
    // One answer of the file dialog: imports an existing file (true), or
    // says "File not found." (false: ask again).
    bool ImportChosenFile(const QString& path);
};
