#pragma once
// The fits window's bars as the 3D graph tests read and drive them, kept in
// a translation unit of their own: the fits and the scenes each have an
// expression translator of the same name.
#include <string>

namespace trevik {
class CTrevikFrame;
class DataConnection;
}  // namespace trevik

namespace trevik::test {

struct FitsWindowState {
    DataConnection* owner = nullptr;
    std::string owner_text;
    bool three_dimensional = false;  // the grid bar's kind
    std::string points;              // the grid bar's first division count
};
FitsWindowState ReadFitsWindow(CTrevikFrame& workbench, int index);
// Sets every division count of the grid bar and clicks "Make Fit".
void FitOnto(CTrevikFrame& workbench, int index, int divisions);

}  // namespace trevik::test
