#pragma once
// The printer that plot pages print on and take their paper from.  "Paper"
// is the printer's printable area in millimetres, so a page set up for one
// printer scales every size given in points to that area.  Without an
// installed printer the pages print into PDF files of A4 paper, which has
// no margins.

#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace trevik {

struct PrinterPaper {
    bool valid = false;  // the printer has defaults
    int width = 0, height = 0;  // mm
    QString name;         // "A4, portrait"
};

QPrinter& PagePrinter();
PrinterPaper CurrentPaper();
// The page set-up dialog on the pages' printer; true when confirmed.
bool RunPageSetup(QWidget* parent);
// Forgets the printer (the workbench closes).
void ReleasePagePrinter();

}  // namespace trevik
