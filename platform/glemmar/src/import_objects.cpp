/*
 * Builds the arrays that describe imported connections, data tables, pages and scenes. The page
 * and scene classes first call AllocateConnection for the arrays they share, then size their own
 * from the same numbers. Bounds are passed as pairs, one pair per dimension, with the innermost
 * level first and the page or scene last. Each allocation assigns new arrays to the fields, so
 * earlier contents do not carry over.
 */
#include "glemmar/import_objects.h"

namespace glemmar {

namespace {

// The number of bounds selects the constructor of the array class: PageNames passes 2 values for
// one dimension, AxisRanges passes 10 for five. The new array is owned by the returned field.
template <class A, class... Bounds>
Field<A> make(Bounds... bounds) {
    return std::make_unique<A>(bounds...);
}

}  // namespace

CImportConnection::~CImportConnection() = default;
CImportData::~CImportData() = default;
CImportPage::~CImportPage() = default;
CImportScene::~CImportScene() = default;

// The seven arrays have identical bounds, so one set of four indices reaches the bounds, table
// name and column names of the same entry. The arguments run from the innermost level to the
// outermost.
void CImportConnection::AllocateConnection(int k, int l, int g, int p) {
    XBound = make<CIntArr>(1, k, 1, l, 1, g, 1, p);
    YBound = make<CIntArr>(1, k, 1, l, 1, g, 1, p);
    ZBound = make<CIntArr>(1, k, 1, l, 1, g, 1, p);
    TableName = make<CCharArr>(1, k, 1, l, 1, g, 1, p);
    XColumn = make<CCharArr>(1, k, 1, l, 1, g, 1, p);
    YColumn = make<CCharArr>(1, k, 1, l, 1, g, 1, p);
    ZColumn = make<CCharArr>(1, k, 1, l, 1, g, 1, p);
}

// Bounds start at 0 here, not at 1 as in the page and scene arrays. last_row is an index, not a
// count: with last_row 9 and column_count 3, Cells is built with the bounds 0 to 9 and 0 to 3.
int CImportData::AllocateImportData(int last_row, int column_count) {
    LastRow = last_row;
    ColumnCount = column_count;
    ColumnFlags = make<CIntArr>(0, column_count);
    ColumnKinds = make<CIntArr>(0, column_count);
    ColumnTitles = make<CCharArr>(0, column_count);
    Cells = make<CCharArr>(0, last_row, 0, column_count);
    return 1;
}

// The parameters run from the outermost level inwards, except that A and T are siblings of K and L
// rather than deeper levels. The arrays are rectangular, so each number has to be the largest
// needed by any page, region or layer.
int CImportPage::AllocateImportData(int P, int G, int L, int K, int A, int T) {
    // The order is reversed here because AllocateConnection takes the innermost number first. All
    // four are plain ints, so a swapped pair would still compile and give wrongly shaped arrays.
    AllocateConnection(K, L, G, P);
    PageCount = P;
    PageNames = make<CCharArr>(1, P);
    GraphCounts = make<CIntArr>(1, P);
    RegionKinds = make<CIntArr>(1, G, 1, P);
    RegionNames = make<CCharArr>(1, G, 1, P);
    LayerCounts = make<CIntArr>(1, G, 1, P);
    LayerKinds = make<CIntArr>(1, L, 1, G, 1, P);
    LayerNames = make<CCharArr>(1, L, 1, G, 1, P);
    AxisCounts = make<CIntArr>(1, L, 1, G, 1, P);
    AxisRoles = make<CIntArr>(1, A, 1, L, 1, G, 1, P);
    AxisSystems = make<CIntArr>(1, A, 1, L, 1, G, 1, P);
    // The leading pair 1, 2 adds a dimension with two values for each axis. With A=3, L=2, G=1 and
    // P=1 the bounds are 1..2, 1..3, 1..2, 1..1 and 1..1.
    AxisRanges = make<CDblArr>(1, 2, 1, A, 1, L, 1, G, 1, P);
    AxisTitles = make<CCharArr>(1, A, 1, L, 1, G, 1, P);
    AxisGraduated = make<CBoolArr>(1, A, 1, L, 1, G, 1, P);
    AxisPenStyles = make<CIntArr>(1, A, 1, L, 1, G, 1, P);
    AxisColors = make<CClrArr>(1, A, 1, L, 1, G, 1, P);
    AxisPlacements = make<CIntArr>(1, A, 1, L, 1, G, 1, P);
    AxisMarkerFlags = make<CIntArr>(1, A, 1, L, 1, G, 1, P);
    AxisEnds = make<CCmpArr>(1, 2, 1, A, 1, L, 1, G, 1, P);
    // The count has no K dimension: it is kept per layer, while the curve arrays below reserve the
    // same K entries for every layer.
    CurveCounts = make<CIntArr>(1, L, 1, G, 1, P);
    CurveNames = make<CCharArr>(1, K, 1, L, 1, G, 1, P);
    CurveLineTypes = make<CIntArr>(1, K, 1, L, 1, G, 1, P);
    CurveLineStyles = make<CIntArr>(1, K, 1, L, 1, G, 1, P);
    CurveColors = make<CClrArr>(1, K, 1, L, 1, G, 1, P);
    CurveSymbols = make<CIntArr>(1, K, 1, L, 1, G, 1, P);
    ErrorBarTypes = make<CIntArr>(1, K, 1, L, 1, G, 1, P);
    ErrorBarScales = make<CDblArr>(1, K, 1, L, 1, G, 1, P);
    ErrorBarAreaFilled = make<CIntArr>(1, K, 1, L, 1, G, 1, P);
    CurveFillColors = make<CClrArr>(1, K, 1, L, 1, G, 1, P);
    CurveLimited = make<CBoolArr>(1, K, 1, L, 1, G, 1, P);
    // Texts belong to a region of a page, so these arrays have no layer dimension.
    TextCounts = make<CIntArr>(1, G, 1, P);
    Texts = make<CCharArr>(1, T, 1, G, 1, P);
    TextAngles = make<CDblArr>(1, T, 1, G, 1, P);
    TextSizes = make<CDblArr>(1, T, 1, G, 1, P);
    TextColors = make<CClrArr>(1, T, 1, G, 1, P);
    TextFonts = make<CCharArr>(1, T, 1, G, 1, P);
    TextPositions = make<CCmpArr>(1, T, 1, G, 1, P);
    return 1;
}

// Two branches hang below a scene: objects, sized by O alone, and graphs, sized by N, then layers
// by Y. Axes (X) and items (I) both sit directly under a layer, so neither number depends on the
// other.
int CImportScene::AllocateImportData(int S, int N, int Y, int I, int X, int O) {
    // Items take the place that curves have on a page, so the connection arrays and the Item
    // arrays below use the same four indices.
    AllocateConnection(I, Y, N, S);
    SceneCount = S;
    SceneNames = make<CCharArr>(1, S);
    // A constant leading pair gives the number of components per entry, here 4 for the background
    // and 6 for the extent. These components are kept in character arrays, not as numbers.
    SceneBackground = make<CCharArr>(1, 4, 1, S);
    SceneExtent = make<CCharArr>(1, 6, 1, S);
    ObjectCounts = make<CIntArr>(1, S);
    ObjectNames = make<CCharArr>(1, O, 1, S);
    ObjectKinds = make<CCharArr>(1, O, 1, S);
    ObjectScales = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectTimeScales = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectPositions = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectTimeShifts = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectRotations = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectTimeRotations = make<CCharArr>(1, 3, 1, O, 1, S);
    ObjectColors = make<CCharArr>(1, 4, 1, O, 1, S);
    ObjectTimeColors = make<CCharArr>(1, 4, 1, O, 1, S);
    ObjectShadow = make<CCharArr>(1, O, 1, S);
    ObjectShadowColors = make<CCharArr>(1, 4, 1, O, 1, S);
    ObjectTextureSwitch = make<CCharArr>(1, O, 1, S);
    ObjectTextureFile = make<CCharArr>(1, O, 1, S);
    ObjectTextureMapping = make<CCharArr>(1, O, 1, S);
    // The leading dimension has a single entry but still counts as an index, so access needs three
    // indices, unlike ObjectTextureFile with two.
    ObjectSceneFiles = make<CCharArr>(1, 1, 1, O, 1, S);
    GraphCounts = make<CIntArr>(1, S);
    GraphNames = make<CCharArr>(1, N, 1, S);
    GraphKinds = make<CCharArr>(1, N, 1, S);
    GraphSizes = make<CCharArr>(1, 3, 1, N, 1, S);
    GraphTimeFactors = make<CCharArr>(1, 3, 1, N, 1, S);
    GraphPositions = make<CCharArr>(1, 3, 1, N, 1, S);
    GraphTimeShifts = make<CCharArr>(1, 3, 1, N, 1, S);
    GraphAngles = make<CCharArr>(1, 3, 1, N, 1, S);
    GraphTimeAngles = make<CCharArr>(1, 3, 1, N, 1, S);
    LayerCounts3D = make<CIntArr>(1, N, 1, S);
    LayerNames3D = make<CCharArr>(1, Y, 1, N, 1, S);
    LayerSystems = make<CCharArr>(1, Y, 1, N, 1, S);
    AxisCounts3D = make<CIntArr>(1, Y, 1, N, 1, S);
    AxisNames3D = make<CCharArr>(1, X, 1, Y, 1, N, 1, S);
    AxisRoles3D = make<CCharArr>(1, X, 1, Y, 1, N, 1, S);
    AxisPlacements3D = make<CCharArr>(1, X, 1, Y, 1, N, 1, S);
    AxisCoordinates3D = make<CCharArr>(1, X, 1, Y, 1, N, 1, S);
    AxisColor3D = make<CCharArr>(1, 4, 1, X, 1, Y, 1, N, 1, S);
    AxisShadow3D = make<CCharArr>(1, X, 1, Y, 1, N, 1, S);
    AxisShadowColor3D = make<CCharArr>(1, 4, 1, X, 1, Y, 1, N, 1, S);
    AxisFlags3D = make<CBoolArr>(1, X, 1, Y, 1, N, 1, S);
    AxisRanges3D = make<CDblArr>(1, 2, 1, X, 1, Y, 1, N, 1, S);
    ItemCounts = make<CIntArr>(1, Y, 1, N, 1, S);
    ItemNames = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ItemKinds = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ItemAxes = make<CIntArr>(1, 3, 1, I, 1, Y, 1, N, 1, S);
    ItemLevels = make<CDblArr>(1, I, 1, Y, 1, N, 1, S);
    ItemBaseColor = make<CCharArr>(1, 4, 1, I, 1, Y, 1, N, 1, S);
    ItemShadow = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ItemSecondColor = make<CCharArr>(1, 4, 1, I, 1, Y, 1, N, 1, S);
    ItemTextureSwitch = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ItemTextureFile = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ItemTextureMapping = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    ColorMapSwitch = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    // Component counts differ between neighbouring arrays: 8 for the map, 2 for its range, 5 for
    // marker sizes, 6 for vector sizes and 9 for shading. Code that fills or reads them has to
    // keep to the same limits.
    ColorMap = make<CCharArr>(1, 8, 1, I, 1, Y, 1, N, 1, S);
    ColorMapRange = make<CCharArr>(1, 2, 1, I, 1, Y, 1, N, 1, S);
    MarkerSwitch = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    MarkerFile = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    MarkerColorMode = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    MarkerColor = make<CCharArr>(1, 4, 1, I, 1, Y, 1, N, 1, S);
    MarkerSizeMode = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    MarkerSize = make<CCharArr>(1, 5, 1, I, 1, Y, 1, N, 1, S);
    VectorSwitch = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    VectorFile = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    VectorColorMode = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    VectorColor = make<CCharArr>(1, 4, 1, I, 1, Y, 1, N, 1, S);
    VectorSizeMode = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    VectorDirectionMode = make<CCharArr>(1, I, 1, Y, 1, N, 1, S);
    VectorSize = make<CCharArr>(1, 6, 1, I, 1, Y, 1, N, 1, S);
    ItemShading = make<CCharArr>(1, 9, 1, I, 1, Y, 1, N, 1, S);
    return 1;
}

}  // namespace glemmar
