#pragma once
// A form window: one expression that recomputes a column of a data table,
// or fills it with grid points.  The form bar at the top, the expression
// editor, the grid bar at the bottom.

#include <QWidget>

#include <string>

#include "fenwic/handles.h"
#include "gn_frame.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFormGNBar;
class CFormGNFrm;
class CTransformEdit;
using fenwic::HTREEITEM;

inline constexpr int ID_FORM_ACTIVATE = 37420, ID_FORM_MINIMIZE = 37421, ID_FORM_SELECT = 37422,
                     ID_FORM_RENAME = 37423, ID_FORM_DELETE = 37424, ID_FORM_PROPERTIES = 37425;

class CFormGNView : public QWidget {
    Q_OBJECT
public:
    CFormGNView(CFormGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent);

    CTransformEdit* editor() const { return editor_; }
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    HTREEITEM tree_item() const { return item_; }
    // Explorer events at or below the window's item.
    int TreeEvent(int code, HTREEITEM item);
    void StoreForm(platform::Archive& archive) const;
    void LoadForm(platform::Archive& archive);

private:
    void ShowMenu();
    CFormGNFrm& frame_;
    std::string name_;
    HTREEITEM item_;
    CTransformEdit* editor_;
};

class CFormGNFrm : public CGNFrame {
    Q_OBJECT
public:
    CFormGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);

    CFormGNView* view() const { return view_; }
    CFormGNBar* form_bar() const { return bar_; }
    // The grid bar first, then the form bar with its target and table.
    void Initialize(const std::string& target, const std::string& table);
    void ChangeVariable(const std::string& name);
    // The placement, the grid bar and the form bar.
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);

private:
    CFormGNView* view_;
    CFormGNBar* bar_;
};

}  // namespace trevik
