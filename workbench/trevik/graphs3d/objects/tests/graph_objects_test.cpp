// The 3D graph, its layers, axes and cross-sections in a scene without
// windows: defaults of new objects, the records written, read into fresh
// objects and written again byte for byte, the scene's object list, and a
// cross-section exported as a polygon file that a polygon object reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/surf3d_wnd.h"
#include "trevik/objects/line_strip_object.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/text3d_object.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Gives the record as bytes, so that two objects can be compared by what they would save.
std::vector<std::uint8_t> Stored(CPlot3DObject& object) {
    platform::Archive out = platform::Archive::storing();
    object.Store(out);
    return out.bytes();
}

// Besides loading, checks that the record was used up: a Load that skips a field would otherwise
// pass unnoticed.
void Read(CPlot3DObject& object, const std::vector<std::uint8_t>& bytes) {
    platform::Archive in = platform::Archive::loading(bytes);
    object.Load(in);
    EXPECT_TRUE(in.at_end()) << in.remaining() << " bytes left";
}

// k on a 12^3 grid of [-1, 1]^3 (x1 fastest) with E = k^2 and k_z as the
// error column.
void FreeElectrons(CSurfaceWnd& object, int n = 12) {
    // n counts intervals, so a side has n + 1 points: the default 12 gives 13 points a side and
    // 2197 rows.
    ColumnNumbers args, energy, kz;
    args.width = 3;
    energy.width = kz.width = 1;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                // i runs in the innermost loop, which makes x change fastest. Index 0 gives -1 and
                // index n gives 1.
                const double x = -1 + 2.0 * i / n, y = -1 + 2.0 * j / n, z = -1 + 2.0 * k / n;
                args.values.insert(args.values.end(), {x, y, z});
                energy.values.push_back(x * x + y * y + z * z);
                kz.values.push_back(z);
            }
    // The last row counts from 0: 13 * 13 * 13 - 1 = 2196.
    args.last_row = energy.last_row = kz.last_row = (n + 1) * (n + 1) * (n + 1) - 1;
    object.set_mode(0);
    object.SetOwnArray(kArgumentRole, args);
    object.SetOwnArray(kFunctionRole, energy);
    object.SetOwnArray(kErrorBarRole, kz);
    // Called after the three arrays are in place, since it judges what they hold.
    object.CheckArgument();
}

// Gives each test a scene without windows, on the staged installation data and a temporary user
// folder. Message boxes are answered from prompt_, so a test that expects one must push its answer
// first.
class GraphObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kinds are registered before a scene exists, because objects are created by their
        // kind number, both when added and when a record is read.
        RegisterGraphKinds();
        RegisterSceneObjectKinds();
        RegisterText3DKind();
        // The process number keeps test programs that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("graphs3d-objects-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        host_ = std::make_unique<PlainSceneServices>(std::string(SORVANE_STAGE_DIR) + "/share/sorvane/", (root_ / "user").string() + "/");
        scene_ = std::make_unique<CSceneCtrl>(host_.get());
    }
    void TearDown() override {
        // The scene goes first: it holds a plain pointer to the host and may still use it while
        // its objects are destroyed.
        scene_.reset();
        fs::remove_all(root_);
    }
    // Adds a graph and returns it. Objects count from 1, so the newest is at Count(). An object of
    // another type makes the reference cast throw, which fails the test.
    CGraph3DWnd& NewGraph(int kind) {
        // An ASSERT would not compile here, since it returns without a value.
        EXPECT_EQ(scene_->AddObject(kind, {10, 10, 200, 200}, "", 1), 1);
        return dynamic_cast<CGraph3DWnd&>(*scene_->Object(scene_->Count()));
    }
    fs::path root_;
    std::unique_ptr<PlainSceneServices> host_;
    std::unique_ptr<CSceneCtrl> scene_;
    platform::ScriptedPrompt prompt_;
    // Declared after prompt_, which it refers to, so it is also destroyed before it.
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(GraphObjectsTest, NewGraphsHaveOneLayerWithTheDefaultAxesOfTheirKind) {
    struct Case {
        int kind;
        std::vector<std::string> names;
    };
    // The graphs stay in the same scene, so afterwards object 1 is the cartesian graph, 2 the
    // polar and 3 the cylindrical one.
    for (const Case& c : std::vector<Case>{
             {kGraphKind, {"X Axis", "Y Axis", "Z Axis"}},
             {kPolarGraphKind, {"Phi Axis", "Theta Axis", "Radial Axis", "Radial Axis", "Radial Axis", "Radial Axis",
                                "Radial Axis", "Radial Axis"}},
             {kCylinderGraphKind, {"Phi Axis", "Radial Axis", "Vertical Axis", "Radial Axis", "Phi Axis", "Radial Axis",
                                   "Radial Axis"}}}) {
        CGraph3DWnd& g = NewGraph(c.kind);
        ASSERT_EQ(g.LayerCount(), 1);
        EXPECT_EQ(g.LayerAt(1).name, "Layer 01");
        CLayer3DWnd& layer = *g.LayerAt(1).layer;
        ASSERT_EQ(layer.AxisCount(), static_cast<int>(c.names.size()));
        for (int i = 1; i <= layer.AxisCount(); ++i) EXPECT_EQ(layer.AxisAt(i).name, c.names[i - 1]) << c.kind << i;
        // The frame keeps three axes whatever the number of axis objects, for example with the
        // eight of the polar layer.
        EXPECT_EQ(layer.Frame().axes.size(), 3u);
    }
    // A principal angular axis: 12 intervals of 30 from 0 to 360; an
    // auxiliary axis one interval and one subdivision.
    CGraph3DWnd& polar = *dynamic_cast<CGraph3DWnd*>(scene_->Object(2));
    const CAxis3DWnd& phi = *polar.LayerAt(1).layer->AxisAt(1).axis;
    EXPECT_EQ(phi.MajorCount, 12);
    EXPECT_EQ(phi.Step, 30);
    EXPECT_EQ(phi.To, 360);
    // The fourth axis of the polar layer is the first radial one after the three principal axes.
    const CAxis3DWnd& aux = *polar.LayerAt(1).layer->AxisAt(4).axis;
    EXPECT_EQ(aux.MajorCount, 1);
    EXPECT_EQ(aux.MinorCount, 1);
    EXPECT_EQ(aux.LabelsAtFirst, 0);
    // The cartesian x axis lies on the bottom-far edge, corner 6 to 7.
    CGraph3DWnd& cartesian = *dynamic_cast<CGraph3DWnd*>(scene_->Object(1));
    const CAxis3DWnd& x = *cartesian.LayerAt(1).layer->AxisAt(1).axis;
    // Corners() counts from 0, so corner 6 of the drawing is index 5.
    EXPECT_EQ(x.Start, cartesian.Corners()[5]);
    EXPECT_EQ(x.End, cartesian.Corners()[6]);
    EXPECT_EQ(x.Ticks().texts.front(), "0");
    EXPECT_EQ(x.Ticks().texts.back(), "10");
    EXPECT_EQ(cartesian.LayerAt(1).layer->LayerInfo(), "Layer 01.\nCoordinate system used: cartesian");
}

TEST_F(GraphObjectsTest, LayersAndAxesAreAddedRemovedAndNamed) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    g.AddLayer(kPolarLayer, "", 1);
    g.AddLayer(kCylinderLayer, "Third", 0);
    ASSERT_EQ(g.LayerCount(), 3);
    // Removes the polar layer by its number; "Third" moves up from 3 to 2 and keeps its kind.
    g.RemoveLayers(2);
    ASSERT_EQ(g.LayerCount(), 2);
    EXPECT_EQ(g.LayerAt(2).name, "Third");
    EXPECT_EQ(g.LayerAt(2).kind, kCylinderLayer);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    layer.AddAxis(2, 1, kAxisY, "", 1);
    // The three default axes come first, so the added one is number 4. Its empty name is replaced
    // by the name of its kind.
    EXPECT_EQ(layer.AxisAt(4).name, "Y Axis");
    // This layer belongs to the graph g but is not added to it, so its axes and objects count from
    // 1.
    CLayer3DWnd polar(&g, kPolarLayer);
    polar.AddAxis(2, 0, kAxisY, "", 0);
    EXPECT_EQ(polar.AxisAt(1).name, "Axis 01");  // no name by kind in a polar layer
    ASSERT_EQ(layer.AddObject(kCrossSectionObject, "", 1), 1);
    EXPECT_EQ(layer.ObjectAt(1).name, "Cross-Section 01");
    EXPECT_EQ(layer.ObjectAt(1).object->LayerMapping, (std::array<std::int32_t, 3>{1, 2, 3}));
    ASSERT_EQ(layer.AddObject(kCurve3DObject, "", 1), 1);
    // The number counts the layer's objects of whatever kind: the curve is the second object,
    // though the first curve.
    EXPECT_EQ(layer.ObjectAt(2).name, "Curve 02");
    // The default mapping depends on the object and on the coordinate system: a curve gets 2, 1, 3
    // in this cartesian layer and 3, 1, 2 in the polar one below.
    EXPECT_EQ(layer.ObjectAt(2).object->LayerMapping, (std::array<std::int32_t, 3>{2, 1, 3}));
    ASSERT_EQ(polar.AddObject(kCurve3DObject, "", 1), 1);
    EXPECT_EQ(polar.ObjectAt(1).object->LayerMapping, (std::array<std::int32_t, 3>{3, 1, 2}));
    // Hiding a layer passes on to its axes. State 1 is hidden and 2 is shown.
    g.MarkLayersHidden(1);
    EXPECT_EQ(g.LayerAt(1).state, 1);
    EXPECT_EQ(layer.AxisAt(1).state, 1);
    // 0 stands for all layers, and showing them reaches the data objects as well.
    g.MarkLayersShown(0);
    EXPECT_EQ(layer.ObjectAt(1).state, 2);
}

TEST_F(GraphObjectsTest, FaceNormalsTurnWithTheObjectAndIgnoreItsShift) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    // The near face's own normal points away from the viewer or towards
    // it; a far shift of the object changes nothing, a half turn reverses
    // the face and so its lit normal.
    const P3 still = g.LitFaceNormal(1, 0);
    EXPECT_GT(still[2], 0);
    // The comparison below is exact, because the shift must not enter the computation of the
    // normal at all.
    g.OffsetZ.SetValue(-1000);
    EXPECT_EQ(g.LitFaceNormal(1, 0), still);
    g.AngleY.SetValue(180);
    const P3 turned = g.LitFaceNormal(1, 0);
    // After half a turn about y the z component changes sign. The tolerance takes up the rounding
    // in the sine and cosine of 180 degrees.
    EXPECT_NEAR(turned[2], -still[2], 1e-12);
}

TEST_F(GraphObjectsTest, CrossSectionsBuildFromTheirColumnsInTheLayer) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    ASSERT_EQ(layer.AddObject(kCrossSectionObject, "", 1), 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    FreeElectrons(cross);
    EXPECT_EQ(cross.Grid().order, 6);
    // 12 is the number of intervals, while the columns have 13 points along x.
    EXPECT_EQ(cross.Grid().nx, 12);
    // Fitting the axes asks for confirmation, so the answer has to be waiting before the call.
    prompt_.push_answer(platform::PromptAnswer::yes);
    ASSERT_TRUE(layer.AdjustAxesToData(true));
    // The cartesian layer's axes take over the range of the argument column, -1 to 1.
    EXPECT_EQ(layer.AxisAt(1).axis->From, -1);
    EXPECT_EQ(layer.AxisAt(3).axis->To, 1);
    // With E = k^2 the level 0.5 is the sphere |k| = sqrt(0.5), about 0.707, which lies wholly
    // inside the box.
    cross.CrossSectionValue = 0.5;
    cross.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(cross.Sets().size(), 1u);
    // A single closed sphere must come out as one connected piece.
    ASSERT_EQ(cross.Sets()[0].ComponentCount(), 1);
    // The axes now span the box for k in [-1, 1]: a sphere of radius
    // sqrt(0.5) of the half box about the box centre.
    const auto& corners = g.Corners();
    // Indexes 5 and 6 are the ends of the x axis, so their distance is the full width, which
    // stands for the range of 2 in k.
    const double half = (corners[6][0] - corners[5][0]) / 2;
    const P3 centre{(corners[5][0] + corners[3][0]) / 2, (corners[5][1] + corners[3][1]) / 2,
                    (corners[5][2] + corners[3][2]) / 2};
    for (const IsoPolygon& p : cross.Sets()[0].polygons)
        for (int m = 0; m < p.corners; ++m) {
            const double r = std::hypot(p.points[m][0] - centre[0], p.points[m][1] - centre[1], p.points[m][2] - centre[2]);
            // The grid step is 2/12, about 0.17, so the vertices meet the radius 0.707 only
            // approximately.
            EXPECT_NEAR(r / half, std::sqrt(0.5), 0.03);
        }
}

TEST_F(GraphObjectsTest, GraphRecordsRoundTripWithLayersAxesAndCrossSections) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    // The settings from here on differ from the defaults, so that a field lost in the record shows
    // up in the comparison.
    g.FrameColour = 0x0080FF;
    g.FaceShown[5] = 1;
    g.AddLayer(kPolarLayer, "Second", 1);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    ASSERT_EQ(layer.AddObject(kCrossSectionObject, "Fermi", 1), 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    FreeElectrons(cross);
    cross.CrossSectionValue = 0.5;
    cross.DrawSymbols = 1;
    cross.MinColour[2].SetExpression("0.5+0.5*sin(t)");
    cross.UpdateObject(nullptr, 0, 1);
    // Flags are kept by set and component, so they can be set only after the surface has been
    // built.
    cross.Flags()[0][0].swap_normal = 1;
    CAxis3DWnd& x = *layer.AxisAt(1).axis;
    x.LabelRotation = {10, 20, 30};
    x.Font.flags[0] = 1;
    x.FaceName = "Courier";
    layer.MarkAxesHidden(2);
    g.MarkLayersHidden(2);
    const std::vector<std::uint8_t> bytes = Stored(g);

    // Made without AddObject, so PlaceInRect has to be called by hand before the record is read.
    CGraph3DWnd copy(scene_.get(), scene_.get(), scene_.get(), kGraphKind);
    copy.PlaceInRect({10, 10, 200, 200}, 0);
    Read(copy, bytes);
    // Writing the loaded graph again must give the same bytes, which covers fields that are not
    // checked one by one below.
    EXPECT_EQ(Stored(copy), bytes);
    ASSERT_EQ(copy.LayerCount(), 2);
    // The hidden state is part of the record: state 1 comes back for the layer and, further down,
    // for the axis.
    EXPECT_EQ(copy.LayerAt(2).state, 1);
    EXPECT_EQ(copy.LayerAt(2).name, "Second");
    CLayer3DWnd& back = *copy.LayerAt(1).layer;
    EXPECT_EQ(back.AxisAt(2).state, 1);
    EXPECT_EQ(back.AxisAt(1).axis->FaceName, "Courier");
    auto& cross_back = dynamic_cast<CCross3DWnd&>(*back.ObjectAt(1).object);
    EXPECT_EQ(cross_back.Name, "Fermi");
    // The flag was set after the build, so it has to survive the rebuilding of the surface on
    // load.
    EXPECT_EQ(cross_back.Flags()[0][0].swap_normal, 1);
    EXPECT_EQ(cross_back.Sets()[0].PolygonCount(), cross.Sets()[0].PolygonCount());
    EXPECT_EQ(cross_back.MinColour[2].Text(), "0.5+0.5*sin(t)");
    // Copies write the same record.
    CGraph3DWnd duplicate(scene_.get(), scene_.get(), scene_.get(), kGraphKind);
    duplicate.PlaceInRect({10, 10, 200, 200}, 0);
    g.CopyTo(&duplicate);
    // States are not copied: the copy shows every layer and axis.
    g.MarkLayersShown(0);
    layer.MarkAxesShown(0);
    EXPECT_EQ(Stored(duplicate), Stored(g));
    // Damage is refused naming the place.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    platform::Archive in = platform::Archive::loading(cut);
    CGraph3DWnd broken(scene_.get(), scene_.get(), scene_.get(), kGraphKind);
    // Half a record ends in the middle of the data, and running out of bytes has to throw instead
    // of leaving a partly filled graph as a success.
    EXPECT_THROW(broken.Load(in), platform::ArchiveError);
}

// A surface record of version 2: the glyph and connection records, then
// the items without those of version 3.
class NoTables : public TableDirectory {
public:
    int TableCount() const override { return 0; }
    DataTable* TableAt(int) const override { return nullptr; }
    std::string TableName(int) const override { return {}; }
};

// Writes by hand the sequence that CSurfaceWnd::Load expects below version 3. The two base records
// come from the given object through qualified calls, which bypass the Store of the surface with
// its newer items.
std::vector<std::uint8_t> VersionTwo(CSurfaceWnd& s) {
    platform::Archive a = platform::Archive::storing();
    s.CGlyphWnd::Store(a);
    s.DataConnection::Store(a, NoTables());
    // From the level 0.25 to ColourAfterError. The three ApplyTo values that follow in version 3
    // are left out. Integers are written as std::int32_t because the type decides how many bytes
    // go into the archive.
    a << 0.25 << std::int32_t{1} << std::int32_t{2} << std::int32_t{3} << std::int32_t{0} << std::int32_t{0x0901}
      << std::int32_t{0x1B02} << std::int32_t{0x1B01} << std::int32_t{0x1D01} << 2.0 << std::int32_t{1} << 3.0
      << std::int32_t{0} << std::int32_t{1} << std::int32_t{0};
    // Eight functions: four of the minimum colour and four of the maximum colour.
    for (int i = 0; i < 8; ++i) CTimeFun("0.5").Store(a);
    // The value range, the symbol switch, the stored installation folder, an empty symbol file,
    // style 2 and default colours off.
    a << -1.0 << 1.0 << std::int32_t{1} << std::string("/old/") << std::string("") << std::int32_t{2} << std::int32_t{0};
    for (int i = 0; i < 4; ++i) CTimeFun("1.0").Store(a);
    // Size mode, three sizes, three factors, then the two shape counts. With 0 faces no shape file
    // is read. The record ends here, without skip, limits or vectors.
    a << std::int32_t{0} << 0.1 << 0.2 << 0.3 << 1.0 << 1.0 << 1.0 << std::int32_t{0} << std::int32_t{0};
    return a.bytes();
}

TEST_F(GraphObjectsTest, OlderSurfaceRecordsLackTheirVersionThreeItems) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    layer.AddObject(kCrossSectionObject, "", 1);
    CSurfaceWnd& s = *layer.ObjectAt(1).object;
    const std::vector<std::uint8_t> old = VersionTwo(s);
    CSurfaceWnd fresh(scene_.get(), &g, scene_.get(), &layer, kCrossSectionObject);
    {
        // Limited to this block: its end restores version 3, on which the second half of the test
        // depends.
        const SurfaceRecordVersion version(2.0);
        // Read also checks that nothing is left over, so a Load expecting the vector block would
        // fail here.
        Read(fresh, old);
    }
    EXPECT_EQ(fresh.CrossSectionValue, 0.25);
    EXPECT_EQ(fresh.BackMode, 0x1B01);
    EXPECT_EQ(fresh.ApplyToSurface, 0);    // not in the record: the default
    EXPECT_EQ(fresh.SymbolSkip, 0.01);
    EXPECT_EQ(fresh.VectorLength, 0.1);
    EXPECT_EQ(fresh.SymbolStyle, 2);
    EXPECT_EQ(fresh.SymbolFactors[2], 1.0);
    // Without a block's word the layout is that of version 3, as every
    // record is written: a version-3 record reads back whole.
    s.ApplyToSymbols = 1;
    // A version 3 item with a value other than its default 0.01, so a skipped field would be
    // noticed.
    s.SymbolSkip = 0.5;
    const std::vector<std::uint8_t> bytes = Stored(s);
    CCross3DWnd now(scene_.get(), &g, scene_.get(), &layer);
    now.PlaceInRect({}, 0);
    // No SurfaceRecordVersion is alive here, so Load uses the layout that Store writes.
    Read(now, bytes);
    EXPECT_EQ(now.ApplyToSymbols, 1);
    EXPECT_EQ(now.SymbolSkip, 0.5);
}

TEST_F(GraphObjectsTest, ExportedCrossSectionsLoadBackAsPolygonObjects) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    layer.AddObject(kCrossSectionObject, "", 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    FreeElectrons(cross);
    cross.CrossSectionValue = 0.5;
    cross.UpdateObject(nullptr, 0, 1);
    ASSERT_GT(cross.Sets()[0].PolygonCount(), 0);
    // The name has no extension; the export adds ".pol".
    const std::string path = (root_ / "fermi").string();
    // An empty text means success, so a failure prints its message in the test output.
    ASSERT_EQ(cross.ExportAsObject(path), "");
    ASSERT_TRUE(fs::exists(path + ".pol"));
    CPolygonWnd polygon(scene_.get(), scene_.get(), scene_.get());
    polygon.ReadFile(path + ".pol");
    const PolygonData& d = polygon.Data();
    EXPECT_EQ(d.faces, cross.Sets()[0].PolygonCount());
    // The cross-section's polygons have up to four corners.
    EXPECT_EQ(d.largest, 4);
    const IsoPolygon& first = cross.Sets()[0].polygons[0];
    // Compared exactly: the coordinates must pass through the text file without loss.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(d.points[d.At(0, 0)][c], first.points[0][c]);
    // With symbols the cube shape follows at every mesh vertex.
    cross.DrawSymbols = 1;
    // A smallest distance of 0 lets the symbols stand at neighbouring vertices without leaving
    // some out.
    cross.SymbolSkip = 0;
    const PolygonData with = cross.ExportFaces();
    // The cube has six faces, so whole symbols add a multiple of 6.
    EXPECT_EQ((with.faces - d.faces) % 6, 0);
    EXPECT_GT(with.faces, d.faces);
    // With vectors the arrow shape follows at every vector, after the
    // symbols; their counts are those of the markers the object draws.
    cross.DrawVectors = 1;
    cross.VectorSkip = 0;
    const PolygonData all = cross.ExportFaces();
    ASSERT_GT(cross.VectorShape.faces, 0);
    // The surface and the symbols are the same in both exports, so the difference is the arrows
    // alone.
    const int arrows = all.faces - with.faces;
    EXPECT_GT(arrows, 0);
    EXPECT_EQ(arrows % cross.VectorShape.faces, 0);
    // The largest corner count is taken over the polygons with their 4 corners and both decoration
    // shapes.
    EXPECT_EQ(all.largest, std::max(4, std::max(cross.SymbolShape.largest, cross.VectorShape.largest)));
    // The file holds them all.
    ASSERT_EQ(cross.ExportAsObject(path), "");
    // The second export went to the same name, so this also shows that the older file was
    // replaced.
    polygon.ReadFile(path + ".pol");
    EXPECT_EQ(polygon.Data().faces, all.faces);
}

// A grid surface of 6 x 5 points exported with its symbols and vectors at
// every grid point: 2 x 5 x 4 triangles, then 30 cubes and 30 arrows with
// the faces of their shapes; the file holds the same faces.
TEST_F(GraphObjectsTest, ExportedSurfacesHoldTheirSymbolsAndVectors) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    layer.AddObject(kSurfaceObject, "", 1);
    auto& surface = dynamic_cast<CSurf3DWnd&>(*layer.ObjectAt(1).object);
    ColumnNumbers xy, f;
    xy.width = 2;
    f.width = 1;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
            // i runs fastest. Both coordinates span 0 to 1: 5 steps of 0.2 in x and 4 steps of
            // 0.25 in y.
            xy.values.insert(xy.values.end(), {i * 0.2, j * 0.25});
            f.values.push_back(i * 0.2 * j * 0.25);
        }
    // 6 * 5 = 30 rows, counted from 0.
    xy.last_row = f.last_row = 29;
    surface.set_mode(0);
    surface.SetOwnArray(kArgumentRole, xy);
    surface.SetOwnArray(kFunctionRole, f);
    ASSERT_EQ(surface.CheckArgument(), 1);
    surface.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(surface.Sets().size(), 1u);
    // The grid has 5 x 4 cells, and two triangles for each give 40.
    const int triangles = 2 * 5 * 4;
    EXPECT_EQ(surface.ExportFaces().faces, triangles);
    surface.DrawSymbols = surface.DrawVectors = 1;
    // No smallest distance, so that each of the 30 grid points carries its cube and its arrow.
    surface.SymbolSkip = surface.VectorSkip = 0;
    const int cube = surface.SymbolShape.faces, arrow = surface.VectorShape.faces;
    ASSERT_GT(cube, 0);
    ASSERT_GT(arrow, 0);
    const PolygonData d = surface.ExportFaces();
    EXPECT_EQ(d.faces, triangles + 30 * cube + 30 * arrow);
    // A triangle has 3 corners; the shapes may have more.
    EXPECT_EQ(d.largest, std::max(3, std::max(surface.SymbolShape.largest, surface.VectorShape.largest)));
    // The faces after the triangles are the cube's, then the arrow's, in
    // the shapes' own point counts.
    for (int m = 0; m < 30; ++m)
        for (int k = 0; k < cube; ++k)
            EXPECT_EQ(d.counts[static_cast<std::size_t>(triangles + m * cube + k)], surface.SymbolShape.counts[static_cast<std::size_t>(k)]);
    // The arrows start after the 40 triangles and the 30 cubes, so arrow m has its face k at 40 +
    // 30 * cube + m * arrow + k.
    for (int m = 0; m < 30; ++m)
        for (int k = 0; k < arrow; ++k)
            EXPECT_EQ(d.counts[static_cast<std::size_t>(triangles + 30 * cube + m * arrow + k)],
                      surface.VectorShape.counts[static_cast<std::size_t>(k)]);
    const std::string path = (root_ / "saddle").string();
    ASSERT_EQ(surface.ExportAsObject(path), "");
    CPolygonWnd polygon(scene_.get(), scene_.get(), scene_.get());
    polygon.ReadFile(path + ".pol");
    EXPECT_EQ(polygon.Data().faces, d.faces);
    // Equal counts in equal order show that the file keeps the order of the faces too.
    EXPECT_EQ(polygon.Data().counts, d.counts);
}


// A host with the workbench's data tables.
class TablesHost : public PlainSceneServices, public SceneTables, public TableDirectory {
public:
    using PlainSceneServices::PlainSceneServices;
    // CSurfaceWnd::Tables finds this through its cast of the services to SceneTables; the host is
    // its own directory.
    const TableDirectory& Tables() const override { return *this; }
    int TableCount() const override { return static_cast<int>(tables.size()); }
    // Tables count from 1. at() throws for a number outside the list.
    DataTable* TableAt(int i) const override { return tables.at(static_cast<std::size_t>(i - 1)).get(); }
    std::string TableName(int i) const override { return "Data Table " + std::to_string(i); }
    std::vector<std::unique_ptr<DataTable>> tables;
};

// Columns of a table: k (argument, three numbers a cell), E = k^2
// (function), v = 2|k| (error bar); and x, y with f = x y on a 6 x 5 grid.
std::unique_ptr<DataTable> BandTable(int n) {
    // The second argument is the last row from 0: with n = 10 there are 11^3 = 1331 rows and the
    // last is 1330.
    auto table = std::make_unique<DataTable>(ColumnNaming::by_role, (n + 1) * (n + 1) * (n + 1) - 1);
    // The references to the columns are still used after more columns are appended, so they must
    // stay valid when the table grows.
    DataColumn& k = table->AppendColumn(kArgumentRole);
    DataColumn& e = table->AppendColumn(kFunctionRole);
    DataColumn& v = table->AppendColumn(kErrorBarRole);
    int row = 0;
    for (int c = 0; c <= n; ++c)
        for (int b = 0; b <= n; ++b)
            for (int a = 0; a <= n; ++a, ++row) {
                const double x = -1 + 2.0 * a / n, y = -1 + 2.0 * b / n, z = -1 + 2.0 * c / n;
                // One cell holds the three numbers of a point, separated by commas. The two-number
                // cells further down use a space, so both forms are read in this test.
                k.set_cell(row, NumberText(x) + ", " + NumberText(y) + ", " + NumberText(z));
                e.set_cell(row, NumberText(x * x + y * y + z * z));
                v.set_cell(row, NumberText(2 * std::sqrt(x * x + y * y + z * z)));
            }
    DataColumn& xy = table->AppendColumn(kArgumentRole);
    DataColumn& f = table->AppendColumn(kFunctionRole);
    // The short columns start at row 0 again and fill 30 of the 1331 rows; the rest stay empty.
    row = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i, ++row) {
            xy.set_cell(row, NumberText(i * 0.2) + " " + NumberText(j * 0.25));
            f.set_cell(row, NumberText(i * 0.2 * j * 0.25));
        }
    return table;
}

TEST_F(GraphObjectsTest, ScenesKeepTheirGraphsBoundToTableColumnsByteForByte) {
    const std::string share = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/";
    TablesHost host(share, (root_ / "user").string() + "/");
    host.tables.push_back(BandTable(10));
    DataTable& table = *host.tables[0];
    CSceneCtrl scene(&host);
    ASSERT_EQ(scene.AddObject(kGraphKind, {10, 10, 300, 300}, "", 1), 1);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene.Object(1));
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    // The cross-section of the three columns k, E, v.
    ASSERT_EQ(layer.AddObject(kCrossSectionObject, "", 1), 1);
    CSurfaceWnd& cross = *layer.ObjectAt(1).object;
    // Roles count from 0 and columns from 1, so roles 0, 1 and 2 take the columns k, E and v.
    for (int role : {kArgumentRole, kFunctionRole, kErrorBarRole}) cross.Bind(role, &table, &table.column(role + 1));
    ASSERT_TRUE(cross.GetData(true, true, true));
    // Queued for the question that fitting the axes asks.
    prompt_.push_answer(platform::PromptAnswer::yes);
    ASSERT_TRUE(layer.AdjustAxesToData(true));
    cross.CrossSectionValue = 0.5;
    cross.ApplyToSurface = 1;
    cross.MinValue = 0;
    cross.MaxValue = 2;
    cross.UpdateObject(nullptr, 0, 1);
    // The axis and surface pages change their objects.
    CAxis3DWnd& z = *layer.AxisAt(3).axis;
    z.LabelsAtSecond = 1;
    z.MinorCount = 4;
    z.UpdateObject(nullptr, 2, 0);
    // A surface of the columns x, y, f.
    ASSERT_EQ(layer.AddObject(kSurfaceObject, "", 1), 1);
    auto& surface = dynamic_cast<CSurf3DWnd&>(*layer.ObjectAt(2).object);
    surface.Bind(kArgumentRole, &table, &table.column(4));
    surface.Bind(kFunctionRole, &table, &table.column(5));
    // This surface has no error-bar column, so that role is not read.
    ASSERT_TRUE(surface.GetData(true, true, false));
    EXPECT_EQ(surface.Grid().order, 8);
    surface.NormalsMethod = 0;
    surface.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(surface.Sets().size(), 1u);
    EXPECT_EQ(surface.ExportFaces().faces, 2 * 5 * 4);
    // The cross-section as a polygon object of the scene.
    const std::string file = (root_ / "fermi.pol").string();
    // This name already ends in ".pol" and is used as it is: the polygon object reads the same
    // name below.
    ASSERT_EQ(cross.ExportAsObject(file), "");
    ASSERT_EQ(scene.AddObject(kPolygonKind, {20, 20, 100, 100}, "", 0), 1);
    auto& polygon = dynamic_cast<CPolygonWnd&>(*scene.Object(2));
    polygon.ReadFile(file);
    // The polygon object must hold as many faces as the export produces directly.
    EXPECT_EQ(polygon.Data().faces, dynamic_cast<CCross3DWnd&>(cross).ExportFaces().faces);
    // A 3D curve of the same x, y and f, as tubes.
    ASSERT_EQ(layer.AddObject(kCurve3DObject, "", 1), 1);
    auto& curve = dynamic_cast<CCurve3DWnd&>(*layer.ObjectAt(3).object);
    curve.Bind(kArgumentRole, &table, &table.column(4));
    curve.Bind(kFunctionRole, &table, &table.column(5));
    ASSERT_TRUE(curve.GetData(true, true, false));
    curve.Tubes = 1;
    curve.TubeRadius = 0.02;
    curve.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(curve.Curves().size(), 1u);
    // The 30 filled rows make one curve; the empty rows below them in the columns add no points.
    EXPECT_EQ(curve.Curves()[0].points.size(), 30u);
    // And a 3D text.
    ASSERT_EQ(scene.AddObject(kText3DKind, {40, 40, 120, 80}, "", 0), 1);
    auto& text = dynamic_cast<CText3DWnd&>(*scene.Object(3));
    CCharLine line;
    CharFormat format;
    format.set_face("Arial");
    format.yHeight = 24 * 20;
    for (char c : std::string("E_F")) line.AppendChar(static_cast<std::uint8_t>(c), format);
    text.SetLines({line});

    const std::vector<std::uint8_t> bytes = Stored(scene);
    // Made on the same host, so the bindings in the record can be resolved to the same tables.
    CSceneCtrl again(&host);
    Read(again, bytes);
    // The whole scene written again must match, with its table bindings, the polygons, the curve
    // and the text.
    EXPECT_EQ(Stored(again), bytes);
    auto& graph_back = dynamic_cast<CGraph3DWnd&>(*again.Object(1));
    CLayer3DWnd& layer_back = *graph_back.LayerAt(1).layer;
    ASSERT_EQ(layer_back.ObjectCount(), 3);
    // A pointer comparison: the loaded object is bound to the host's table itself, not to a copy.
    EXPECT_EQ(layer_back.ObjectAt(1).object->table(kFunctionRole), &table);
    EXPECT_EQ(dynamic_cast<CCross3DWnd&>(*layer_back.ObjectAt(1).object).Sets()[0].PolygonCount(),
              dynamic_cast<CCross3DWnd&>(cross).Sets()[0].PolygonCount());
    EXPECT_EQ(layer_back.AxisAt(3).axis->MinorCount, 4);
    EXPECT_EQ(dynamic_cast<CPolygonWnd&>(*again.Object(2)).Data().faces, polygon.Data().faces);
    // The points are computed again from the table columns and must be equal exactly.
    EXPECT_EQ(dynamic_cast<CCurve3DWnd&>(*layer_back.ObjectAt(3).object).Curves()[0].points, curve.Curves()[0].points);
    EXPECT_TRUE(dynamic_cast<CText3DWnd&>(*again.Object(3)).Lines()[0] == line);
}

TEST_F(GraphObjectsTest, HandedOverGraphsBuildTheirDataObjectsFromTheRecord) {
    glemmar::CImportScene record;
    // Must come before the SetVal calls, which write into the arrays made here.
    record.AllocateImportData(1, 1, 1, 2, 3, 1);
    record.GraphCounts->SetVal(1, 1);
    record.LayerCounts3D->SetVal(1, 1, 1);
    record.LayerSystems->SetVal(1, 1, 1, "CARTESIAN");
    record.AxisCounts3D->SetVal(1, 1, 1, 3);
    const char* axes[3] = {"CARTESIAN_X", "CARTESIAN_Y", "CARTESIAN_Z"};
    for (int x = 1; x <= 3; ++x) {
        record.AxisCoordinates3D->SetVal(x, 1, 1, 1, axes[x - 1]);
        // Entry 1 of a range is its start and entry 2 its end. The range -1 to 1 fits the data
        // that FreeElectrons supplies.
        record.AxisRanges3D->SetVal(1, x, 1, 1, 1, -1.0);
        record.AxisRanges3D->SetVal(2, x, 1, 1, 1, 1.0);
    }
    record.ItemCounts->SetVal(1, 1, 1, 2);
    // Here the item number comes first, then layer, graph and scene; arrays with several values
    // per item put the value number in front of these.
    record.ItemKinds->SetVal(1, 1, 1, 1, "CROSS");
    record.ItemNames->SetVal(1, 1, 1, 1, "Fermi surface");
    record.ItemKinds->SetVal(2, 1, 1, 1, "CURVE");
    for (int c = 1; c <= 3; ++c) record.ItemAxes->SetVal(c, 1, 1, 1, 1, c);
    record.ItemLevels->SetVal(1, 1, 1, 1, 0.5);
    // "FACE" is the word for NormalsMethod 0, which is checked after the import.
    record.ItemShading->SetVal(1, 1, 1, 1, 1, "FACE");
    record.ColorMapSwitch->SetVal(1, 1, 1, 1, "ENABLE");
    // The limits are handed over as texts and turned into numbers by the import.
    record.ColorMapRange->SetVal(1, 1, 1, 1, 1, "0");
    record.ColorMapRange->SetVal(2, 1, 1, 1, 1, "2");
    record.MarkerSwitch->SetVal(1, 1, 1, 1, "ENABLE");
    // In this mode entry 1 of MarkerSize is a factor, and entries 4 and 5 are the lower and upper
    // limit.
    record.MarkerSizeMode->SetVal(1, 1, 1, 1, "ERRORBAR");
    record.MarkerSize->SetVal(1, 1, 1, 1, 1, "0.1");
    record.MarkerSize->SetVal(4, 1, 1, 1, 1, "none");  // no number: no restriction
    record.MarkerSize->SetVal(5, 1, 1, 1, 1, "1.5");
    record.VectorSwitch->SetVal(1, 1, 1, 1, "ENABLE");
    // A shape named outside the data folders is not read.
    record.VectorFile->SetVal(1, 1, 1, 1, "/etc/Vectors/passwd");
    // One named in another installation is found in this one's.
    record.MarkerFile->SetVal(1, 1, 1, 1, "/elsewhere/Scene Data/Polygons/Cube.pol");
    // The curve: lines off, tubes of radius 0.05.
    record.ItemShading->SetVal(2, 2, 1, 1, 1, "FALSE");
    record.ItemShading->SetVal(4, 2, 1, 1, 1, "TRUE");
    record.ItemShading->SetVal(5, 2, 1, 1, 1, "0.05");
    // The columns of the record bind the own data of the test.
    SetConnectionImporter([](DataConnection& c, const glemmar::CImportScene&, const ItemPosition& at) {
        // Data is supplied for the cross-section alone. The curve, item 2, stays without columns,
        // yet its settings must still be taken over.
        if (at.item == 1) FreeElectrons(dynamic_cast<CSurfaceWnd&>(c));
        return std::string();
    });
    CGraph3DWnd& g = NewGraph(kGraphKind);
    prompt_.push_answer(platform::PromptAnswer::ok);  // "Failed to load vectors data"
    g.Import(record, 1, 1);
    // The importer is shared by the whole program, so it is removed before the first ASSERT could
    // leave the test early.
    SetConnectionImporter(nullptr);
    ASSERT_EQ(g.LayerCount(), 1);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    ASSERT_EQ(layer.ObjectCount(), 2);
    EXPECT_EQ(layer.ObjectAt(1).name, "Fermi surface");
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    EXPECT_EQ(cross.CrossSectionValue, 0.5);
    EXPECT_EQ(cross.ColorMode, 1);
    EXPECT_EQ(cross.NormalsMethod, 0);
    // The switch "ENABLE" sets both this and ApplyToSurface.
    EXPECT_EQ(cross.ColourAfterError, 1);
    EXPECT_EQ(cross.ApplyToSurface, 1);
    EXPECT_EQ(cross.MaxValue, 2.0);
    EXPECT_EQ(cross.DrawSymbols, 1);
    EXPECT_EQ(cross.SymbolSizeMode, 0);
    EXPECT_EQ(cross.SymbolFactors[0], 0.1);
    // The text "none" is no number, so the lower limit becomes kNoValue.
    EXPECT_EQ(cross.SymbolMinimum, kNoValue);
    EXPECT_EQ(cross.SymbolMaximum, 1.5);
    EXPECT_EQ(cross.SymbolShape.faces, 6);  // the installation's cube
    // The folder "/elsewhere" is not one of the host's, so the last three parts of the name were
    // looked up under the installation.
    EXPECT_EQ(fs::path(cross.SymbolFile), fs::path(SORVANE_STAGE_DIR) / "share/sorvane/Scene Data/Polygons/Cube.pol");
    // -1 marks a shape that could not be loaded. Neither data folder contains
    // "etc/Vectors/passwd", so no file was opened.
    EXPECT_EQ(cross.VectorShape.faces, -1);
    EXPECT_EQ(prompt_.requests().back().text, "Failed to load vectors data");
    ASSERT_EQ(cross.Sets().size(), 1u);
    EXPECT_GT(cross.Sets()[0].PolygonCount(), 0);
    auto& curve = dynamic_cast<CCurve3DWnd&>(*layer.ObjectAt(2).object);
    // The record says "FALSE" for the lines and "TRUE" for the tubes; the radius is taken over
    // because the tubes are on.
    EXPECT_EQ(curve.Lines, 0);
    EXPECT_EQ(curve.Tubes, 1);
    EXPECT_EQ(curve.TubeRadius, 0.05);
}

TEST_F(GraphObjectsTest, CurvesAreKeptInTheirRecordAndSavedAsLineStripObjects) {
    CGraph3DWnd& g = NewGraph(kGraphKind);
    CLayer3DWnd& layer = *g.LayerAt(1).layer;
    ASSERT_EQ(layer.AddObject(kCurve3DObject, "", 1), 1);
    auto& curve = dynamic_cast<CCurve3DWnd&>(*layer.ObjectAt(1).object);
    // A helix: x = cos, y = sin of the parameter on the first argument
    // column's values, the height as the function.
    ColumnNumbers args, height;
    args.width = 2;
    height.width = 1;
    for (int k = 0; k < 40; ++k) {
        // The angle runs to 0.2 * 39 = 7.8, about one and a quarter turns, while the height rises
        // to 7.8 / 8 = 0.975.
        const double a = 0.2 * k;
        args.values.insert(args.values.end(), {std::cos(a), std::sin(a)});
        height.values.push_back(a / 8);
    }
    args.last_row = height.last_row = 39;
    curve.set_mode(0);
    curve.SetOwnArray(kArgumentRole, args);
    curve.SetOwnArray(kFunctionRole, height);
    // A curve's argument has two numbers a row, and 1 means it was accepted.
    EXPECT_EQ(curve.CheckArgument(), 1);
    curve.Pairwise = 1;
    curve.TubeStacks = 4;
    curve.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(curve.Curves().size(), 1u);
    EXPECT_EQ(curve.CurveCount, 1);
    // The row count is the number of points, one more than last_row.
    EXPECT_EQ(curve.RowCount, 40);

    const std::vector<std::uint8_t> bytes = Stored(curve);
    CCurve3DWnd back(scene_.get(), &g, scene_.get(), &layer);
    back.set_mode(0);
    back.SetOwnArray(kArgumentRole, args);
    back.SetOwnArray(kFunctionRole, height);
    // The loaded curve has the same own arrays as the first, so differences in the bytes would
    // come from the settings.
    Read(back, bytes);
    EXPECT_EQ(back.Pairwise, 1);
    EXPECT_EQ(back.TubeStacks, 4);
    EXPECT_EQ(Stored(back), bytes);

    // Saved as a line strip under a name without extension: ".lin" added,
    // an older file of that name replaced; a line-strip object reads it.
    const std::string path = (root_ / "helix").string();
    { std::ofstream(path + ".lin") << "old"; }
    ASSERT_EQ(curve.ExportAsObject(path), "");
    LineStripData strips;
    ASSERT_EQ(ReadLineStripFile(path + ".lin", strips), 1);
    ASSERT_EQ(strips.lines, 1);
    EXPECT_EQ(strips.counts[0], 40);
    // Compared exactly, so the points must come through the file without rounding.
    for (int k = 0; k < 40; ++k) EXPECT_EQ(strips.points[0][static_cast<std::size_t>(k)].xyz, curve.Curves()[0].points[static_cast<std::size_t>(k)]);

    // An argument of three columns is refused with its message.
    ColumnNumbers three;
    // A single row of three numbers is enough, as the width alone is at fault.
    three.width = 3;
    three.values = {0, 0, 0};
    three.last_row = 0;
    curve.SetOwnArray(kArgumentRole, three);
    // The refusal opens a message box, which needs its answer in advance.
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(curve.CheckArgument(), 0);
    // Must be an ASSERT: back() on an empty list of requests is undefined.
    ASSERT_FALSE(prompt_.requests().empty());
    EXPECT_EQ(prompt_.requests().back().text, "# of data in argument column should be 2");
}

}  // namespace
}  // namespace trevik
