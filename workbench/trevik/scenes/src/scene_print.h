#pragma once
// Pictures of a scene view: a 24-bit bitmap of the view as it shows, and a
// print drawn again at the printer's resolution into an off-screen frame
// buffer (with a depth buffer) and placed on the page.  Nothing is started
// outside the process, and a picture that could not be drawn (the OpenGL
// busy flag was taken) is reported, never written or printed empty.

#include <string>

class QPrinter;

namespace trevik {

class CPlot3DView;

// Writes the view's picture; an empty text, or why nothing was written.
std::string WriteBitmap(CPlot3DView& view, const std::string& path);
// "Export": asks for the file (".bmp" appended without an extension).
void ExportView(CPlot3DView& view);
// Prints on the printer (any QPrinter: a PDF file too); an empty text, or
// why nothing was printed.
std::string PrintView(CPlot3DView& view, QPrinter& printer);
// "&Print...": the print dialog, then PrintView.
void PrintViewWithDialog(CPlot3DView& view);
// The page set-up; the scene bar shows the paper and orientation.
void PageSetup(CPlot3DView& view);
// Reads the default printer's page into the scene bar; 0 when there is none.
int RefreshPageSetup(CPlot3DView& view);

}  // namespace trevik
