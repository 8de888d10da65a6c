// Polygon files, and the shadow matrix of a wall against its defining
// property: every point lands on the wall's plane, on the line from the
// light through it.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/scenes/light.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("objects-core-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    fs::path dir_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(ObjectsTest, PolygonFilesReadTheirGroupsAndRefuseWhatDoesNotFit) {
    PolygonData data;
    ASSERT_EQ(ReadPolygonFile(File("a.pol", "2,4 ! two faces\n4,0,0,0\n0,0,0\n1,0,0\n1,1,0\n0,1,0\n"
                                            "3 0 0 1\n0,0,1, 0,0,1, 0.5,0.5,0.5,-1\n1,0,1, 0,0,0, -1,1,1,1\n"
                                            "0,1,1, 0,0,1, 1,1,1,1, 0.5,-1\n"),
                              data),
              1);
    EXPECT_EQ(data.faces, 2);
    EXPECT_EQ(data.counts[0], 4);
    EXPECT_FALSE(Complete(data.face_normals[0]));  // 0, 0, 0: no normal
    EXPECT_EQ(data.face_normals[1][2], 1.0);
    EXPECT_EQ(data.colours[data.At(1, 0)][3], -1.0);  // alpha is not tested
    EXPECT_FALSE(Complete(data.colours[data.At(1, 1)]));  // a negative red: no colour
    EXPECT_FALSE(Complete(data.point_normals[data.At(1, 1)]));
    EXPECT_FALSE(Complete(data.textures[data.At(1, 2)]));  // t < 0: none

    // Written with every group and read again, the same groups are given.
    const std::string copy = (dir_ / "b.pol").string();
    EXPECT_EQ(WritePolygonFile(copy, data, true, true, true), "");
    PolygonData again;
    ASSERT_EQ(ReadPolygonFile(copy, again), 1);
    EXPECT_EQ(again.points, data.points);
    EXPECT_FALSE(Complete(again.colours[again.At(1, 1)]));
    EXPECT_EQ(WritePolygonFile(copy, again, true, true, true), "");

    struct Case {
        const char* content;
        const char* says;
    };
    const Case cases[] = {
        {"", "File read error!"},
        {"1\n", "Error in header"},
        {"1,3\n3 ! remark\n", "Error in # of points definition"},
        {"1,3\n3\n0,0,0,1\n", "Error in point coordinates"},
        {"1,3\n3\n0,0,0\n", "File read error"},
        {"1,2\n3\n0,0,0\n0,0,0\n0,0,0\n", "The face of 3 points does not fit"},
        {"-1,2\n", "Error in header"},
        {"1000000,1000000\n", "Error in header"},
    };
    for (const Case& c : cases) {
        prompt_.push_answer(platform::PromptAnswer::ok);
        PolygonData bad;
        EXPECT_EQ(ReadPolygonFile(File("bad.pol", c.content), bad), 0) << c.content;
        EXPECT_EQ(prompt_.texts().back().rfind(c.says, 0), 0u) << prompt_.texts().back();
        EXPECT_EQ(bad.faces, 0);
        EXPECT_TRUE(bad.points.empty());
    }
    PolygonData empty;
    EXPECT_EQ(ReadPolygonFile(File("empty.pol", "0,4\n"), empty), 1);
    EXPECT_TRUE(empty.points.empty());
}

TEST_F(ObjectsTest, AWallsShadowMatrixProjectsFromTheLightOntoItsPlane) {
    PlainSceneServices host(dir_.string() + "/");
    CSceneCtrl scene(&host);
    CWallWnd wall(&scene, &scene, &scene);
    wall.ReadFile(File("wall.pol", "1,4\n4,0,0,1\n-1,-1,0\n1,-1,0\n1,1,0\n-1,1,0\n"));
    wall.OffsetZ.SetValue(-0.8);
    CLightWnd light(&scene, &scene, &scene);
    double m[16];
    for (double light_z : {2.0, -3.0}) {  // in front of the wall and behind it
        light.OffsetX.SetValue(0.3);
        light.OffsetY.SetValue(0.5);
        light.OffsetZ.SetValue(light_z);
        ASSERT_TRUE(wall.GetShadowMatrix(light, m, 0));
        const double p[4] = {0.2, -0.1, 0.4, 1};
        double q[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) q[i] += m[4 * j + i] * p[j];
        // On the plane just in front of the wall (0.01 towards the light)...
        const double side = light_z > -0.8 ? 1 : -1;
        EXPECT_NEAR(q[2] / q[3], -0.8 + 0.01 * side, 1e-6);
        // ... on the line from the light through the point.
        const double s = (q[2] / q[3] - light_z) / (p[2] - light_z);
        EXPECT_NEAR(q[0] / q[3], 0.3 + s * (p[0] - 0.3), 1e-6);
        EXPECT_NEAR(q[1] / q[3], 0.5 + s * (p[1] - 0.5), 1e-6);
    }
    // A wall without a face of three points casts nothing.
    prompt_.push_answer(platform::PromptAnswer::ok);
    wall.ReadFile(File("line.pol", "1,2\n2\n0,0,0\n1,0,0\n"));
    EXPECT_FALSE(wall.GetShadowMatrix(light, m, 0));
}

}  // namespace
}  // namespace trevik
