/*
 * Keeps one QPrinter for all plot pages, made when it is first asked for. Reading the paper and
 * running the set-up dialog both go through PagePrinter, so a confirmed set-up shows in the next
 * CurrentPaper, and settings last until ReleasePagePrinter.
 */
#include "page_printer.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace trevik {

namespace {

std::unique_ptr<QPrinter>& printer() {
    static std::unique_ptr<QPrinter> instance;
    return instance;
}

}  // namespace

QPrinter& PagePrinter() {
    if (!printer()) {
        printer() = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::defaultPrinter().isNull()) {
            printer()->setOutputFormat(QPrinter::PdfFormat);
            printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                                 QPageLayout::Millimeter));
        }
    }
    return *printer();
}

PrinterPaper CurrentPaper() {
    QPrinter& p = PagePrinter();
    PrinterPaper paper;
    const QPageLayout layout = p.pageLayout();
    // The area inside the margins, already turned for landscape: A4 portrait with margins of 5 mm
    // gives 200 by 287.
    const QRectF printable = layout.paintRect(QPageLayout::Millimeter);
    paper.width = static_cast<int>(std::lround(printable.width()));
    paper.height = static_cast<int>(std::lround(printable.height()));
    paper.valid = paper.width > 0 && paper.height > 0;
    const QString orientation = layout.orientation() == QPageLayout::Portrait ? QStringLiteral("portrait")
                                : layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                                                 : QStringLiteral("orientation undefined");
    paper.name = layout.pageSize().name() + QStringLiteral(", ") + orientation;
    return paper;
}

bool RunPageSetup(QWidget* parent) {
    QPageSetupDialog dialog(&PagePrinter(), parent);
    return dialog.exec() == QDialog::Accepted;
}

// References from PagePrinter end here, and a later call makes a new printer with default
// settings. Without this the static would hold the printer until after main has returned.
void ReleasePagePrinter() { printer().reset(); }

}  // namespace trevik
