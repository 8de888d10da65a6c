#pragma once
// A plot page on paper and in files: printing and its preview on the pages'
// printer, PDF through QPdfWriter and SVG through QSvgGenerator, and an
// image of the page for tests and pictures.  The page fills the paper
// (the printer's printable area); nothing of the screen's zoom or
// selection marks goes with it.

#include <QImage>
#include <QString>

class QPrinter;
class QWidget;

namespace trevik {

class CPlot2DView;

inline constexpr int ID_EXPORT_PDF = 38214, ID_EXPORT_SVG = 38215;

void PrintPage(CPlot2DView& view, QPrinter& printer);
// The print and preview commands; false when printing was refused or left.
bool PrintCommand(CPlot2DView& view, bool preview);
// Writes the page; false (and the reason) when the file cannot be written.
bool ExportPagePdf(CPlot2DView& view, const QString& path, int dots_per_inch = 600, QString* problem = nullptr);
bool ExportPageSvg(CPlot2DView& view, const QString& path, QString* problem = nullptr);
// The commands that ask for the file.
void ExportCommand(CPlot2DView& view, bool svg);
// The page drawn on an image of that width (the height follows the paper).
QImage RenderPageImage(CPlot2DView& view, int width);

}  // namespace trevik
