/*
 * Turns a view's picture into a bitmap file or a printed page. WriteBitmap and PrintView do the
 * work and return an empty text or the reason for a failure; ExportView and PrintViewWithDialog
 * ask the user first and show that reason. The dialogs work on one shared printer, so what is
 * chosen in the page set-up also holds for the next print.
 */
#include "scene_print.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "save_file.h"
#include "scene_bar.h"
#include "scene_frame.h"
#include "scene_view.h"
#include "scene_window.h"
#include "video_writer.h"

namespace trevik {

namespace {
void Tell(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::error) {
    platform::ask(text, platform::PromptKind::ok, severity);
}
const char* kNotDrawn = "The scene could not be drawn now (another drawing holds OpenGL); nothing was written.";

// The page settings the workbench's views share.
QPrinter& SharedPrinter() {
    // Built at the first call rather than at program start, because a QPrinter needs the
    // application object to exist.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}
}  // namespace

std::string WriteBitmap(CPlot3DView& view, const std::string& path) {
    const QImage picture = view.Capture();
    if (picture.isNull()) return kNotDrawn;
    return WriteFrameBitmap(path, picture);
}

void ExportView(CPlot3DView& view) {
    const std::string path = ChooseSaveFile(view.window(), QStringLiteral("Export"), "Untitled",
                                            QStringLiteral("24-bit Bitmap (*.bmp)"), "bmp");
    // Without a path the test stops at once, so MayReplaceFile is asked only about a real one.
    if (path.empty() || !MayReplaceFile(path)) return;
    const std::string failure = WriteBitmap(view, path);
    if (!failure.empty()) Tell(failure);
}

std::string PrintView(CPlot3DView& view, QPrinter& printer) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    if (page.width() <= 0 || page.height() <= 0) return "The printer's page has no size.";
    // The picture is drawn at the page's resolution, off the screen, as
    // large as the page allows but within what the OpenGL frame buffer takes.
    double scale = 1.0;
    const int largest = 8192;
    // The longer side decides and both sides shrink alike, which keeps the page's proportions:
    // 12288 x 16384 gives the scale 0.5 and a picture of 6144 x 8192. A smaller page keeps the
    // scale 1.
    if (page.width() > largest || page.height() > largest) scale = static_cast<double>(largest) / std::max(page.width(), page.height());
    const int width = std::max(1, static_cast<int>(page.width() * scale)), height = std::max(1, static_cast<int>(page.height() * scale));
    printer.setDocName(QString::fromStdString(view.scene_window().name()));
    // Drawn before the painter opens the printer, so a failed picture starts no print job.
    const QImage picture = view.RenderImage(width, height);
    view.Redraw();
    if (picture.isNull()) return kNotDrawn;
    QPainter painter;
    if (!painter.begin(&printer)) return "The printer cannot be opened.";
    // The target is the page's size, not the picture's, so a picture that was scaled down is
    // stretched back to fill it.
    painter.drawImage(QRect(0, 0, page.width(), page.height()), picture);
    painter.end();
    return {};
}

void PrintViewWithDialog(CPlot3DView& view) {
    // With no printer installed and no output file set, the dialog would have nothing to print to;
    // PDF output gives it a target.
    if (QPrinterInfo::availablePrinters().isEmpty() && SharedPrinter().outputFileName().isEmpty()) {
        QPrinter& printer = SharedPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    QPrintDialog dialog(&SharedPrinter(), view.window());
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string failure = PrintView(view, SharedPrinter());
    if (!failure.empty()) Tell(failure);
}

void PageSetup(CPlot3DView& view) {
    QPageSetupDialog dialog(&SharedPrinter(), view.window());
    if (dialog.exec() == QDialog::Accepted) RefreshPageSetup(view);
}

int RefreshPageSetup(CPlot3DView& view) {
    QPrinter& printer = SharedPrinter();
    const QPageLayout layout = printer.pageLayout();
    const QString orientation = layout.orientation() == QPageLayout::Portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    view.frame().scene_bar()->SetPageText(layout.pageSize().name() + QStringLiteral(", ") + orientation);
    view.Redraw();
    return 1;
}

}  // namespace trevik
