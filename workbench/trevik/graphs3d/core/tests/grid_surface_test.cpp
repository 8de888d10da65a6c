#include "trevik/graphs3d/grid_surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trevik {
namespace {

// A grid of nx x ny points (x fastest) over [0, 1]^2 with the functions
// f = x + y and f = x y, and one error column per function.
struct Table {
    ColumnNumbers args, functions, errors;
    Table(int nx, int ny) {
        args.width = 2;
        functions.width = errors.width = 2;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = double(i) / (nx - 1), y = double(j) / (ny - 1);
                args.values.insert(args.values.end(), {x, y});
                functions.values.insert(functions.values.end(), {x + y, x * y});
                errors.values.insert(errors.values.end(), {x, y});
            }
        args.last_row = functions.last_row = errors.last_row = nx * ny - 1;
    }
};

LayerFrame Layer() {
    LayerFrame L;
    L.origin = {0, 0, 0};
    L.axes = {{{0, 0, 0}, {1, 0, 0}, 0, 1}, {{0, 0, 0}, {0, 1, 0}, 0, 2}, {{0, 0, 0}, {0, 0, 1}, 0, 1}};
    return L;
}

struct Counter : PolygonSink {
    int polygons = 0, colours = 0;
    std::vector<P3> points;
    void Begin() override { ++polygons; }
    void Normal(const P3&) override {}
    void SetColour(const Colour&) override { ++colours; }
    void Vertex(const P3& p) override { points.push_back(p); }
    void End() override {}
};

class GridSurfaceTest : public ::testing::Test {
protected:
    void Build(int d) {
        GridDescription g;
        ASSERT_EQ(RecognizeGrid2D(&table.args, g).result, 1);
        // The default cartesian mapping: f to axis 2, x to 1, y to 3.
        ASSERT_TRUE(BuildGridSurfaces(g, table.args, table.functions, &table.errors, Layer(), {2, 1, 3}, d, sets));
    }
    Table table{5, 4};
    std::vector<GridSurfaceSet> sets;
};

TEST_F(GridSurfaceTest, TwoTrianglesACellOnEitherDiagonal) {
    for (int d : {0, 1}) {
        Build(d);
        ASSERT_EQ(sets.size(), 2u);
        // The plane f = x + y mapped to (x, f / 2, y): every triangle has
        // the plane's normal up to sign and half a cell's area (scaled).
        const P3 plane{-0.5, 1, -0.5};
        const double length = std::sqrt(1.5);
        double area = 0;
        for (const auto& t : sets[0].triangles) {
            const double c = (t[1] * plane[0] + t[2] * plane[1] + t[3] * plane[2]) / length;
            EXPECT_NEAR(std::abs(c), 1, 1e-6);
            area += t[0];
        }
        EXPECT_NEAR(area, std::sqrt(1.5), 1e-6);  // |(-1/2, 1, -1/2)| over the unit square
        const P3 n = GridVertexNormal(sets[0], 2, 1, kVertexNormals, d);
        EXPECT_NEAR(std::abs(n[1]), 1 / length, 1e-6);
    }
    // Triangulation 0 splits each cell along (0,1)-(1,0).
    EXPECT_EQ(kTriangleDi[4 * 2 + 0], 1);
    EXPECT_EQ(kTriangleDj[4 * 2 + 0], 0);
}

TEST_F(GridSurfaceTest, ExportOfTwoSetsOfAFiveByFourGridHasFortyEightTriangles) {
    Build(0);
    std::vector<SetFlags> flags(2);
    GridColouring colouring;
    colouring.after_function = true;
    colouring.scale.min_value = 0;
    colouring.scale.max_value = 2;
    const Colour own{0.1, 0.2, 0.3, 1};
    const PolygonData faces = GridSurfaceFaces(sets, flags, 0, kFaceNormals, colouring, own);
    EXPECT_EQ(faces.faces, 2 * 2 * 4 * 3);
    EXPECT_EQ(faces.largest, 3);
    EXPECT_TRUE(Complete(faces.face_normals[0]));
    EXPECT_FALSE(Complete(faces.point_normals[0]));
    // Both triangles of a cell carry the colour of its lowest-index point.
    EXPECT_EQ(faces.colours[faces.At(0, 0)], colouring.scale.At(0.0));
    EXPECT_EQ(faces.colours[faces.At(1, 2)], colouring.scale.At(0.0));
    colouring.colour_mode = 1;
    EXPECT_EQ(GridSurfaceFaces(sets, flags, 0, kVertexNormals, colouring, own).colours[0], own);
    colouring.colour_mode = 0;  // the screen shows no value colours: neither does the file
    EXPECT_EQ(GridSurfaceFaces(sets, flags, 0, kVertexNormals, colouring, own).colours[0], (Colour{-1, -1, -1, -1}));
    flags[1].show = 0;
    EXPECT_EQ(GridSurfaceFaces(sets, flags, 0, kFaceNormals, colouring, own).faces, 24);
    flags[0].show = 0;
    EXPECT_EQ(GridSurfaceFaces(sets, flags, 0, kFaceNormals, colouring, own).faces, 0);
}

TEST_F(GridSurfaceTest, DrawingSwapsCornersAndColoursPerCell) {
    Build(0);
    std::vector<SetFlags> flags(2);
    flags[1].show = 0;
    GridColouring colouring;
    colouring.after_error = true;
    colouring.scale.min_value = 0;
    colouring.scale.max_value = 1;
    Counter plain;
    EmitGridSurfaces(sets, flags, 0, kVertexNormals, colouring, true, plain);
    EXPECT_EQ(plain.polygons, 24);
    EXPECT_EQ(plain.colours, 72);
    flags[0].swap_faces = 1;
    Counter swapped;
    EmitGridSurfaces(sets, flags, 0, kVertexNormals, colouring, true, swapped);
    EXPECT_EQ(swapped.points[0], plain.points[2]);
    EXPECT_EQ(swapped.points[2], plain.points[0]);
    colouring.scale.max_value = 0;  // an empty range: the object's colour
    Counter uncoloured;
    EmitGridSurfaces(sets, flags, 0, kVertexNormals, colouring, true, uncoloured);
    EXPECT_EQ(uncoloured.colours, 0);
}

TEST_F(GridSurfaceTest, VectorsStandOnEveryGridPointAlongThePlanesNormal) {
    Build(0);
    const std::vector<MarkerCandidate> points = GridSurfaceVectorCandidates(sets, {}, kVertexNormals, 0);
    ASSERT_EQ(points.size(), 2u * 5 * 4);
    // f = x + y is a plane: one normal everywhere, of unit length, and the
    // error columns give the values.
    const P3 n = points[0].normal;
    for (int k = 0; k < 20; ++k) {
        const P3& m = points[static_cast<std::size_t>(k)].normal;
        EXPECT_NEAR(m[0] * n[0] + m[1] * n[1] + m[2] * n[2], 1, 1e-9);
    }
    EXPECT_EQ(points[7].value, sets[0].colours[7]);
    EXPECT_EQ(points[7].vector[0], kNoValue);
}

TEST_F(GridSurfaceTest, SymbolsAtGridPointsKeepTheirDistance) {
    Build(0);
    std::vector<SetFlags> flags(2);
    MarkerRules rules;
    rules.min_distance = 0;
    EXPECT_EQ(GridSurfaceSymbols(sets, flags, rules, ColourScale{}).positions.size(), 40u);
    rules.min_distance = 0.3;
    const MarkerPoints sparse = GridSurfaceSymbols(sets, flags, rules, ColourScale{});
    EXPECT_LT(sparse.positions.size(), 40u);
    // A mapping without codes builds nothing.
    GridDescription g;
    RecognizeGrid2D(&table.args, g);
    EXPECT_FALSE(BuildGridSurfaces(g, table.args, table.functions, nullptr, Layer(), {0, 0, 0}, 0, sets));
}

}  // namespace
}  // namespace trevik
