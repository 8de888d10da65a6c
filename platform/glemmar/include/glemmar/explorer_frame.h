#pragma once
// The main window that hosts the object explorer.  The explorer tree
// reports every event through ProcessExplorerTreeMessages (codes in
// explorer_tree.h) and asks for a new layout through OnFrameSize.

#include <QMainWindow>

#include "glemmar/tree_handles.h"

namespace glemmar {

class CExplorerFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CExplorerFrame(QWidget* parent = nullptr);
    ~CExplorerFrame() override;

    // An explorer event on item (other: the drop target for codes 6 and 7,
    // else null).  The result answers codes 5 and 6 (non-zero: allowed);
    // the base handles nothing and returns 0.
    virtual int ProcessExplorerTreeMessages(int code, HTREEITEM item, HTREEITEM other);
    // The explorer bar changed its docking or size: type 0 (restored),
    // width and height of the frame.  The base does nothing.
    virtual void OnFrameSize(int type, int width, int height);
};

}  // namespace glemmar
