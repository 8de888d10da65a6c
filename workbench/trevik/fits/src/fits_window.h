#pragma once
// A fits window: the fits bar at the top with the bar of its routine below
// it, a read-only log of the fits made in it, and the grid bar at the
// bottom.  The window holds no fit data; fits go into data tables.

#include <QWidget>

#include <string>

#include "fenwic/handles.h"
#include "fits_log.h"
#include "gn_frame.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFitsGNBar;
class CFitsGNFrm;
using fenwic::HTREEITEM;

inline constexpr int ID_FITS_ACTIVATE = 37430, ID_FITS_MINIMIZE = 37431, ID_FITS_SELECT = 37432,
                     ID_FITS_RENAME = 37433, ID_FITS_DELETE = 37434, ID_FITS_PROPERTIES = 37435;

class CFitsGNView : public QWidget {
    Q_OBJECT
public:
    CFitsGNView(CFitsGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent);

    CFitsLog* log() const { return log_; }
    CFitsGNFrm& frame() const { return frame_; }
    const std::string& name() const { return name_; }
    HTREEITEM tree_item() const { return item_; }
    int TreeEvent(int code, HTREEITEM item);
    void StoreFits(platform::Archive& archive) const { log_->Store(archive); }
    void LoadFits(platform::Archive& archive) { log_->Load(archive); }

private:
    void ShowMenu();
    CFitsGNFrm& frame_;
    std::string name_;
    HTREEITEM item_;
    CFitsLog* log_;
};

class CFitsGNFrm : public CGNFrame {
    Q_OBJECT
public:
    CFitsGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);

    CFitsGNView* view() const { return view_; }
    CFitsGNBar* fits_bar() const { return bar_; }
    // Where the routine's bar goes, below the fits bar.
    QWidget* routine_place() const { return routine_place_; }
    // The grid bar first, then the fits bar with its owner and routine.
    void Initialize(const std::string& owner, const std::string& routine);
    void ChangeVariable(const std::string& name);
    // The placement, the grid bar and the fits bar (with the routine's).
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);

private:
    CFitsGNView* view_;
    CFitsGNBar* bar_;
    QWidget* routine_place_;
};

}  // namespace trevik
