// The object container: default names, the light limit, list order, and
// scene-object files written and read into nested scene objects.
#include <fstream>
#include <iterator>

#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "scene_fixture.h"

namespace trevik::test {
namespace {

TEST_F(SceneTest, DefaultNamesCountOnAndTheLightCheckAllowsEight) {
    for (int k = 0; k < 2; ++k) ASSERT_EQ(scene_->AddObject(kLightKind, {0, 0, 10, 10}, "", 0), 1);
    EXPECT_EQ(scene_->Entry(2).name, "Light 02");
    EXPECT_EQ(scene_->Object(2)->Name, "Light 02");
    scene_->RemoveObjects(2);
    ASSERT_EQ(scene_->AddObject(kLightKind, {0, 0, 10, 10}, "", 0), 1);
    EXPECT_EQ(scene_->Entry(2).name, "Light 03");  // counters never go back
    EXPECT_EQ(scene_->AddObject(kGraphKind, {0, 0, 10, 10}, "", 0), 0);  // not in this build
    EXPECT_EQ(scene_->AddObject(42, {0, 0, 10, 10}, "", 0), 0);

    while (scene_->Count() < 8) scene_->AddObject(kLightKind, {0, 0, 10, 10}, "", 0);
    EXPECT_EQ(scene_->CheckLightCount(1), 1);
    scene_->AddObject(kLightKind, {0, 0, 10, 10}, "", 0);
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(scene_->CheckLightCount(1), 0);
    EXPECT_EQ(prompt_.texts().back(), "Maximum allowed number of light sources exceeded.");
}

TEST_F(SceneTest, MovingInTheListChangesTheDrawingOrder) {
    for (const char* name : {"a", "b", "c"}) scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, name, 0);
    const auto order = [this] {
        std::string names;
        for (int i = 1; i <= scene_->Count(); ++i) names += scene_->Entry(i).name;
        return names;
    };
    scene_->MoveObjectInList(1, 4);  // one earlier than the first: nothing
    scene_->MoveObjectInList(3, 3);  // one later than the last: nothing
    EXPECT_EQ(order(), "abc");
    scene_->MoveObjectInList(1, 2);
    EXPECT_EQ(order(), "bca");
    scene_->MoveObjectInList(3, 1);
    EXPECT_EQ(order(), "abc");
    scene_->MoveObjectInList(2, 3);
    EXPECT_EQ(order(), "acb");
}

// A handed-over scene whose object count runs past the arrays its objects
// are read from is refused whole with a warning naming the array, instead
// of an index error out of the receipt; within the arrays it is taken.
TEST_F(SceneTest, AHandedOverSceneWhoseCountsRunPastItsArraysIsRefusedWhole) {
    glemmar::CImportScene record;
    record.SceneCount = 1;
    record.ObjectCounts = std::make_unique<fenwic::CIntArr>(1);
    record.ObjectNames = std::make_unique<fenwic::CCharArr>(1, 1, 1, 1);
    record.ObjectKinds = std::make_unique<fenwic::CCharArr>(1, 1, 1, 1);
    record.ObjectScales = std::make_unique<fenwic::CCharArr>(1, 3, 1, 1, 1, 1);
    record.ObjectNames->SetVal(1, 1, "handed");
    record.ObjectKinds->SetVal(1, 1, "POLYGON");
    for (int k = 1; k <= 3; ++k) record.ObjectScales->SetVal(k, 1, 1, "2.0");
    struct Case {
        int count;
        const char* says;  // nullptr: taken
    };
    const Case cases[] = {{3, "The scene record's ObjectCounts of scene 1 is 3, more than its ObjectNames hold."},
                          {-1, "The scene record's ObjectCounts of scene 1 is -1."},
                          {1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        record.ObjectCounts->SetVal(1, c.count);
        if (c.says != nullptr) prompt_.push_answer(platform::PromptAnswer::ok);
        scene_->ImportScene(record, 1);
        if (c.says != nullptr) {
            EXPECT_EQ(prompt_.texts().back(), c.says);
            EXPECT_EQ(scene_->Count(), 0);
        } else {
            ASSERT_EQ(scene_->Count(), 1);
            EXPECT_EQ(scene_->Entry(1).name, "handed");
            EXPECT_EQ(scene_->Object(1)->SizeX.Evaluate(0), 2.0);
        }
    }
    // A scene index past the scene's extent is refused as well.
    record.SceneExtent = std::make_unique<fenwic::CCharArr>(1, 6, 1, 1);
    prompt_.push_answer(platform::PromptAnswer::ok);
    scene_->ImportScene(record, 2);
    EXPECT_EQ(prompt_.texts().back(), "The scene record holds no extent or background of scene 2.");
}

class SceneFileTest : public SceneTest {
protected:
    std::string UserScene(const std::string& name) const { return (root_ / "user/Scene Data/Scenes" / name).string(); }
    // A nested scene object in the editor, placed without its default file.
    CSceneWnd* NestedScene() {
        prompt_.push_answer(platform::PromptAnswer::ok);  // "File not found."
        prompt_.push_answer(platform::PromptAnswer::ok);  // "Scene object creation failed."
        EXPECT_EQ(scene_->AddObject(kSceneKind, {10, 10, 60, 60}, "", 0), 1);
        return dynamic_cast<CSceneWnd*>(scene_->Object(scene_->Count()));
    }
};

TEST_F(SceneFileTest, ASceneFileHoldsNoLightsAndHalvesSizeAndOffset) {
    scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, "one", 0);
    scene_->AddObject(kLightKind, {0, 0, 10, 10}, "", 0);
    scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, "two", 0);
    CGlyphWnd* two = scene_->Object(3);
    two->SizeX.SetValue(3.0);
    two->OffsetY.SetExpression("0.5+0*t");
    two->BoundTo = 2;
    two->FogColorMode = 1;
    const std::string path = UserScene("pair.scn");
    EXPECT_EQ(scene_->WriteSceneFile(path), "");
    // Writing leaves the objects as they were.
    EXPECT_EQ(two->SizeX.Text(), "3.0");
    EXPECT_EQ(two->OffsetY.Text(), "0.5+0*t");
    EXPECT_EQ(two->BoundTo, 2);
    EXPECT_EQ(two->FogColorMode, 1);

    CSceneWnd* nested = NestedScene();
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->ReadSceneFile(path), 1);
    ASSERT_EQ(nested->Count(), 2);
    EXPECT_EQ(nested->Entry(2).name, "two");
    const CGlyphWnd* read = nested->Object(2);
    EXPECT_EQ(read->SizeX.Evaluate(0), 1.5);
    EXPECT_EQ(read->OffsetY.Evaluate(0), 0.25);
    EXPECT_FALSE(read->OffsetY.IsExpression());
    EXPECT_EQ(read->BoundTo, 1);
    EXPECT_EQ(read->FogColorMode, -1);
    EXPECT_EQ(read->container(), nested);
    EXPECT_EQ(read->TreeItem, nullptr);  // a nested scene's objects have no items
}

TEST_F(SceneFileTest, AFileThatIsNotASceneOrIsDamagedLeavesTheObjectAsItWas) {
    scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, "kept", 0);
    const std::string good = UserScene("good.scn");
    ASSERT_EQ(scene_->WriteSceneFile(good), "");
    CSceneWnd* nested = NestedScene();
    ASSERT_EQ(nested->ReadSceneFile(good), 1);
    ASSERT_EQ(nested->Count(), 1);

    std::ifstream in(good, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto write = [&](const std::string& name, std::vector<char> content) {
        std::ofstream(UserScene(name), std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return UserScene(name);
    };
    std::vector<char> lower = bytes;
    lower[3] = 'f';  // "<FILE" becomes "<FiLE": the signature differs by case
    std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {UserScene("none.scn"), "File not found."},
        {write("lower.scn", lower), "Scene Object File is not recognized."},
        {write("cut.scn", cut), "Scene Object File is not recognized.\n"},
    };
    for (const Case& c : cases) {
        prompt_.push_answer(platform::PromptAnswer::ok);
        EXPECT_EQ(nested->ReadSceneFile(c.path), 0) << c.path;
        EXPECT_EQ(prompt_.texts().back().rfind(c.says, 0), 0u) << prompt_.texts().back();
        ASSERT_EQ(nested->Count(), 1) << c.path;
        EXPECT_EQ(nested->Entry(1).name, "kept");
    }
}

TEST_F(SceneFileTest, ProjectPathsAreResolvedInsideTheSceneFolders) {
    scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, "x", 0);
    ASSERT_EQ(scene_->WriteSceneFile(UserScene("inside.scn")), "");
    CSceneWnd* nested = NestedScene();
    const std::string outside = (root_ / "elsewhere.scn").string();
    EXPECT_EQ(nested->ResolveSceneFilePath(UserScene("inside.scn"), ""), UserScene("inside.scn"));
    EXPECT_EQ(nested->ResolveSceneFilePath(UserScene("../../../elsewhere.scn"), ""), "");
    // A file named like one of the folders' files is taken from there.
    EXPECT_EQ(nested->ResolveSceneFilePath("/somewhere/else/inside.scn", ""), UserScene("inside.scn"));
    // A path under the installation a project was stored with moves to the
    // current one.
    const std::string installed = (root_ / "share/Scene Data/Scenes/shipped.scn").string();
    std::ofstream(installed) << "x";
    EXPECT_EQ(nested->ResolveSceneFilePath("/old/share/Scene Data/Scenes/shipped.scn", "/old/share/"), installed);
    (void)outside;
}

TEST_F(SceneFileTest, ASceneFileThatHoldsItselfIsNotReadForever) {
    // A scene whose nested object shows the file being written.
    CSceneWnd* nested = NestedScene();
    const std::string path = UserScene("loop.scn");
    nested->SceneFilePath = path;
    ASSERT_EQ(scene_->WriteSceneFile(path), "");
    CSceneWnd* reader = NestedScene();
    for (int k = 0; k < 100; ++k) prompt_.push_answer(platform::PromptAnswer::ok);
    reader->ReadSceneFile(path);
    bool said = false;
    for (const std::string& text : prompt_.texts()) said = said || text.find("deeper than 16 levels") != std::string::npos;
    EXPECT_TRUE(said);
}

// An object whose stored rectangle is {0, INT_MIN, 10, INT_MAX}, in a scene
// file and in the scene editor's project block: refused on the rectangle
// before the object is placed in it (its height does not fit an int).
TEST_F(SceneFileTest, AStoredRectangleOutOfRangeIsRefusedBeforeTheObjectIsPlaced) {
    const std::string data = SORVANE_TEST_DATA_DIR;
    const std::string scn = UserScene("rect.scn");
    std::filesystem::copy_file(data + "/scn_rect_1094.scn", scn);
    scene_->AddObject(kPolygonKind, {0, 0, 10, 10}, "kept", 0);
    CSceneWnd* nested = NestedScene();
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(nested->ReadSceneFile(scn), 0);
    EXPECT_NE(prompt_.texts().back().find("the rectangle {0, -2147483648, 10, 2147483647} is out of range"),
              std::string::npos)
        << prompt_.texts().back();
    EXPECT_EQ(nested->Count(), 0);

    std::ifstream file(data + "/scene_rect_1490.bin", std::ios::binary);
    const std::vector<std::uint8_t> block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(block.size(), 4936u);
    platform::Archive in = platform::Archive::loading(block);
    try {
        scene_->Load(in);
        ADD_FAILURE() << "the block was taken";
    } catch (const platform::ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("is out of range"), std::string::npos) << error.what();
    }

    // A rectangle at the edge of the range is taken, one past it not.
    EXPECT_TRUE(platform::RectInStoredRange({-platform::kLargestStoredCoordinate, 0, platform::kLargestStoredCoordinate, 1}));
    EXPECT_FALSE(platform::RectInStoredRange({0, 0, platform::kLargestStoredCoordinate + 1, 1}));
}

}  // namespace
}  // namespace trevik::test
