// The scene drawn with OpenGL under a virtual display: objects land on the
// pixels the geometry helpers put them at, lights, a texture and a wall's
// shadow show, the passes leave the matrix and attribute stacks as they
// found them, and the projection is the one the view box asks for.
#include <GL/gl.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "lorvex/bitmap.h"
#include "scene_fixture.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/light.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

class SceneRender : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene().ShowSceneFrame = 0;
        scene().ShowLightBulbs = 0;
        for (int k = 0; k < 3; ++k) scene().BackgroundColor[static_cast<std::size_t>(k)].SetValue(0);
        scene().SetCurrentView(&view());
    }
    void TearDown() override {
        scene().SetCurrentView(nullptr);
        SceneTest::TearDown();
    }
    // Client pixel (y downwards) of a point in model-view coordinates.
    QPoint Pixel(const Vec3& p) {
        WindowMapping map;
        map.square = view().ViewportSquare();
        map.height = view().ClientHeight();
        double x = 0, y = 0;
        map.ToWindow(p.x, p.y, x, y);
        return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(view().ClientHeight() - y)));
    }
    CQuadricWnd* AddSphere(const std::string& name, Vec3 at, double radius, Vec3 colour) {
        EXPECT_EQ(scene().AddObject(kQuadricKind, {10, 10, 60, 60}, name, 0), 1);
        auto* sphere = dynamic_cast<CQuadricWnd*>(scene().Object(scene().Count()));
        for (CTimeFun* f : {&sphere->AngleX, &sphere->AngleY, &sphere->AngleZ}) f->SetValue(0);
        for (CTimeFun* f : {&sphere->SizeX, &sphere->SizeY, &sphere->SizeZ}) f->SetValue(1);
        sphere->OffsetX.SetValue(at.x);
        sphere->OffsetY.SetValue(at.y);
        sphere->OffsetZ.SetValue(at.z);
        sphere->FirstDimension = radius;
        sphere->ColorMode = 1;
        sphere->ColorR.SetValue(colour.x);
        sphere->ColorG.SetValue(colour.y);
        sphere->ColorB.SetValue(colour.z);
        return sphere;
    }
    CLightWnd* AddLight(Vec3 at) {
        EXPECT_EQ(scene().AddObject(kLightKind, {10, 10, 30, 30}, "", 0), 1);
        auto* light = dynamic_cast<CLightWnd*>(scene().Object(scene().Count()));
        light->OffsetX.SetValue(at.x);
        light->OffsetY.SetValue(at.y);
        light->OffsetZ.SetValue(at.z);
        light->AimAtCenter = 0;
        light->SpotCutoff.SetValue(180);
        return light;
    }
    QImage Picture() {
        QTest::qWait(20);
        QImage image = view().Capture();
        EXPECT_FALSE(image.isNull()) << "no OpenGL picture";
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(SceneRender, TwoQuadricsAWallWithItsShadowTwoLightsAndATexture) {
    CQuadricWnd* red = AddSphere("Red", {-0.45, 0.35, 0.2}, 0.22, {1, 0, 0});
    CQuadricWnd* textured = AddSphere("Textured", {0.4, -0.3, 0.3}, 0.22, {1, 1, 1});
    // A blue picture on the second sphere: white under it shows blue.
    const std::string bitmap = (work_ / "blue.bmp").string();
    {
        lorvex::BITMAPINFO info;
        info.bmiHeader.biWidth = 16;
        info.bmiHeader.biHeight = 16;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(lorvex::BitmapImageSize(info.bmiHeader)));
        for (std::size_t k = 0; k < pixels.size(); k += 3) pixels[k] = 255;  // blue, green, red
        ASSERT_EQ(lorvex::BitmapStore(bitmap, pixels, &info), 1);
    }
    ASSERT_EQ(textured->LoadBitmap(bitmap), 1);
    textured->Enabled = 1;
    textured->BitmapFile = bitmap;
    ASSERT_EQ(scene().AddObject(kWallKind, {0, 0, 100, 100}, "Back", 0), 1);
    auto* wall = dynamic_cast<CWallWnd*>(scene().Object(scene().Count()));
    ASSERT_GT(wall->Data().faces, 0) << "Wall.pol of the installation";
    for (CTimeFun* f : {&wall->SizeX, &wall->SizeY}) f->SetValue(4);
    wall->SizeZ.SetValue(1);
    wall->OffsetX.SetValue(0);
    wall->OffsetY.SetValue(0);
    wall->OffsetZ.SetValue(-0.8);
    wall->ColorMode = 1;
    for (CTimeFun* f : {&wall->ColorR, &wall->ColorG, &wall->ColorB}) f->SetValue(0.4);
    CLightWnd* key = AddLight({0.6, -0.6, 4.0});
    AddLight({-0.2, 0.9, 2.0});
    for (CTimeFun* f : {&scene().ShadowColorR, &scene().ShadowColorG, &scene().ShadowColorB}) f->SetValue(0.05);
    scene().SetCurrentView(nullptr);
    view().update();
    const QImage picture = Picture();
    QDir().mkpath(QStringLiteral(TEST_OUTPUT_DIR));
    picture.save(QStringLiteral(TEST_OUTPUT_DIR "/scene_render.png"));
    // The whole view window, bars included, as the user sees it.
    view_frame_->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/scene_frame.png"));
    scene().SetCurrentView(&view());

    // The red sphere's centre and the textured one's, where the geometry
    // puts them.
    std::vector<Vec3> centre{{0, 0, 0}};
    red->TransformPoints(centre, 0, 0);
    const QColor at_red = picture.pixelColor(Pixel(centre[0]));
    EXPECT_GT(at_red.red(), 120) << "red sphere at " << Pixel(centre[0]).x() << "," << Pixel(centre[0]).y();
    EXPECT_LT(at_red.green(), 60);
    EXPECT_LT(at_red.blue(), 60);
    std::vector<Vec3> other{{0, 0, 0}};
    textured->TransformPoints(other, 0, 0);
    const QColor at_texture = picture.pixelColor(Pixel(other[0]));
    EXPECT_GT(at_texture.blue(), 120) << "textured sphere";
    EXPECT_LT(at_texture.red(), 60);
    EXPECT_LT(at_texture.green(), 60);
    // Just beyond the red sphere's rim, away from its shadows, lies the
    // wall, lit.
    const QPoint rim = Pixel({centre[0].x + 0.22 + 0.03, centre[0].y, 0});
    const QColor beside = picture.pixelColor(rim);
    EXPECT_GT(beside.green(), 40) << "wall beside the sphere";
    EXPECT_NEAR(beside.red(), beside.green(), 12);
    // The red sphere's shadow from the key light, where the wall's shadow
    // matrix casts its centre: dark, while the lit wall next to it is not.
    double m[16];
    ASSERT_TRUE(wall->GetShadowMatrix(*key, m, 0));
    const double p[4] = {centre[0].x, centre[0].y, centre[0].z, 1};
    double q[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) q[i] += m[4 * j + i] * p[j];
    const QPoint shadow = Pixel({q[0] / q[3], q[1] / q[3], q[2] / q[3]});
    const QColor in_shadow = picture.rect().contains(shadow) ? picture.pixelColor(shadow) : QColor();
    ASSERT_TRUE(picture.rect().contains(shadow)) << shadow.x() << "," << shadow.y();
    EXPECT_LT(in_shadow.green(), 30) << "shadow at " << shadow.x() << "," << shadow.y();
    EXPECT_LT(in_shadow.green() + 30, beside.green());
    // A corner of the view square is the black background, outside the wall.
    const QPoint corner(view().ViewportSquare().left - 3 > 0 ? view().ViewportSquare().left - 3 : 1, 1);
    EXPECT_LT(picture.pixelColor(corner).green(), 10);
}

TEST_F(SceneRender, APolygonObjectCastsItsShadowLeavesTheDrawingAsItFoundItAndFollowsANewFile) {
    // A green square of two triangles facing the viewer; its last point
    // is a darker green.
    const auto square = [this](const std::string& name, double x, double y) {
        std::string text = "2,3\n";
        const double corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 6; ++c) {
            if (c % 3 == 0) text += "3\n";
            text += std::to_string(x + 0.15 * corners[c][0]) + "," + std::to_string(y + 0.15 * corners[c][1]) +
                    ",0, 0,0,1, 0," + (c == 5 ? "0.5" : "1") + ",0,1\n";
        }
        const std::string path = (work_ / name).string();
        std::ofstream(path) << text;
        return path;
    };
    ASSERT_EQ(scene().AddObject(kPolygonKind, {10, 10, 60, 60}, "Square", 0), 1);
    auto* polygon = dynamic_cast<CPolygonWnd*>(scene().Object(1));
    polygon->ReadFile(square("square.pol", 0, 0));
    ASSERT_EQ(polygon->Data().faces, 2);
    for (CTimeFun* f : {&polygon->AngleX, &polygon->AngleY, &polygon->AngleZ, &polygon->OffsetZ}) f->SetValue(0);
    for (CTimeFun* f : {&polygon->SizeX, &polygon->SizeY, &polygon->SizeZ}) f->SetValue(1);
    polygon->OffsetX.SetValue(-0.3);
    polygon->OffsetY.SetValue(0.3);
    ASSERT_EQ(scene().AddObject(kWallKind, {0, 0, 100, 100}, "Back", 0), 1);
    auto* wall = dynamic_cast<CWallWnd*>(scene().Object(scene().Count()));
    for (CTimeFun* f : {&wall->SizeX, &wall->SizeY}) f->SetValue(4);
    wall->SizeZ.SetValue(1);
    wall->OffsetX.SetValue(0);
    wall->OffsetY.SetValue(0);
    wall->OffsetZ.SetValue(-0.8);
    wall->ColorMode = 1;
    for (CTimeFun* f : {&wall->ColorR, &wall->ColorG, &wall->ColorB}) f->SetValue(0.4);
    CLightWnd* key = AddLight({0.6, -0.6, 4.0});
    for (CTimeFun* f : {&scene().ShadowColorR, &scene().ShadowColorG, &scene().ShadowColorB}) f->SetValue(0.05);
    const auto centre = [polygon](double x, double y) {
        std::vector<Vec3> at{{x, y, 0}};
        polygon->TransformPoints(at, 0, 0);
        return at[0];
    };
    const auto shadow_of = [&](const Vec3& p) {
        double m[16];
        EXPECT_TRUE(wall->GetShadowMatrix(*key, m, 0));
        const double v[4] = {p.x, p.y, p.z, 1};
        double q[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) q[i] += m[4 * j + i] * v[j];
        return Pixel({q[0] / q[3], q[1] / q[3], q[2] / q[3]});
    };
    scene().SetCurrentView(nullptr);
    view().update();
    QImage picture = Picture();
    QDir().mkpath(QStringLiteral(TEST_OUTPUT_DIR));
    picture.save(QStringLiteral(TEST_OUTPUT_DIR "/polygon_shadow.png"));
    const QColor on_square = picture.pixelColor(Pixel(centre(0, 0)));
    EXPECT_GT(on_square.green(), 100) << "square at " << Pixel(centre(0, 0)).x() << "," << Pixel(centre(0, 0)).y();
    EXPECT_LT(on_square.red(), 40);
    const QPoint shadow = shadow_of(centre(0, 0));
    ASSERT_TRUE(picture.rect().contains(shadow));
    EXPECT_LT(picture.pixelColor(shadow).green(), 30) << "the square's shadow at " << shadow.x() << "," << shadow.y();
    const QPoint wall_point = Pixel(centre(0.6, -0.6));
    EXPECT_GT(picture.pixelColor(wall_point).green(), 40) << "the lit wall";

    // Drawn on its own, the square leaves no array switched on and no
    // buffer bound, and the current colour where its last point puts it.
    scene().SetCurrentView(&view());
    view().makeCurrent();
    glColor4d(1, 0, 1, 1);
    polygon->Draw(0, &view());
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    GLint array_buffer = -1, index_buffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &index_buffer);
    EXPECT_EQ(array_buffer, 0);
    EXPECT_EQ(index_buffer, 0);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        EXPECT_FALSE(glIsEnabled(array)) << array;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    view().doneCurrent();

    // A new file moves the square: the old place shows the wall.
    polygon->ReadFile(square("moved.pol", 0.6, -0.6));
    scene().SetCurrentView(nullptr);
    view().update();
    picture = Picture();
    EXPECT_GT(picture.pixelColor(wall_point).green(), 100) << "the moved square";
    EXPECT_LT(picture.pixelColor(wall_point).red(), 40);
    const QColor left = picture.pixelColor(Pixel(centre(0, 0)));
    EXPECT_NEAR(left.red(), left.green(), 12) << "the wall where the square was";
    scene().SetCurrentView(&view());
}

TEST_F(SceneRender, AnUnlitSceneSaysSoOnTheScreenOnly) {
    // A lit sphere and no light: the view shows the hint over the picture,
    // the picture that prints, exports and recordings take has none of it.
    AddSphere("Dark", {0, 0, 0}, 0.5, {1, 1, 1});
    ASSERT_TRUE(scene().LacksLight());
    QTest::qWait(50);
    view().RepaintNow();
    QTest::qWait(50);
    const QImage shown = view().surface()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QImage captured = Picture();
    ASSERT_FALSE(shown.isNull());
    const QColor note(255, 255, 225);
    EXPECT_EQ(shown.pixelColor(5, 7), note);  // the note's margin, beside its text
    EXPECT_NE(captured.pixelColor(5, 7), note);
    // A light takes the hint away.
    AddLight({0, 0, 2});
    view().RepaintNow();
    QTest::qWait(50);
    EXPECT_NE(view().surface()->grabFramebuffer().pixelColor(5, 7), note);
}

TEST_F(SceneRender, OnlyTheFirstEightShownLightsLightTheScene) {
    CQuadricWnd* ball = AddSphere("White", {0, 0, 0.2}, 0.4, {1, 1, 1});
    scene().ShowLightBulbs = 0;
    scene().ShadowEnabled = 0;
    // Eight dark lights, then a red one: OpenGL has eight, the red is the ninth.
    std::vector<CLightWnd*> lights;
    for (int k = 0; k < 9; ++k) {
        CLightWnd* light = AddLight({0.1 * k - 0.4, 0.2, 3.0});
        for (std::size_t c = 0; c < 3; ++c) {
            light->Diffuse[c].SetValue(k == 8 && c == 0 ? 1.0 : 0.0);
            light->ModelAmbient[c].SetValue(0);
        }
        lights.push_back(light);
    }
    ASSERT_EQ(scene().Count(), 10);
    scene().SetCurrentView(nullptr);
    std::vector<Vec3> centre{{0, 0, 0}};
    ball->TransformPoints(centre, 0, 0);
    view().update();
    const QColor ninth = Picture().pixelColor(Pixel(centre[0]));
    EXPECT_LT(ninth.red(), 40) << "the ninth light lit the scene";
    // A hidden light makes room: the red one is now the eighth shown.
    scene().HideObjects(3);
    view().update();
    const QColor eighth = Picture().pixelColor(Pixel(centre[0]));
    EXPECT_GT(eighth.red(), 120) << "the eighth shown light is dark";
    EXPECT_LT(eighth.green(), 40);
    scene().SetCurrentView(&view());
}

TEST_F(SceneRender, ThePassesLeaveTheStacksAndTheProjectionIsTheViewBoxs) {
    AddSphere("a", {0, 0, 0}, 0.2, {1, 1, 0});
    AddLight({0, 0, 2});
    ASSERT_EQ(scene().AddObject(kWallKind, {0, 0, 100, 100}, "", 0), 1);
    view().makeCurrent();
    GLint before[3], after[3];
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &before[1]);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &before[2]);
    ASSERT_TRUE(view().RenderScene());
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after[1]);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after[2]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(after[k], before[k]) << "stack " << k;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto projection = [this](std::array<double, 16>& m) {
        scene().SetCurrentView(&view());
        ASSERT_TRUE(view().RenderScene());
        glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    };
    std::array<double, 16> m{};
    projection(m);  // the cube from -1 to 1: x and y kept, z turned
    const double ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[static_cast<std::size_t>(k)], ortho[k], 1e-12) << k;
    scene().ProjectionType = 2;
    projection(m);  // frustum near 7, far 9, after the eye's shift to z = 8
    const double frustum[16] = {7, 0, 0, 0, 0, 7, 0, 0, 0, 0, -8, -1, 0, 0, 1, 8};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[static_cast<std::size_t>(k)], frustum[k], 1e-9) << k;
    scene().ProjectionType = 1;

    // The model-view matrix of an object's position pass is the transform
    // of its points.
    CGlyphWnd* sphere = scene().Object(1);
    sphere->OffsetX.SetValue(0.3);
    sphere->AngleX.SetValue(25);
    sphere->AngleZ.SetExpression("10+5*t");
    sphere->SizeY.SetValue(1.7);
    scene().AngleY.SetValue(-30);  // the scene turned as a camera turns it
    view().Camera(7).SetValue(-30);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene().ApplyPosition(0, 1);
    sphere->ApplyPosition(0, 1);
    std::array<double, 16> mv{};
    glGetDoublev(GL_MODELVIEW_MATRIX, mv.data());
    sphere->EndPosition(1);
    scene().EndPosition(1);
    std::vector<Vec3> points{{0.1, -0.2, 0.3}, {1, 0, 0}};
    std::vector<Vec3> moved = points;
    sphere->TransformPoints(moved, 0, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vec3& p = points[k];
        for (int i = 0; i < 3; ++i) {
            const double gl = mv[static_cast<std::size_t>(i)] * p.x + mv[static_cast<std::size_t>(4 + i)] * p.y +
                              mv[static_cast<std::size_t>(8 + i)] * p.z + mv[static_cast<std::size_t>(12 + i)];
            EXPECT_NEAR(gl, i == 0 ? moved[k].x : i == 1 ? moved[k].y : moved[k].z, 1e-6);  // OpenGL keeps floats
        }
    }
    // Undoing the scene's placement gives the object's own transform back.
    std::vector<Vec3> back = moved;
    sphere->TransformPoints(back, 0, 1);
    std::vector<Vec3> own = points;
    const Placement placement = sphere->PlacementAt(0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        own[k] = placement.Forward(points[k]);
        EXPECT_NEAR(back[k].x, own[k].x, 1e-12);
        EXPECT_NEAR(back[k].z, own[k].z, 1e-12);
    }
    view().doneCurrent();
}

}  // namespace
}  // namespace trevik::test
