// The faces of a polygon object as buffer data: each corner keeps the
// values the point-by-point drawing gives it (a value carries on to the
// points after it), the primitives keep the faces' order, equal points are
// stored once, and a file whose first points would take the drawing's
// current values is left to the point-by-point drawing.
#include <GL/gl.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "trevik/objects/polygon_mesh.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

PolygonData Read(const std::string& content) {
    const fs::path path = fs::temp_directory_path() / ("polygon-mesh-" + std::to_string(::getpid()) + ".pol");
    std::ofstream(path, std::ios::binary) << content;
    PolygonData data;
    EXPECT_EQ(ReadPolygonFile(path.string(), data), 1) << content;
    fs::remove(path);
    return data;
}

// The corners in drawing order, each as its floats.
std::vector<std::vector<float>> Corners(const PolygonMesh& mesh) {
    std::vector<std::vector<float>> corners;
    for (const PolygonDraw& draw : mesh.draws)
        for (std::size_t r = 0; r < draw.firsts.size(); ++r)
            for (int i = draw.firsts[r]; i < draw.firsts[r] + draw.counts[r]; ++i) {
                const float* p = &mesh.points[mesh.indices[static_cast<std::size_t>(i)] * static_cast<std::size_t>(mesh.stride)];
                corners.emplace_back(p, p + mesh.stride);
            }
    return corners;
}

const char* const kCube =
    "6,4\n4,0,0,1\n-.5,-.5,.5\n.5,-.5,.5\n.5,.5,.5\n-.5,.5,.5\n4,0,0,-1\n-.5,-.5,-.5\n-.5,.5,-.5\n.5,.5,-.5\n.5,-.5,-.5\n"
    "4,1,0,0\n.5,-.5,-.5\n.5,.5,-.5\n.5,.5,.5\n.5,-.5,.5\n4,-1,0,0\n-.5,-.5,-.5\n-.5,-.5,.5\n-.5,.5,.5\n-.5,.5,-.5\n"
    "4,0,1,0\n-.5,.5,-.5\n-.5,.5,.5\n.5,.5,.5\n.5,.5,-.5\n4,0,-1,0\n-.5,-.5,-.5\n.5,-.5,-.5\n.5,-.5,.5\n-.5,-.5,.5\n";

TEST(PolygonMesh, CornersCarryTheValuesGivenBeforeThemAndRunsKeepTheFacesOrder) {
    // Two triangles, a quadrilateral, a pentagon and a hexagon, a triangle.
    const PolygonData data = Read(
        "6,6\n"
        "3\n0,0,0, 0,0,1, 1,0,0,1\n1,0,0\n0,1,0, 0,1,0\n"
        "3,1,0,0\n2,0,0\n3,0,0, 0,0,0, 0,1,0,0.5\n2,1,0, 0,0,1\n"
        "4\n0,0,1\n1,0,1\n1,1,1\n0,1,1\n"
        "5\n0,0,2\n1,0,2\n2,1,2\n1,2,2\n0,1,2\n"
        "6\n0,0,3\n1,0,3\n2,1,3\n1,2,3\n0,1,3\n-1,1,3\n"
        "3\n0,0,4\n1,0,4\n0,1,4\n");
    PolygonMeshOptions options;
    options.normal_mode = 2;
    options.scale = 2;
    const auto mesh = BuildPolygonMesh(data, options);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->normals && mesh->colours);
    EXPECT_FALSE(mesh->textures);
    ASSERT_EQ(mesh->stride, 10);

    ASSERT_EQ(mesh->draws.size(), 4u);
    const struct {
        GLenum mode;
        std::vector<int> firsts, counts;
    } draws[] = {{GL_TRIANGLES, {0}, {6}}, {GL_QUADS, {6}, {4}}, {GL_POLYGON, {10, 15}, {5, 6}}, {GL_TRIANGLES, {21}, {3}}};
    for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_EQ(mesh->draws[d].mode, draws[d].mode) << d;
        EXPECT_EQ(mesh->draws[d].firsts, draws[d].firsts) << d;
        EXPECT_EQ(mesh->draws[d].counts, draws[d].counts) << d;
    }

    const std::vector<float> red = {1, 0, 0, 1}, green = {0, 1, 0, 0.5f};
    const std::vector<float> z = {0, 0, 1}, y = {0, 1, 0}, x = {1, 0, 0};
    // Normal and colour of each corner: the face normal replaces the one
    // before it, a point's own normal replaces the face's.
    const std::vector<std::pair<std::vector<float>, std::vector<float>>> expected = {
        {z, red}, {z, red}, {y, red}, {x, red}, {x, green}, {z, green}};
    const auto corners = Corners(*mesh);
    ASSERT_EQ(corners.size(), 24u);
    std::vector<std::size_t> file_points;  // where each corner stands in the file
    for (int f = 0; f < data.faces; ++f)
        for (int j = 0; j < data.counts[static_cast<std::size_t>(f)]; ++j) file_points.push_back(data.At(f, j));
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const auto& [normal, colour] = c < expected.size() ? expected[c] : expected.back();
        EXPECT_EQ(std::vector<float>(corners[c].begin() + 3, corners[c].begin() + 6), normal) << c;
        EXPECT_EQ(std::vector<float>(corners[c].begin() + 6, corners[c].end()), colour) << c;
        const auto& p = data.points[file_points[c]];
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(corners[c][i], static_cast<float>(2 * p[i])) << c;
    }
    EXPECT_EQ(std::vector<float>(mesh->last_normal.begin(), mesh->last_normal.end()), z);
    EXPECT_EQ(std::vector<float>(mesh->last_colour.begin(), mesh->last_colour.end()), green);

    // For the shadows the coordinates alone.
    options.geometry_only = true;
    const auto shadow = BuildPolygonMesh(data, options);
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->normals || shadow->colours || shadow->textures);
    EXPECT_EQ(shadow->stride, 3);
    EXPECT_EQ(Corners(*shadow).size(), 24u);
}

TEST(PolygonMesh, EqualCornersAreStoredOnceAndComputedNormalsPointOutOfEachFace) {
    const PolygonData cube = Read(kCube);
    PolygonMeshOptions options;
    for (int mode : {1, 2}) {  // computed at each corner, or the file's face normals
        options.normal_mode = mode;
        const auto mesh = BuildPolygonMesh(cube, options);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->PointCount(), 24u) << "eight corners with three normals each";
        ASSERT_EQ(mesh->indices.size(), 24u);
        const auto corners = Corners(*mesh);
        for (std::size_t c = 0; c < 24; ++c) {
            const auto& n = cube.face_normals[c / 4];
            EXPECT_EQ(corners[c][3], n[0]) << mode << " " << c;
            EXPECT_EQ(corners[c][4], n[1]) << mode << " " << c;
            EXPECT_EQ(corners[c][5], n[2]) << mode << " " << c;
        }
    }
    options.normal_mode = 3;  // one normal, set by the object
    const auto single = BuildPolygonMesh(cube, options);
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->normals);
    EXPECT_EQ(single->PointCount(), 8u);
    options.geometry_only = true;
    EXPECT_EQ(BuildPolygonMesh(cube, options)->PointCount(), 8u);
}

TEST(PolygonMesh, AValueFirstGivenAfterTheFirstPointLeavesTheFacesToThePointByPointDrawing) {
    // The first corner would take the colour or the texture coordinates
    // current when the object is drawn.
    const char* const late_colour = "1,3\n3\n0,0,0, 0,0,1\n1,0,0, 0,0,1, 1,0,0,1\n0,1,0, 0,0,1\n";
    const char* const late_texture = "1,3\n3\n0,0,0, 0,0,1, 1,0,0,1\n1,0,0, 0,0,1, 1,0,0,1, 0.5,0.5\n0,1,0, 0,0,1, 1,0,0,1\n";
    PolygonMeshOptions options;
    options.normal_mode = 2;
    EXPECT_FALSE(BuildPolygonMesh(Read(late_colour), options));
    EXPECT_TRUE(BuildPolygonMesh(Read(late_texture), options)) << "texture coordinates are not drawn";
    options.texture_coordinates = true;
    EXPECT_FALSE(BuildPolygonMesh(Read(late_texture), options));
    options.geometry_only = true;
    EXPECT_TRUE(BuildPolygonMesh(Read(late_colour), options));
    EXPECT_TRUE(BuildPolygonMesh(Read(late_texture), options));
}

}  // namespace
}  // namespace trevik
