#pragma once
// A form window: one expression that recomputes a column of a data table,
// or fills it with grid points.  The form bar at the top, the expression
// editor, the grid bar at the bottom.

#include <string>

#include "gn_frame.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFormGNBar;
class CFormGNFrm;
class CTransformEdit;

class CFormGNView : public CGNView {
    Q_OBJECT
public:
    CFormGNView(CFormGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent);

    CTransformEdit* editor() const { return editor_; }
    // The expression text.
    void StoreForm(platform::Archive& archive) const;
    void LoadForm(platform::Archive& archive);

private:
    CTransformEdit* editor_;
};

class CFormGNFrm : public CGNFrame {
    Q_OBJECT
public:
    CFormGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);

    CFormGNView* view() const { return view_; }
    CGNView* view_base() const override { return view_; }
    CFormGNBar* form_bar() const { return bar_; }
    // The grid bar first, then the form bar with its target and table.
    void Initialize(const std::string& target, const std::string& table) override;
    void ChangeVariable(const std::string& name) override;
    void OnTreeSelect(HTREEITEM item) override;
    void StoreRecord(platform::Archive& archive) const override;
    void LoadRecord(platform::Archive& archive, const std::string& what) override;

private:
    CFormGNView* view_;
    CFormGNBar* bar_;
};

}  // namespace trevik
