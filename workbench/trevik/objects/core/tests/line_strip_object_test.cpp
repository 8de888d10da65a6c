// Line-strip objects and the files polygon and line-strip objects keep:
// placement from the installation's shape, the record written and read
// again, a changed file said when the project is read, edits of shared
// shapes going to the user's folder, and the wall without a plane.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/objects/line_strip_object.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/shape_files.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Turns the object into the bytes of its record. Comparing two such results compares everything
// Store writes, and one result can be loaded again and again after a file has changed.
std::vector<std::uint8_t> Stored(CPlot3DObject& object) {
    platform::Archive out = platform::Archive::storing();
    object.Store(out);
    return out.bytes();
}

// Each test gets its own scene over the real stage folder, with a throwaway user folder. The
// process id in the folder's name keeps test programs that run at the same time apart.
class ShapeObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("shape-objects-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "user");
        share_ = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/";
        host_ = std::make_unique<PlainSceneServices>(share_, (root_ / "user").string() + "/");
        scene_ = std::make_unique<CSceneCtrl>(host_.get());
    }
    void TearDown() override {
        // The scene was given a raw pointer to host_, so it goes first, and the folder is removed
        // only after that.
        scene_.reset();
        fs::remove_all(root_);
    }
    // Writing a name a second time replaces the contents, which is how the tests change a file
    // under a saved record. The unnamed stream closes at the end of its statement, so the text is
    // on disk before the path is returned.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (root_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path root_;
    std::string share_;
    std::unique_ptr<PlainSceneServices> host_;
    std::unique_ptr<CSceneCtrl> scene_;
    platform::ScriptedPrompt prompt_;
    // Must stay below prompt_: members are built in the order declared and destroyed in reverse,
    // and this one refers to the other.
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(ShapeObjectsTest, NewLineStripsShowTheInstallationsCube) {
    CLineStripWnd strip(scene_.get(), scene_.get(), scene_.get());
    // No file is named before this, so the cube checked below comes from the placement itself.
    strip.PlaceInRect({0, 0, 50, 50}, 0);
    EXPECT_EQ(strip.LineFile, share_ + "Scene Data/Line Stripes/Cube.lin");
    EXPECT_EQ(strip.Data().lines, 6);
    EXPECT_EQ(strip.Data().counts[0], 5);
    EXPECT_TRUE(prompt_.requests().empty());
}

TEST_F(ShapeObjectsTest, LineStripRecordsRoundTripAndSayWhenTheirFileChanged) {
    // One line of four points; the first point also gives a colour after its coordinates, 1,0,0,1.
    const std::string path = File("square.lin", "1,4\n4\n0,0,0, 1,0,0,1\n1,0,0\n1,1,0\n0,1,0\n");
    CLineStripWnd strip(scene_.get(), scene_.get(), scene_.get());
    strip.PlaceInRect({0, 0, 50, 50}, 0);
    strip.ReadFile(path);
    strip.LineWidth.SetExpression("1+t");
    strip.SmoothLines = 1;
    const std::vector<std::uint8_t> bytes = Stored(strip);
    CLineStripWnd copy(scene_.get(), scene_.get(), scene_.get());
    platform::Archive in = platform::Archive::loading(bytes);
    copy.Load(in);
    // Load must take exactly what Store wrote; a field read too few would leave bytes over.
    EXPECT_TRUE(in.at_end());
    // The bytes also cover the width expression and the smoothing, which Data() does not hold.
    EXPECT_EQ(Stored(copy), bytes);
    EXPECT_EQ(copy.Data(), strip.Data());
    EXPECT_TRUE(prompt_.requests().empty());
    // The file changes behind the project's back: reading it says so, and
    // the project written again keeps the hash it was saved with.
    File("square.lin", "1,2\n2\n0,0,0\n5,5,5\n");
    // The answer is queued before the load because the question comes up during it.
    prompt_.push_answer(platform::PromptAnswer::ok);
    CLineStripWnd later(scene_.get(), scene_.get(), scene_.get());
    platform::Archive again = platform::Archive::loading(bytes);
    later.Load(again);
    ASSERT_EQ(prompt_.requests().size(), 1u);
    EXPECT_NE(prompt_.requests()[0].text.find("has changed since the project was saved"), std::string::npos);
    // The strip shows the file as it is now, with two points, and not the four it had when the
    // record was stored.
    EXPECT_EQ(later.Data().counts[0], 2);
    // Written again it keeps saying so until the file is taken anew.
    const std::vector<std::uint8_t> resaved = Stored(later);
    prompt_.push_answer(platform::PromptAnswer::ok);
    CLineStripWnd third(scene_.get(), scene_.get(), scene_.get());
    platform::Archive third_in = platform::Archive::loading(resaved);
    third.Load(third_in);
    // Requests add up over the test: one from later and one from third. The last load must leave
    // the count at two, since ReadFile took the present file and the record then matches it.
    EXPECT_EQ(prompt_.requests().size(), 2u);
    third.ReadFile(path);
    const std::vector<std::uint8_t> taken = Stored(third);
    CLineStripWnd fourth(scene_.get(), scene_.get(), scene_.get());
    platform::Archive fourth_in = platform::Archive::loading(taken);
    fourth.Load(fourth_in);
    EXPECT_EQ(prompt_.requests().size(), 2u);
}

TEST_F(ShapeObjectsTest, PolygonObjectsSayWhenTheirFileChanged) {
    const std::string path = File("tri.pol", "1,3\n3\n0,0,0\n1,0,0\n0,1,0\n");
    CPolygonWnd polygon(scene_.get(), scene_.get(), scene_.get());
    polygon.PlaceInRect({0, 0, 50, 50}, 0);
    polygon.ReadFile(path);
    const std::vector<std::uint8_t> bytes = Stored(polygon);
    CPolygonWnd same(scene_.get(), scene_.get(), scene_.get());
    platform::Archive in = platform::Archive::loading(bytes);
    same.Load(in);
    EXPECT_TRUE(in.at_end());
    EXPECT_TRUE(prompt_.requests().empty());
    EXPECT_EQ(Stored(same), bytes);
    // Still one face of three points and the same length in bytes; two coordinates differ, so the
    // change shows only in the contents.
    File("tri.pol", "1,3\n3\n0,0,0\n2,0,0\n0,2,0\n");
    prompt_.push_answer(platform::PromptAnswer::ok);
    CPolygonWnd changed(scene_.get(), scene_.get(), scene_.get());
    platform::Archive again = platform::Archive::loading(bytes);
    changed.Load(again);
    EXPECT_EQ(prompt_.requests().size(), 1u);
}

TEST_F(ShapeObjectsTest, EditsOfSharedShapesGoToTheUsersFolder) {
    const std::string user = (root_ / "user").string() + "/";
    EXPECT_EQ(ShapeEditTarget(share_ + "Scene Data/Polygons/Cube.pol", share_, user), user + "Scene Data/Polygons/Cube.pol");
    // The detour through ".." has to be resolved before the share folder is exchanged for the
    // user's.
    EXPECT_EQ(ShapeEditTarget(share_ + "Scene Data/../Scene Data/Vectors/Arrow.pol", share_, user),
              user + "Scene Data/Vectors/Arrow.pol");
    const std::string own = (root_ / "mine.pol").string();
    EXPECT_EQ(ShapeEditTarget(own, share_, user), own);
    EXPECT_EQ(ShapeFileHash((root_ / "none.pol").string()), 0u);
    // mine.pol is never written, so its hash is 0 like that of none.pol above, and 0 against 0
    // gives no notice.
    EXPECT_EQ(ChangedShapeNotice(own, 0, ShapeFileHash(own)), "");
}

TEST_F(ShapeObjectsTest, AWallWithoutAPlaneCastsThroughTheIdentity) {
    CWallWnd wall(scene_.get(), scene_.get(), scene_.get());
    // Two points span a line and no plane, so there is nothing to project onto.
    wall.ReadFile(File("line.pol", "1,2\n2\n0,0,0\n1,0,0\n"));
    CLineStripWnd light(scene_.get(), scene_.get(), scene_.get());
    double m[16];
    // Filled with 7 so that a matrix left untouched cannot pass. The diagonal of the 4 by 4 matrix
    // is at 0, 5, 10 and 15, the multiples of 5.
    for (double& x : m) x = 7;
    EXPECT_FALSE(wall.GetShadowMatrix(light, m, 0));
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0 : 0.0);
}

}  // namespace
}  // namespace trevik
