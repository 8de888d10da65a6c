#pragma once
// A fits window: the fits bar at the top with the bar of its routine below
// it, a read-only log of the fits made in it, and the grid bar at the
// bottom.  The window holds no fit data; fits go into data tables.

#include <string>

#include "fits_log.h"
#include "gn_frame.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFitsGNBar;
class CFitsGNFrm;

class CFitsGNView : public CGNView {
    Q_OBJECT
public:
    CFitsGNView(CFitsGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent);

    CFitsLog* log() const { return log_; }
    // The log's text and line count.
    void StoreFits(platform::Archive& archive) const { log_->Store(archive); }
    void LoadFits(platform::Archive& archive) { log_->Load(archive); }

private:
    CFitsLog* log_;
};

class CFitsGNFrm : public CGNFrame {
    Q_OBJECT
public:
    CFitsGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);

    CFitsGNView* view() const { return view_; }
    CGNView* view_base() const override { return view_; }
    CFitsGNBar* fits_bar() const { return bar_; }
    // Where the routine's bar goes, below the fits bar.
    QWidget* routine_place() const { return routine_place_; }
    // The grid bar first, then the fits bar with its owner and routine.
    void Initialize(const std::string& owner, const std::string& routine) override;
    void ChangeVariable(const std::string& name) override;
    void OnTreeSelect(HTREEITEM item) override;
    void StoreRecord(platform::Archive& archive) const override;
    void LoadRecord(platform::Archive& archive, const std::string& what) override;

private:
    CFitsGNView* view_;
    CFitsGNBar* bar_;
    QWidget* routine_place_;
};

}  // namespace trevik
