#pragma once
// The buttons of the workbench's plot tool bar (the page and scene editors'
// tools) and of its alignment bar (the layout commands of both editors),
// with their prompts "status text\ntool tip" and their drawn icons.

#include <QIcon>

#include <array>

namespace trevik {

struct EditorButton {
    int id;              // 0: a gap
    const char* prompt;  // "status text\ntool tip"
};

inline constexpr std::array<EditorButton, 19> kPlotBarButtons{{
    {38007, "Select arrow tool\nArrow tool"},
    {0, nullptr},
    {38008, "Plot Cartesian Graphs\nGraphs"},
    {38075, "Plot Polar Graphs\nPolar Graphs"},
    {38163, "Plot Cylinder Graphs\nCylinder Graphs"},
    {0, nullptr},
    {38009, "Draw Text\nText"},
    {0, nullptr},
    {37360, "Draw Lines\nLines"},
    {37362, "Draw Rectangles\nRectangles"},
    {37363, "Draw circles and Ellipses\nCircles"},
    {0, nullptr},
    {38010, "Draw Lines Strips and Loops\nLines Strips"},
    {38011, "Draw Polygons\nPolygons"},
    {38012, "Draw Spheres, Cylinders, Disks\nQuadric Objects"},
    {0, nullptr},
    {38013, "Import Scene Objects\nScene Objects"},
    {38014, "Add Light to the Scene\nAdd Light"},
    {38151, "Add walls to the scene to create shadows\nAdd Wall"},
}};

inline constexpr std::array<EditorButton, 9> kAlignmentBarButtons{{
    {38115, "Align the left edges of the selected object with the dominant object.\nAlign Left"},
    {38117, "Align the right edges of the selected object with the dominant object.\nAlign Right"},
    {38119, "Align the top edges of the selected object with the dominant object.\nAlign Top"},
    {38120, "Align the bottom edges of the selected object with the dominant object.\nAlign Bottom"},
    {38121, "Resizes the selected objects to have the same width as the dominant object.\nSame Width"},
    {38122, "Resizes the selected objects to have the same height as the dominant object.\nSame Height"},
    {38123, "Resizes the selected objects to have the same size as the dominant object.\nSame Size"},
    {38124, "Centers the selected object horizontally on the page.\nCenter Horizontrally"},
    {38125, "Centers the selected object vertically on the page.\nCenter Vertically"},
}};

// A small picture of what the command makes or does.
QIcon EditorButtonIcon(int id);

}  // namespace trevik
