// Records of objects, glyphs, lights, the object list and the scene:
// written, read into a fresh object and written again, byte for byte.
#include "platform/archive.h"
#include "scene_fixture.h"
#include "trevik/scenes/light.h"

namespace trevik::test {
namespace {

// Doubles as the comparison tool of these tests: equal bytes mean that every stored field agrees,
// without naming each one.
std::vector<std::uint8_t> Stored(CPlot3DObject& object) {
    platform::Archive out = platform::Archive::storing();
    object.Store(out);
    return out.bytes();
}

void Read(CPlot3DObject& object, const std::vector<std::uint8_t>& bytes) {
    platform::Archive in = platform::Archive::loading(bytes);
    object.Load(in);
    // Catches a Load that reads less than Store wrote, which would not throw by itself.
    EXPECT_TRUE(in.at_end());
}

// Settings of every kind changed away from their defaults.
void Dress(CPlot3DObject& o) {
    // Numbers and expressions in t are mixed on purpose, so that both forms of a time function
    // pass through the record.
    o.BoundTo = 2;
    o.TimeFileName = "/x/Static.tim";
    o.ShiftX.SetExpression("0.1*t");
    o.ScaleZ.SetValue(1.5);
    o.ColorR.SetExpression("rate");
    o.AngleY.SetValue(-10);
    o.OffsetW.SetValue(0);
    o.ColorMode = 1;
    o.BlendMode = 0;
    o.AlphaFunc = 0x0206;
    o.ShadowColorMode = 1;
    o.FogMode = 1;
    o.FogKind = 2;
    o.FogDensity = 0.35;
    o.FogEnd.SetExpression("2+t");
    o.Box[3] = {0.5, -0.25, 1};
    o.WindowPoints[7] = {120.5, 33};
    o.GridDivisions = {4, 5, 6};
    o.DepthTestMode = 1;
}

TEST_F(SceneTest, ObjectAndGlyphRecordsRoundTripAndSkipTheDepthTest) {
    CGlyphWnd object(scene_.get(), scene_.get(), scene_.get());
    Dress(object);
    object.Name = "";
    const std::vector<std::uint8_t> bytes = Stored(object);
    CGlyphWnd copy(scene_.get(), scene_.get(), scene_.get());
    // These differ from what the source object holds (Dress sets DepthTestMode to 1), so finding
    // them unchanged after the load shows that the record does not touch them.
    copy.DepthTestMode = 0;
    copy.DepthFunc = 0x0203;
    Read(copy, bytes);
    EXPECT_EQ(Stored(copy), bytes);
    EXPECT_EQ(copy.Name, "");  // an empty name reads back empty
    EXPECT_EQ(copy.FogDensity, 0.35);
    EXPECT_EQ(copy.DepthTestMode, 0);  // kept: not in the record
    EXPECT_EQ(copy.DepthFunc, 0x0203);
    EXPECT_EQ(copy.GridDivisions[2], 6);

    // Copying takes everything but the depth test.
    CGlyphWnd other(scene_.get(), scene_.get(), scene_.get());
    object.CopyTo(&other);
    EXPECT_EQ(Stored(other), bytes);
    // The source has 1 here; -1 is what the fresh object started with, so CopyTo left it alone.
    EXPECT_EQ(other.DepthTestMode, -1);
    EXPECT_TRUE(other.ShiftX.IsExpression());

    // A short record is an archive error.
    platform::Archive cut = platform::Archive::loading({bytes.begin(), bytes.begin() + 100});
    EXPECT_THROW(copy.Load(cut), platform::ArchiveError);
}

TEST_F(SceneTest, LightRecordsRoundTrip) {
    CLightWnd light(scene_.get(), scene_.get(), scene_.get());
    light.Diffuse[1].SetExpression("0.5+0.5*sin(t)");
    light.AimAtCenter = 0;
    light.SpotCutoff.SetValue(45);
    light.SphereSlices = 14;
    light.SymbolScale = 0.2;
    light.CylinderColor[2].SetValue(0.25);
    const std::vector<std::uint8_t> bytes = Stored(light);
    CLightWnd copy(scene_.get(), scene_.get(), scene_.get());
    Read(copy, bytes);
    // Covers the fields that are not checked one by one below, such as SpotCutoff and SymbolScale.
    EXPECT_EQ(Stored(copy), bytes);
    EXPECT_EQ(copy.SphereSlices, 14);
    EXPECT_EQ(copy.Diffuse[1].Text(), "0.5+0.5*sin(t)");
}

TEST_F(SceneTest, TheSceneRecordRoundTripsWithItsObjects) {
    scene_->SceneName = "Scene 01";
    scene_->ProjectionType = 2;
    scene_->LimitFar.SetExpression("-2.0");
    scene_->BackgroundColor[2].SetValue(0.5);
    scene_->ShowGrid = 1;
    ASSERT_EQ(scene_->AddObject(kLightKind, {10, 10, 30, 30}, "", 0), 1);
    ASSERT_EQ(scene_->AddObject(kPolygonKind, {40, 40, 90, 80}, "Block", 0), 1);
    ASSERT_EQ(scene_->AddObject(kLightKind, {50, 10, 70, 30}, "", 0), 1);
    // Hiding gives the third object a state other than the default, which is checked as state 1
    // after reading.
    scene_->HideObjects(3);
    Dress(*scene_->Object(2));
    host_->views()[0].title = "Scene 01::View 00";
    host_->views()[0].frame.player.time_step = "0.1";
    // The first view is addressed by index before this and not held by reference, since growing
    // the list may move its elements.
    host_->views().push_back({});
    host_->views()[1].title = "Scene 01::View 01";
    host_->views()[1].view.camera[6].SetValue(30);
    const std::vector<std::uint8_t> bytes = Stored(*scene_);

    // The copy gets a host of its own, so the views found there at the end can only have come from
    // the record.
    PlainSceneServices host((root_ / "share").string() + "/", (root_ / "user").string() + "/");
    CSceneCtrl copy(&host);
    Read(copy, bytes);
    EXPECT_EQ(Stored(copy), bytes);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Entry(1).name, "Light 01");
    EXPECT_EQ(copy.Entry(3).name, "Light 02");
    EXPECT_EQ(copy.State(3), 1);
    // Two lights were named by default; the polygon had its name given and does not count here.
    EXPECT_EQ(copy.NameCounters[kLightKind], 2);
    EXPECT_EQ(copy.ProjectionType, 2);
    EXPECT_EQ(host.views().size(), 2u);
    EXPECT_EQ(host.views()[1].view.camera[6].Text(), "30.0");
}

TEST_F(SceneTest, DamagedObjectListsAreRefusedNamingTheObject) {
    ASSERT_EQ(scene_->AddObject(kLightKind, {10, 10, 30, 30}, "", 0), 1);
    std::vector<std::uint8_t> bytes = Stored(*scene_);
    // The object list follows the glyph record; find its count by storing
    // an empty scene's prefix.
    platform::Archive prefix = platform::Archive::storing();
    // These three calls must follow the order in which the scene writes its own record, or
    // count_at would point into the wrong field.
    host_->StoreViews(prefix, *scene_);
    scene_->StoreSettings(prefix);
    // The qualified call stores only the glyph part; a plain Store would run the scene's own
    // version and append the object list as well.
    scene_->CGlyphWnd::Store(prefix);
    const std::size_t count_at = prefix.bytes().size();
    const auto with = [&](std::size_t at, std::int32_t value) {
        // Each case damages a fresh copy, so exactly one field is wrong at a time.
        std::vector<std::uint8_t> damaged = bytes;
        // Writes the value lowest byte first: 1000000 is 0x000F4240 and becomes 40 42 0F 00.
        for (int k = 0; k < 4; ++k) damaged[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
        return damaged;
    };
    struct Case {
        std::size_t at;
        std::int32_t value;
        const char* says;
    };
    // The count takes 4 bytes and the first object's entry follows it. Its state lies 16 bytes
    // into the entry and its kind 20, so they are found at count_at + 20 and count_at + 24.
    const Case cases[] = {
        {count_at, 1000000, "does not fit"},
        {count_at, -1, "does not fit"},
        {count_at + 4 + 16, 9, "the state 9"},                       // state
        {count_at + 4 + 20, 11, "is not a kind of scene object"},    // kind
        {count_at + 4 + 20, kGraphKind, "no creator of Cartesian graphs is registered"},  // its library not linked
    };
    for (const Case& c : cases) {
        // A new host and scene for each case keep whatever a refused load left behind out of the
        // next one.
        PlainSceneServices host((root_ / "share").string() + "/");
        CSceneCtrl copy(&host);
        platform::Archive in = platform::Archive::loading(with(c.at, c.value));
        try {
            copy.Load(in);
            ADD_FAILURE() << c.says;
        } catch (const platform::ArchiveError& error) {
            // Only a part of the message is compared, so its wording around that part may change.
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace trevik::test
