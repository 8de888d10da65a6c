#pragma once
// Records in which a workbench hands data over to the scene workbench: a
// data table (message 35018), 2D plot pages (35019) or 3D scenes (35020).
// The sender fills a record, sends its address to the main window, which
// relays it synchronously to every workbench window, and deletes the record
// afterwards; the receiver keeps no reference to it.  A sender sends its
// data table first and then the pages or scenes whose curves and items
// refer to the table's columns.
//
// Arrays are the shared Fenwic arrays with lower bounds 1 unless said
// otherwise; the last index is always the outermost object (page or scene),
// the one before it the next outer one.  A record owns every array stored
// in it.  A column reference is the table's name, "::" and the column's
// title.  Numbers of the scene record are texts (number texts or
// expressions of the time); keywords are upper-case words compared exactly.
// Colours of the scene record are four texts: red, green, blue, opacity,
// each a fraction from 0 to 1.

#include <initializer_list>
#include <memory>
#include <string>

#include "fenwic/arrays.h"

namespace glemmar {

inline constexpr int UM_IMPORT_DATA = 35018;
inline constexpr int UM_IMPORT_PAGE = 35019;
inline constexpr int UM_IMPORT_SCENE = 35020;

using fenwic::CBoolArr;
using fenwic::CCharArr;
using fenwic::CClrArr;
using fenwic::CCmpArr;
using fenwic::CDblArr;
using fenwic::CIntArr;

template <class A>
using Field = std::unique_ptr<A>;

// Whether a received array has every index from 1 up to `highest`, one
// bound per dimension: a receiver checks the counts a record carries
// against the arrays it reads before it indexes them.
template <class Array>
bool Covers(const Array& a, std::initializer_list<int> highest) {
    if (a.GetDimensions() != static_cast<int>(highest.size())) return false;
    int d = 1;
    for (int top : highest) {
        if (a.GetLowerBound(d) > 1 || a.GetUpperBound(d) < top) return false;
        ++d;
    }
    return true;
}

// The binding of each curve (page) or item (scene) to data-table columns;
// each array over (curve or item, layer, graph, page or scene).
class CImportConnection {
public:
    CImportConnection() = default;
    virtual ~CImportConnection();
    CImportConnection(const CImportConnection&) = delete;
    CImportConnection& operator=(const CImportConnection&) = delete;

    Field<CIntArr> XBound;      // 1 when x comes from a column
    Field<CIntArr> YBound;
    Field<CIntArr> ZBound;      // page: the error-bar column; scene: the third column
    Field<CCharArr> TableName;  // the table the columns belong to
    Field<CCharArr> XColumn;    // column references "table::column"
    Field<CCharArr> YColumn;
    Field<CCharArr> ZColumn;

protected:
    // The seven binding arrays over (k, l, g, p).
    void AllocateConnection(int k, int l, int g, int p);
};

// Role codes of data-table columns.
inline constexpr int kImportArgument = 1;
inline constexpr int kImportFunction = 2;
inline constexpr int kImportErrorBar = 3;
inline constexpr int kImportAuxiliary = 4;

// A data table: cells of rows 0..LastRow and columns 1..ColumnCount.
class CImportData : public CImportConnection {
public:
    CImportData() = default;
    ~CImportData() override;

    // ColumnFlags, ColumnKinds and ColumnTitles over columns 0..count
    // (column 0 a placeholder), Cells over (rows 0..last_row, columns
    // 0..count), all empty.  Returns 1.
    int AllocateImportData(int last_row, int column_count);

    std::string Name;      // table name
    int LastRow = -1;      // rows run from 0 to LastRow
    int ColumnCount = 0;
    // Numbers each cell of the column holds (1, 2 or 3; the table import
    // writes the count minus one); the receiving table does not read it.
    Field<CIntArr> ColumnFlags;
    Field<CIntArr> ColumnKinds;      // role codes: 1 argument, 2 function, 3 error bar, 4 auxiliary
    Field<CCharArr> ColumnTitles;    // column titles
    Field<CCharArr> Cells;           // (row, column): cell texts, numbers as text
};

// 2D plot pages: P pages, G graphs per page, L layers per graph, K curves
// per layer, A axes per layer, T texts per graph.
class CImportPage : public CImportConnection {
public:
    CImportPage() = default;
    ~CImportPage() override;

    // Creates every array of the record and of its binding for the six
    // counts, lower bounds 1.  Returns 1.
    int AllocateImportData(int pages, int graphs, int layers, int curves, int axes, int texts);

    Field<CCharArr> PageNames;       // (P)
    int PageCount = 0;
    int PageLayout = 1;              // how the page is divided among its graphs
    Field<CIntArr> GraphCounts;      // (P)
    Field<CIntArr> RegionKinds;      // (G, P): 1 a graph
    Field<CCharArr> RegionNames;     // (G, P)
    Field<CIntArr> LayerCounts;      // (G, P)
    Field<CIntArr> LayerKinds;       // (L, G, P): 1 cartesian
    Field<CCharArr> LayerNames;      // (L, G, P)
    Field<CIntArr> AxisCounts;       // (L, G, P)
    Field<CIntArr> AxisRoles;        // (A, L, G, P): 1 argument, 2 function, 3 marker line
    Field<CIntArr> AxisSystems;      // (A, L, G, P): 1 cartesian, 2 polar, 3 radial
    Field<CDblArr> AxisRanges;       // (2, A, L, G, P): from, to in data units
    Field<CCharArr> AxisTitles;      // (A, L, G, P)
    Field<CBoolArr> AxisGraduated;   // (A, L, G, P)
    Field<CIntArr> AxisPenStyles;    // (A, L, G, P): 0 solid, 1 dashed, 5 none
    Field<CClrArr> AxisColors;       // (A, L, G, P)
    Field<CIntArr> AxisPlacements;   // (A, L, G, P): 2 abscissa, 1 ordinate, 5 horizontal, 6 vertical line
    Field<CIntArr> AxisMarkerFlags;  // (A, L, G, P): 1 marker line
    Field<CCmpArr> AxisEnds;         // (2, A, L, G, P): (x, y) start and end
    Field<CIntArr> CurveCounts;      // (L, G, P)
    Field<CCharArr> CurveNames;      // (K, L, G, P)
    Field<CIntArr> CurveLineTypes;   // (K, L, G, P): 0 none, 1 straight, 2 spline, 3 step, 4 histogram
    Field<CIntArr> CurveLineStyles;  // (K, L, G, P): pen styles as the axes'
    Field<CClrArr> CurveColors;      // (K, L, G, P)
    Field<CIntArr> CurveSymbols;     // (K, L, G, P): 0 none .. 8 star
    Field<CIntArr> ErrorBarTypes;    // (K, L, G, P): 0 not shown, 1 resolution, 2 line width
    Field<CDblArr> ErrorBarScales;   // (K, L, G, P)
    Field<CIntArr> ErrorBarAreaFilled;  // (K, L, G, P)
    Field<CClrArr> CurveFillColors;  // (K, L, G, P)
    Field<CBoolArr> CurveLimited;    // (K, L, G, P)
    Field<CIntArr> TextCounts;       // (G, P)
    Field<CCharArr> Texts;           // (T, G, P)
    Field<CDblArr> TextAngles;       // (T, G, P): degrees
    Field<CDblArr> TextSizes;        // (T, G, P)
    Field<CClrArr> TextColors;       // (T, G, P)
    Field<CCharArr> TextFonts;       // (T, G, P)
    Field<CCmpArr> TextPositions;    // (T, G, P): percent of the graph region
};

// 3D scenes: S scenes, O other objects per scene, N graphs per scene, Y
// layers per graph, X axes per layer, I items per layer.
class CImportScene : public CImportConnection {
public:
    CImportScene() = default;
    ~CImportScene() override;

    // Creates every array of the record and of its binding for the six
    // counts, lower bounds 1: scenes, graphs per scene, layers per graph,
    // items per layer, axes per layer, other objects per scene.  Returns 1.
    int AllocateImportData(int scenes, int graphs, int layers, int items, int axes, int objects);

    int SceneCount = 0;
    Field<CCharArr> SceneNames;           // (S)
    Field<CCharArr> SceneBackground;      // (4, S)
    Field<CCharArr> SceneExtent;          // (6, S): left, right, bottom, top, two depth limits
    Field<CIntArr> ObjectCounts;          // (S)
    Field<CCharArr> ObjectNames;          // (O, S)
    Field<CCharArr> ObjectKinds;          // (O, S): keyword
    Field<CCharArr> ObjectScales;         // (3, O, S)
    Field<CCharArr> ObjectTimeScales;     // (3, O, S)
    Field<CCharArr> ObjectPositions;      // (3, O, S)
    Field<CCharArr> ObjectTimeShifts;     // (3, O, S)
    Field<CCharArr> ObjectRotations;      // (3, O, S)
    Field<CCharArr> ObjectTimeRotations;  // (3, O, S)
    Field<CCharArr> ObjectColors;         // (4, O, S)
    Field<CCharArr> ObjectTimeColors;     // (4, O, S)
    Field<CCharArr> ObjectShadow;         // (O, S): "ENABLE", "DISABLE", "DEFAULT"
    Field<CCharArr> ObjectShadowColors;   // (4, O, S)
    Field<CCharArr> ObjectTextureSwitch;  // (O, S)
    Field<CCharArr> ObjectTextureFile;    // (O, S)
    Field<CCharArr> ObjectTextureMapping; // (O, S)
    Field<CCharArr> ObjectSceneFiles;     // (1, O, S): the embedded scene's file
    Field<CIntArr> GraphCounts;           // (S)
    Field<CCharArr> GraphNames;           // (N, S)
    Field<CCharArr> GraphKinds;           // (N, S): keyword
    Field<CCharArr> GraphSizes;           // (3, N, S)
    Field<CCharArr> GraphTimeFactors;     // (3, N, S)
    Field<CCharArr> GraphPositions;       // (3, N, S)
    Field<CCharArr> GraphTimeShifts;      // (3, N, S)
    Field<CCharArr> GraphAngles;          // (3, N, S): degrees about x, then y, then z
    Field<CCharArr> GraphTimeAngles;      // (3, N, S)
    Field<CIntArr> LayerCounts3D;         // (N, S)
    Field<CCharArr> LayerNames3D;         // (Y, N, S)
    Field<CCharArr> LayerSystems;         // (Y, N, S): keyword
    Field<CIntArr> AxisCounts3D;          // (Y, N, S)
    Field<CCharArr> AxisNames3D;          // (X, Y, N, S)
    Field<CCharArr> AxisRoles3D;          // (X, Y, N, S): keyword
    Field<CCharArr> AxisPlacements3D;     // (X, Y, N, S): keyword
    Field<CCharArr> AxisCoordinates3D;    // (X, Y, N, S): keyword
    Field<CCharArr> AxisColor3D;          // (4, X, Y, N, S)
    Field<CCharArr> AxisShadow3D;         // (X, Y, N, S)
    Field<CCharArr> AxisShadowColor3D;    // (4, X, Y, N, S)
    Field<CBoolArr> AxisFlags3D;          // (X, Y, N, S)
    Field<CDblArr> AxisRanges3D;          // (2, X, Y, N, S)
    Field<CIntArr> ItemCounts;            // (Y, N, S)
    Field<CCharArr> ItemNames;            // (I, Y, N, S)
    Field<CCharArr> ItemKinds;            // (I, Y, N, S): keyword
    Field<CIntArr> ItemAxes;              // (3, I, Y, N, S)
    Field<CDblArr> ItemLevels;            // (I, Y, N, S)
    Field<CCharArr> ItemBaseColor;        // (4, I, Y, N, S)
    Field<CCharArr> ItemShadow;           // (I, Y, N, S)
    Field<CCharArr> ItemSecondColor;      // (4, I, Y, N, S)
    Field<CCharArr> ItemTextureSwitch;    // (I, Y, N, S)
    Field<CCharArr> ItemTextureFile;      // (I, Y, N, S)
    Field<CCharArr> ItemTextureMapping;   // (I, Y, N, S)
    Field<CCharArr> ColorMapSwitch;       // (I, Y, N, S)
    Field<CCharArr> ColorMap;             // (8, I, Y, N, S): two colours
    Field<CCharArr> ColorMapRange;        // (2, I, Y, N, S)
    Field<CCharArr> MarkerSwitch;         // (I, Y, N, S)
    Field<CCharArr> MarkerFile;           // (I, Y, N, S)
    Field<CCharArr> MarkerColorMode;      // (I, Y, N, S)
    Field<CCharArr> MarkerColor;          // (4, I, Y, N, S)
    Field<CCharArr> MarkerSizeMode;       // (I, Y, N, S)
    Field<CCharArr> MarkerSize;           // (5, I, Y, N, S)
    Field<CCharArr> VectorSwitch;         // (I, Y, N, S)
    Field<CCharArr> VectorFile;           // (I, Y, N, S)
    Field<CCharArr> VectorColorMode;      // (I, Y, N, S)
    Field<CCharArr> VectorColor;          // (4, I, Y, N, S)
    Field<CCharArr> VectorSizeMode;       // (I, Y, N, S)
    Field<CCharArr> VectorDirectionMode;  // (I, Y, N, S)
    Field<CCharArr> VectorSize;           // (6, I, Y, N, S)
    Field<CCharArr> ItemShading;          // (9, I, Y, N, S)
};

}  // namespace glemmar
