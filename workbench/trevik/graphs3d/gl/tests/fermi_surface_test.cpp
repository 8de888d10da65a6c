// The Fermi surface of free electrons, E(k) = k^2 on a 32^3 grid, drawn in
// an OpenGL context (run under a virtual display) as a lit sphere in the
// 3D axis box with ticks and labels, and the same grid's cross-section
// coloured by k_y.  The checks come from the geometry: the sphere's
// projected radius is sqrt(E_F) in view units, its centre the projected
// origin, a label's pixels lie around its projected anchor.
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

#include "trevik/graphs3d/axis_geometry.h"
#include "trevik/graphs3d/cross_section.h"
#include "trevik/graphs3d/curve3d.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/glyph_font.h"

namespace trevik {
namespace {

constexpr int kSize = 480;
constexpr double kHalf = 1.6;                 // the ortho view spans [-1.6, 1.6]
constexpr double kTiltX = 20, kTurnY = -30;   // degrees
constexpr double kFermi = 0.5;

// The box [-1, 1]^3 in the corner numbering of the graph.
std::array<P3, 8> Box() {
    return {{{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}};
}

// Where a scene point lands in the picture (x right, y down), rotated as
// glRotated (x, then y) applies it to the model-view matrix.
std::array<double, 2> Pixel(const P3& p) {
    const double ax = kTiltX * std::numbers::pi / 180, ay = kTurnY * std::numbers::pi / 180;
    // v = Rx Ry p
    const double x1 = std::cos(ay) * p[0] + std::sin(ay) * p[2];
    const double z1 = -std::sin(ay) * p[0] + std::cos(ay) * p[2];
    const double y1 = p[1];
    const double y2 = std::cos(ax) * y1 - std::sin(ax) * z1;
    return {(x1 + kHalf) / (2 * kHalf) * kSize, (kHalf - y2) / (2 * kHalf) * kSize};
}

struct Axis {
    AxisTickSettings ticks;
    TickValues values;
};

class FermiSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        surface_.setFormat(format);
        surface_.create();
        context_.setFormat(format);
        ASSERT_TRUE(context_.create());
        ASSERT_TRUE(context_.makeCurrent(&surface_));
        QOpenGLFramebufferObjectFormat fbo;
        fbo.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, fbo);
        ASSERT_TRUE(fbo_->bind());
        BuildTable(32);
    }
    void TearDown() override {
        fbo_.reset();
        context_.doneCurrent();
    }

    // The table as a data connection gives it: k on the grid (x1
    // fastest), E = k^2, the colour value k_y.
    void BuildTable(int n) {
        args_.width = 3;
        energy_.width = 1;
        ky_.width = 1;
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const double x = -1 + 2.0 * i / n, y = -1 + 2.0 * j / n, z = -1 + 2.0 * k / n;
                    args_.values.insert(args_.values.end(), {x, y, z});
                    energy_.values.push_back(x * x + y * y + z * z);
                    ky_.values.push_back(y);
                }
        args_.last_row = energy_.last_row = ky_.last_row = (n + 1) * (n + 1) * (n + 1) - 1;
        ASSERT_EQ(RecognizeGrid3D(&args_, grid_).result, 1);
        ASSERT_EQ(tetra_.AnalyzeGrid(grid_.nx, grid_.ny, grid_.nz), 1);
        // The default axes of a cartesian layer.
        layer_.kind = kCartesianLayer;
        layer_.origin = GetGraphOrigin(layer_.kind, Box());
        const std::array<std::array<int, 2>, 3> kinds{{{kAxisX, 1}, {kAxisY, 9}, {kAxisZ, 5}}};
        for (const auto& [kind, code] : kinds) {
            Axis a;
            a.ticks.kind = kind;
            ASSERT_TRUE(ComputeAxisPlacement(code, kind, 1, Box(), a.ticks.start, a.ticks.end, a.ticks.normal));
            a.ticks.major = 4;
            a.ticks.first = -1;
            a.ticks.last = 1;
            a.ticks.first_major = a.ticks.second_major = true;
            a.ticks.length = 0.06;
            a.values = ComputeTickValues(-1, 1, 0.5, 4);
            axes_.push_back(a);
            layer_.axes.push_back({a.ticks.start, a.ticks.end, -1, 1});
        }
    }

    CrossSectionBuild Surface(const ColumnNumbers* colours) {
        CrossSectionBuild build;
        EXPECT_TRUE(BuildCrossSections(tetra_, grid_, args_, energy_, colours, layer_, {1, 2, 3}, kFermi, build));
        UpdateSetFlags(build.sets, flags_);
        return build;
    }

    void BeginView() {
        glViewport(0, 0, kSize, kSize);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-kHalf, kHalf, -kHalf, kHalf, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat light[4] = {0.3f, 0.4f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glRotated(kTiltX, 1, 0, 0);
        glRotated(kTurnY, 0, 1, 0);
    }

    // The box edges, the axes with their ticks and the labels, in black.
    void DrawAxisBox(unsigned glyphs, const GlyphFont& font) {
        glDisable(GL_LIGHTING);
        glColor3d(0, 0, 0);
        const auto c = Box();
        const int edges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7}, {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
        GLLineSink lines;
        for (const auto& e : edges) lines.Segment(c[e[0] - 1], c[e[1] - 1]);
        for (Axis& a : axes_) {
            const AxisTicks t = BuildAxisTicks(a.ticks, a.values.values, lines);
            ASSERT_EQ(t.message, "");
            std::vector<double> advances;
            for (const std::string& s : a.values.texts) advances.push_back(font.Advance(s));
            frames_.push_back(ComputeLabelFrames(t.frames, advances, font.LargestHeight(), 0.1, 0.04, true));
            for (std::size_t k = 0; k < frames_.back().size(); ++k)
                DrawLabel(glyphs, a.values.texts[k], frames_.back()[k], {0, 0, 0});
        }
    }

    QImage Picture(const std::string& name) {
        glFinish();
        QImage image = fbo_->toImage();
        const auto dir = std::filesystem::path("output");
        std::filesystem::create_directories(dir);
        image.save(QString::fromStdString((dir / name).string()));
        return image;
    }

    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    ColumnNumbers args_, energy_, ky_;
    GridDescription grid_;
    CTetraGrid tetra_;
    LayerFrame layer_;
    std::vector<Axis> axes_;
    std::vector<std::vector<SetFlags>> flags_;
    std::vector<std::vector<LabelFrame>> frames_;
};

TEST_F(FermiSurfaceTest, FreeElectronSphereHasTheRadiusOfTheFermiWaveVector) {
    const CrossSectionBuild build = Surface(nullptr);
    ASSERT_EQ(build.sets.size(), 1u);
    ASSERT_EQ(build.sets[0].ComponentCount(), 1);
    const GlyphFont font = BuildGlyphFont("Arial", false, false);
    const unsigned glyphs = CompileGlyphLists(font, 0, true);
    ASSERT_NE(glyphs, 0u);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    GLPolygonSink sink;
    EmitCrossSections(build.sets, flags_, kVertexNormals, 1, ColourScale{}, true, sink);
    glEndList();

    BeginView();
    DrawAxisBox(glyphs, font);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColor3d(0.85, 0.1, 0.1);
    glCallList(list);
    const QImage image = Picture("fermi_surface.png");

    // The sphere's pixels: red above green and blue (the lines are grey).
    double count = 0, sx = 0, sy = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > qGreen(p) + 8 && qRed(p) > qBlue(p) + 8) {
                ++count;
                sx += x + 0.5;
                sy += y + 0.5;
            }
        }
    const double expected = std::sqrt(kFermi) / (2 * kHalf) * kSize;
    const double radius = std::sqrt(count / std::numbers::pi);
    EXPECT_NEAR(radius, expected, 0.015 * expected);
    const auto centre = Pixel({0, 0, 0});
    EXPECT_NEAR(sx / count, centre[0], 1.5);
    EXPECT_NEAR(sy / count, centre[1], 1.5);
    // Shading: the sphere is not one flat colour.
    int darkest = 255, brightest = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > qGreen(p) + 8 && qRed(p) > qBlue(p) + 8) {
                darkest = std::min(darkest, qRed(p));
                brightest = std::max(brightest, qRed(p));
            }
        }
    EXPECT_GT(brightest - darkest, 60);

    // The box corner 6 and a label: dark pixels where the geometry puts them.
    const auto dark_near = [&](const std::array<double, 2>& at, int reach) {
        int dark = 0;
        for (int y = int(at[1]) - reach; y <= int(at[1]) + reach; ++y)
            for (int x = int(at[0]) - reach; x <= int(at[0]) + reach; ++x)
                if (x >= 0 && y >= 0 && x < kSize && y < kSize && qGray(image.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    EXPECT_GT(dark_near(Pixel(Box()[5]), 2), 0);
    const LabelFrame& middle_x = frames_[0][2];  // "0.0" under the x axis
    EXPECT_GT(dark_near(Pixel(middle_x.anchor), 8), 6);
    EXPECT_EQ(dark_near(Pixel({0, -1.6, -1}), 3), 0);  // nothing drawn far below the axis
    glDeleteLists(list, 1);
    DeleteGlyphLists(glyphs);
}

TEST_F(FermiSurfaceTest, CrossSectionIsColouredByItsValues) {
    const CrossSectionBuild build = Surface(&ky_);
    ColourScale scale;
    scale.min_value = -1;
    scale.max_value = 1;
    scale.min_colour = {0, 0, 1, 1};
    scale.max_colour = {1, 0, 0, 1};
    BeginView();
    glDisable(GL_LIGHTING);
    GLPolygonSink sink;
    EmitCrossSections(build.sets, flags_, kVertexNormals, -1, scale, true, sink);
    const QImage image = Picture("fermi_surface_colour.png");
    // k_y = +0.6 and -0.6 on the front of the sphere.
    const double r = std::sqrt(kFermi);
    const double z = std::sqrt(r * r - 0.36);
    // The front is the side towards the viewer after the rotation.
    P3 front_top{0, 0.6, z}, front_bottom{0, -0.6, z};
    const auto top = Pixel(front_top), bottom = Pixel(front_bottom);
    const QRgb t = image.pixel(int(top[0]), int(top[1])), b = image.pixel(int(bottom[0]), int(bottom[1]));
    EXPECT_GT(qRed(t), qBlue(t) + 100) << qRed(t) << " " << qBlue(t);
    EXPECT_GT(qBlue(b), qRed(b) + 100) << qRed(b) << " " << qBlue(b);
    // Mid-way up, both mix: 0.8 of the way from blue to red at k_y = 0.6.
    const double w = (0.6 + 1) / 2;
    EXPECT_NEAR(qRed(t) / 255.0, w, 0.1);
}

TEST_F(FermiSurfaceTest, ACurveTubeIsDrawnAroundItsLineInTheColoursOfItsValues) {
    // A band path from (-1, 0, 0) to (1, 0, 0), its values rising from 0
    // to 1: a tube of radius 0.1 from blue to red.
    std::vector<Curve3D> curves(1);
    curves[0].points = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    curves[0].values = {0, 0.5, 1};
    CurveStyle style;
    style.lines = false;
    style.tubes = true;
    style.radius = 0.1;
    style.coloured = true;
    style.scale.min_value = 0;
    style.scale.max_value = 1;
    style.scale.min_colour = {0, 0, 1, 1};
    style.scale.max_colour = {1, 0, 0, 1};
    BeginView();
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    GLPolygonSink sink;
    EmitCurveTubes(curves, style, true, sink);
    const QImage image = Picture("curve_tube.png");
    const auto start = Pixel({-0.9, 0, 0}), end = Pixel({0.9, 0, 0}), off = Pixel({0, 0.3, 0});
    const QRgb a = image.pixel(int(start[0]), int(start[1])), b = image.pixel(int(end[0]), int(end[1]));
    EXPECT_GT(qBlue(a), qRed(a) + 100) << qRed(a) << " " << qBlue(a);
    EXPECT_GT(qRed(b), qBlue(b) + 100) << qRed(b) << " " << qBlue(b);
    EXPECT_EQ(image.pixel(int(off[0]), int(off[1])), qRgb(255, 255, 255));  // beyond the radius
}

TEST(GlyphFontTest, AllCodesAreBuiltAndMissingFacesFallBack) {
    const GlyphFont font = BuildGlyphFont("Times New Roman", false, false);
    EXPECT_FALSE(font.family.empty());
    EXPECT_FALSE(font.glyphs['A'].contours.empty());
    EXPECT_FALSE(font.glyphs[0xE9].contours.empty());  // Latin-1 e acute
    EXPECT_FALSE(font.glyphs[255].contours.empty());   // the last code too
    EXPECT_TRUE(font.glyphs[' '].contours.empty());
    EXPECT_GT(font.glyphs[' '].advance_x, 0);
    EXPECT_GT(font.Advance("10"), font.Advance("1"));
    EXPECT_GT(font.LargestHeight(), font.glyphs['x'].box_height);
    EXPECT_EQ(ResolveFontFamily("Some Face That Nobody Has"), "Some Face That Nobody Has");
}

TEST(GlyphFontTest, NothingIsCompiledWithoutAContext) {
    const GlyphFont font = BuildGlyphFont("Courier", false, false);
    EXPECT_FALSE(HasCurrentContext());
    EXPECT_EQ(CompileGlyphLists(font, 0, true), 0u);
}

}  // namespace
}  // namespace trevik

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
