#include "glemmar/explorer_frame.h"

#include "glemmar/explorer_tree.h"

namespace glemmar {

CExplorerFrame::CExplorerFrame(QWidget* parent) : QMainWindow(parent) {}

CExplorerFrame::~CExplorerFrame() {
    // The bars outlive this destructor (they are children); none of their
    // events may reach a frame that is gone.
    for (CExplorerTree* tree : findChildren<CExplorerTree*>()) tree->DetachFrame();
}

int CExplorerFrame::ProcessExplorerTreeMessages(int, HTREEITEM, HTREEITEM) { return 0; }

void CExplorerFrame::OnFrameSize(int, int, int) {}

}  // namespace glemmar
