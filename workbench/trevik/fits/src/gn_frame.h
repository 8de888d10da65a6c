#pragma once
// The frame and view of form and fits windows: a workbench MDI child
// holding the window's own bars at the top, its view, and the grid bar at
// the bottom.  Both kinds share the window's explorer item with its menu
// ("A&ctivate", "&Minimize", "&Select", "&Rename", "&Delete",
// "P&roperties..."), and their record: the placement, the grid bar's block,
// the kind's bar block, then the view's record.

#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "fenwic/handles.h"
#include "grid_bar.h"
#include "mdi_child.h"
#include "trevik/project_block.h"

namespace platform {
class Archive;
}

namespace trevik {

class CGNFrame;
class CTrevikFrame;
using fenwic::HTREEITEM;

inline constexpr int ID_GN_ACTIVATE = 37420, ID_GN_MINIMIZE = 37421, ID_GN_SELECT = 37422, ID_GN_RENAME = 37423,
                     ID_GN_DELETE = 37424, ID_GN_PROPERTIES = 37425;

class CGNView : public QWidget {
    Q_OBJECT
public:
    CGNView(CGNFrame& frame, const std::string& name, HTREEITEM item, QWidget* parent);

    const std::string& name() const { return name_; }
    HTREEITEM tree_item() const { return item_; }
    // Explorer events at or below the window's item: the window's own item
    // shows its menu, its Properties and takes its new name; a selection
    // below it goes to the window's bar.
    int TreeEvent(int code, HTREEITEM item);

private:
    CGNFrame& frame_;
    std::string name_;
    HTREEITEM item_;
};

class CGNFrame : public MdiChild {
    Q_OBJECT
public:
    // `properties`: the text of the window's Properties box.
    CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name, const char* what, const char* properties);
    ~CGNFrame() override;

    CTrevikFrame& workbench() const { return workbench_; }
    CGridGNBar* grid_bar() const { return grid_bar_; }
    virtual CGNView* view_base() const = 0;

    // The window's set-up with the two binding texts of its kind.
    virtual void Initialize(const std::string& first, const std::string& second) = 0;
    virtual void ChangeVariable(const std::string& name) = 0;
    // An explorer selection of an item below the window's own.
    virtual void OnTreeSelect(HTREEITEM item) = 0;
    virtual void StoreRecord(platform::Archive& archive) const = 0;
    virtual void LoadRecord(platform::Archive& archive, const std::string& what) = 0;

    void ShowWindowMenu();
    // The placement record, then the grid bar block.
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);

protected:
    // The bars above the view, in order, and the view.
    void AddTopBar(QWidget* bar);
    void SetView(QWidget* view);
    platform::ui::CommandTarget* command_view() const override { return nullptr; }

private:
    WindowKind kind_;
    QVBoxLayout* column_;
    int top_bars_ = 0;
    CGridGNBar* grid_bar_;
};

}  // namespace trevik
