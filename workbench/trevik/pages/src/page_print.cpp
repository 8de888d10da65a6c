/*
 * Draws a page onto a printer, a PDF or SVG file or an image, each time by opening a painter on
 * the target and letting the view's RenderPage fill a rectangle measured in that target's dots.
 * Printing takes the rectangle from the shared printer's layout; the files and the image take
 * their proportions from the view's paper size. The two command functions add the dialogs and the
 * error boxes.
 */
#include "page_print.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSvgGenerator>

#include <cmath>

#include "page_printer.h"
#include "page_view.h"
#include "platform/prompt.h"

namespace trevik {

namespace {

// Both sides are replaced together: if either is missing the paper is a square of the fallback
// size, never one real side beside a substitute.
QSizeF PaperMillimetres(const CPlot2DView& view) {
    const int w = view.PaperWidth() > 0 && view.PaperHeight() > 0 ? view.PaperWidth() : kFallbackPaper;
    const int h = view.PaperWidth() > 0 && view.PaperHeight() > 0 ? view.PaperHeight() : kFallbackPaper;
    return QSizeF(w, h);
}

}  // namespace

void PrintPage(CPlot2DView& view, QPrinter& printer) {
    QPainter painter(&printer);
    if (!painter.isActive()) return;
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the corner of the printable area, so the rectangle starts at 0, 0
    // and only its size is taken.
    view.RenderPage(painter, CRect{0, 0, area.width(), area.height()});
}

bool PrintCommand(CPlot2DView& view, bool preview) {
    // The paper is checked for a preview too, but only real printing is refused because of it.
    if (view.CheckPaper(false) != 1 && !preview) {
        platform::ask("Document will not be printed.", platform::PromptKind::ok, platform::PromptSeverity::error);
        return false;
    }
    QPrinter& printer = PagePrinter();
    if (preview) {
        QPrintPreviewDialog dialog(&printer, &view);
        // The dialog asks for the page whenever it needs it drawn, and hands over the printer to
        // draw on.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &view, [&view](QPrinter* p) { PrintPage(view, *p); });
        dialog.exec();
        return true;
    }
    QPrintDialog dialog(&printer, &view);
    // A page is a single sheet, so the range offered is 1 to 1.
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) return false;
    PrintPage(view, printer);
    return true;
}

bool ExportPagePdf(CPlot2DView& view, const QString& path, int dpi, QString* problem) {
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    // The layout must be set before the painter begins, and the writer's width and height used
    // below follow from it. With no margins the page fills the whole sheet.
    writer.setPageLayout(QPageLayout(QPageSize(PaperMillimetres(view), QPageSize::Millimeter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (problem != nullptr) *problem = QStringLiteral("The file %1 cannot be written.").arg(path);
        return false;
    }
    view.RenderPage(painter, CRect{0, 0, writer.width(), writer.height()});
    return painter.end();
}

bool ExportPageSvg(CPlot2DView& view, const QString& path, QString* problem) {
    const QFileInfo info(path);
    // Checks the folder first, which catches a path that cannot be written before the generator is
    // set up; begin covers the file itself.
    if (!QFileInfo(info.absolutePath()).isWritable()) {
        if (problem != nullptr) *problem = QStringLiteral("The file %1 cannot be written.").arg(path);
        return false;
    }
    const QSizeF mm = PaperMillimetres(view);
    constexpr double kDpi = 96.0;
    // At 96 dots per inch a paper of 210 by 297 mm gives 794 by 1123. The view box has the same
    // size, so one drawing unit is one dot.
    const QSize pixels(static_cast<int>(std::lround(mm.width() / 25.4 * kDpi)), static_cast<int>(std::lround(mm.height() / 25.4 * kDpi)));
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setResolution(static_cast<int>(kDpi));
    generator.setSize(pixels);
    generator.setViewBox(QRect(QPoint(0, 0), pixels));
    generator.setTitle(QString::fromStdString(view.name()));
    QPainter painter;
    if (!painter.begin(&generator)) {
        if (problem != nullptr) *problem = QStringLiteral("The file %1 cannot be written.").arg(path);
        return false;
    }
    view.RenderPage(painter, CRect{0, 0, pixels.width(), pixels.height()});
    return painter.end();
}

void ExportCommand(CPlot2DView& view, bool svg) {
    const QString filter = svg ? QStringLiteral("SVG pictures (*.svg)") : QStringLiteral("PDF documents (*.pdf)");
    QString path = QFileDialog::getSaveFileName(&view, svg ? QStringLiteral("Export Page as SVG") : QStringLiteral("Export Page as PDF"),
                                                QString::fromStdString(view.name()) + (svg ? ".svg" : ".pdf"), filter);
    // An empty path means that the file dialog was left, which is no error.
    if (path.isEmpty()) return;
    QString problem;
    const bool done = svg ? ExportPageSvg(view, path, &problem) : ExportPagePdf(view, path, 600, &problem);
    if (!done) platform::ask(problem.toStdString(), platform::PromptKind::ok, platform::PromptSeverity::error);
}

QImage RenderPageImage(CPlot2DView& view, int width) {
    const QSizeF mm = PaperMillimetres(view);
    const int height = static_cast<int>(std::lround(width * mm.height() / mm.width()));
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the paper has to be painted white before the page is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    view.RenderPage(painter, CRect{0, 0, width, height});
    return image;
}

}  // namespace trevik
