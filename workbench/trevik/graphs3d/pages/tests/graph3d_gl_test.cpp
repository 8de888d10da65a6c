// A 3D graph's level surface drawn by the scene under a virtual display:
// the scene's light reaches the graph's data objects, so the Fermi sphere
// of free electrons, E = k^2, shows the Lambert shade of its own colour
// where the light falls on it, neither black nor the flat unlit colour.
#include <QImage>

#include <cmath>
#include <filesystem>

#include "scene_fixture.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/scenes/light.h"

namespace trevik::test {
namespace {

constexpr double kGrey = 0.5;
constexpr double kLevel = 0.25;  // E_F: the sphere's radius is 0.5 in k

class LitSurface : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene().ShowSceneFrame = 0;
        scene().ShowLightBulbs = 0;
        for (int k = 0; k < 3; ++k) scene().BackgroundColor[static_cast<std::size_t>(k)].SetValue(0);
    }
    // Client pixel (y downwards) of a point in model-view coordinates.
    QPoint Pixel(double x, double y) {
        WindowMapping map;
        map.square = view().ViewportSquare();
        map.height = view().ClientHeight();
        double wx = 0, wy = 0;
        map.ToWindow(x, y, wx, wy);
        return QPoint(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(view().ClientHeight() - wy)));
    }
    // k on an n^3 grid of [-1, 1]^3 and E = k^2, as a band table holds them.
    DataTable& BandTable(int n) {
        frame_->NewDataTable("Bands");
        DataTable& table = frame_->DataView(frame_->Count(WindowKind::data_table))->table();
        const int rows = (n + 1) * (n + 1) * (n + 1);
        if (table.last_row() < rows - 1) table.InsertRows(table.last_row() + 1, rows - 1 - table.last_row());
        while (table.column_count() > 0) table.DeleteColumn(1);
        DataColumn& k = table.AppendColumn(kRoleArgument);
        DataColumn& e = table.AppendColumn(kRoleFunction);
        int row = 0;
        for (int c = 0; c <= n; ++c)
            for (int b = 0; b <= n; ++b)
                for (int a = 0; a <= n; ++a, ++row) {
                    const double x = -1 + 2.0 * a / n, y = -1 + 2.0 * b / n, z = -1 + 2.0 * c / n;
                    k.set_cell(row, NumberText(x) + ", " + NumberText(y) + ", " + NumberText(z));
                    e.set_cell(row, NumberText(x * x + y * y + z * z));
                }
        return table;
    }
};

TEST_F(LitSurface, TheScenesLightShadesALevelSurfaceOfAGraphByLambertsLaw) {
    DataTable& table = BandTable(24);
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kGraphTool, {40, 40, 300, 300}), 1);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
    // Seen square on, the box a cube: the sphere stays a sphere in the
    // view and its normal there is the one of the picture's circle.
    for (CTimeFun* f : {&graph.AngleX, &graph.AngleY, &graph.AngleZ, &graph.OffsetX, &graph.OffsetY, &graph.OffsetZ})
        f->SetValue(0);
    for (CTimeFun* f : {&graph.SizeX, &graph.SizeY, &graph.SizeZ}) f->SetValue(1);
    // The box's edges in black, drawn before the layer's objects.
    graph.FrameShown = 1;
    graph.FrameColour = 0;
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    ASSERT_EQ(layer.AddObject(kCrossSectionObject, "Fermi", 0), 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(layer.ObjectCount()).object);
    cross.LayerMapping = {1, 2, 3};
    cross.CrossSectionValue = kLevel;
    cross.Bind(kArgumentRole, &table, &table.column(table.column_count() - 1));
    cross.Bind(kFunctionRole, &table, &table.column(table.column_count()));
    ASSERT_TRUE(cross.GetData(true, true, false));
    for (int a = 1; a <= 3; ++a) {
        CAxis3DWnd& axis = *layer.AxisAt(a).axis;
        axis.From = -1;
        axis.To = 1;
        axis.UpdateObject(nullptr, -1, 1);
    }
    // Its own grey, lit, with the corners' normals, as a received Fermi
    // surface comes; the scene's objects are grey as well, so the colour
    // the surface sets is the one it finds.
    for (CTimeFun* f : {&scene().ColorR, &scene().ColorG, &scene().ColorB}) f->SetValue(kGrey);
    cross.ColorMode = 1;
    for (CTimeFun* f : {&cross.ColorR, &cross.ColorG, &cross.ColorB}) f->SetValue(kGrey);
    cross.ColorA.SetValue(1);
    cross.LightingMode = 1;
    cross.NormalsMethod = 1;
    cross.UpdateObject(nullptr, 0, 1);
    ASSERT_EQ(cross.Sets().size(), 1u);
    ASSERT_GT(cross.Sets()[0].PolygonCount(), 100);

    // A white light at infinity, only diffuse, towards (0.6, 0, 0.8) in
    // the view's frame.
    ASSERT_EQ(scene().AddObject(kLightKind, {10, 10, 30, 30}, "", 0), 1);
    auto* light = dynamic_cast<CLightWnd*>(scene().Object(scene().Count()));
    ASSERT_NE(light, nullptr);
    light->BoundTo = 2;
    light->OffsetX.SetValue(0.6);
    light->OffsetY.SetValue(0);
    light->OffsetZ.SetValue(0.8);
    light->OffsetW.SetValue(0);
    light->AimAtCenter = 0;
    light->SpotCutoff.SetValue(180);
    for (std::size_t c = 0; c < 3; ++c) {
        light->Ambient[c].SetValue(0);
        light->Diffuse[c].SetValue(1);
        light->Specular[c].SetValue(0);
        light->ModelAmbient[c].SetValue(0);
    }

    // The sphere's centre and radius in the view: the layer's origin and
    // half its box's side, through the graph's placement.
    const std::array<P3, 8>& box = graph.Corners();
    P3 lo = box[0], hi = box[0];
    for (const P3& p : box)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    ASSERT_NEAR(hi[0] - lo[0], hi[1] - lo[1], 1e-9);
    ASSERT_NEAR(hi[0] - lo[0], hi[2] - lo[2], 1e-9);
    const double k_radius = std::sqrt(kLevel);
    std::vector<Vec3> points{{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2},
                             {(lo[0] + hi[0]) / 2 + k_radius * (hi[0] - lo[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}};
    graph.TransformPoints(points, 0, 0);
    const double radius = points[1].x - points[0].x;
    ASSERT_GT(radius, 0);
    scene().SetCurrentView(nullptr);
    view().update();
    QTest::qWait(20);
    const QImage picture = view().Capture().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull()) << "no OpenGL picture";
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    picture.save(QStringLiteral(TEST_OUTPUT_DIR "/lit_fermi_sphere.png"));

    // Lambert: grey * max(0, n . l) with n the sphere's outer normal where
    // the view ray meets it, l the unit direction to the light.
    const double l[3] = {0.6, 0, 0.8};
    const double unlit = 255 * kGrey;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{-0.6, 0.0}, std::pair{0.0, 0.6}, std::pair{0.0, -0.6}}) {
        const double n[3] = {u, v, std::sqrt(1 - u * u - v * v)};
        const double shade = 255 * kGrey * std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
        const QPoint at = Pixel(points[0].x + u * radius, points[0].y + v * radius);
        ASSERT_TRUE(picture.rect().contains(at)) << at.x() << "," << at.y();
        const QColor c = picture.pixelColor(at);
        EXPECT_NEAR(c.red(), shade, 14) << "at (" << u << ", " << v << ") of the radius, pixel " << at.x() << "," << at.y();
        EXPECT_NEAR(c.green(), shade, 14);
        EXPECT_NEAR(c.blue(), shade, 14);
        EXPECT_GT(std::abs(c.green() - unlit), 20) << "the flat unlit colour";
        EXPECT_GT(c.green(), 20) << "black";
    }
}

}  // namespace
}  // namespace trevik::test
