/*
 * Finds a fits window by its index in the workbench, then copies what its bars show into a plain
 * struct or fills in the grid and clicks the fit button.
 */
#include "fits_access.h"

#include <QComboBox>

#include "fits_bar.h"
#include "fits_window.h"
#include "grid_bar.h"
#include "spin_edit.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik::test {

namespace {

// The cast is unchecked: the index must be that of an open fits window.
CFitsGNFrm* Fits(CTrevikFrame& workbench, int index) {
    return static_cast<CFitsGNFrm*>(workbench.Entry(WindowKind::fits, index).frame.data());
}

}  // namespace

FitsWindowState ReadFitsWindow(CTrevikFrame& workbench, int index) {
    CFitsGNFrm* fits = Fits(workbench, index);
    FitsWindowState s;
    s.owner = fits->fits_bar()->owner();
    s.owner_text = fits->fits_bar()->owner_list()->currentText().toStdString();
    s.three_dimensional = fits->grid_bar()->kind_box(2)->isChecked();
    s.points = fits->grid_bar()->points(0)->Text();
    return s;
}

void FitOnto(CTrevikFrame& workbench, int index, int divisions) {
    CFitsGNFrm* fits = Fits(workbench, index);
    // These are divisions, not points: 8 in each direction gives a fitted table of 9 * 9 * 9 rows.
    for (int d = 0; d < 3; ++d) fits->grid_bar()->points(d)->SetText(std::to_string(divisions));
    fits->fits_bar()->fit_button()->click();
}

}  // namespace trevik::test
