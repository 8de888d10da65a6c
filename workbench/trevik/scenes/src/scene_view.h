#pragma once
// One OpenGL view of a scene: it paints the whole scene through the editor
// at its frame's time, with its own camera (nine time functions copied into
// the scene's static placement before every paint), its page-view zoom and
// the square it draws into; mouse input goes to the scene's mouse.

#include <QOpenGLWidget>
#include <QWidget>

#include <array>
#include <atomic>

#include "trevik/scenes/scene_services.h"
#include "trevik/scenes/view_records.h"

namespace trevik {

class CPlot3DFrm;
class CSceneWindow;

class CPlot3DView;

// The OpenGL surface of a view; it paints through its view.
class SceneSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit SceneSurface(CPlot3DView& view);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    CPlot3DView& view_;
};

// The view's widget holds the OpenGL surface where the platform has OpenGL
// (the offscreen platform has none: the view then takes the mouse, draws
// nothing and captures nothing).
class CPlot3DView : public QWidget, public CSceneView {
    Q_OBJECT
public:
    CPlot3DView(CSceneWindow& scene, CPlot3DFrm& frame);
    ~CPlot3DView() override;

    CSceneWindow& scene_window() { return scene_; }
    CPlot3DFrm& frame() { return frame_; }

    // ---- CSceneView --------------------------------------------------------
    double Zoom(int axis) const override { return zoom_[static_cast<std::size_t>(axis < 0 || axis > 2 ? 0 : axis)]; }
    platform::CRect ViewportSquare() const override { return viewport_; }
    int ClientWidth() const override { return target_width_ > 0 ? target_width_ : width(); }
    int ClientHeight() const override { return target_height_ > 0 ? target_height_ : height(); }
    double GetFrameTime() const override;
    CTimeFun& Camera(int index) override { return camera_.camera[static_cast<std::size_t>(index)]; }
    bool IsPlaying() const override;

    // Sets the three zoom values and repaints unless a worker runs.
    void SetZoom(double zoom);
    // The mouse wheel's zoom on top of the bar's: it narrows the view's
    // window across the screen (x and y) and leaves the depth alone, so a
    // zoomed scene is not cut by the near and far planes.
    double wheel_zoom() const { return wheel_zoom_; }
    void ResetWheelZoom() { wheel_zoom_ = 1.0; }
    // The viewport square for the current client size.
    void UpdateViewport();
    void RefreshLayout() { update(); }
    SceneViewRecord& view_record() { return camera_; }

    // The paint pass into the current context, for a target of the given
    // size (0: the widget; off-screen targets use the factor 0.95).  False
    // when the workbench's OpenGL busy flag was taken: nothing was drawn.
    bool RenderScene(int target_width = 0, int target_height = 0);
    // Whether the last paint pass drew.
    bool last_paint_drew() const { return last_paint_drew_; }
    // The scene as it is drawn now, rendered at the given size into an
    // image (null when it could not be drawn).
    QImage RenderImage(int width, int height);
    // The view's picture as it shows it, without the selection marks.
    QImage Capture();
    // Repaints soon, or now.
    void Redraw();
    void RepaintNow();
    // The surface's OpenGL context (null without one) and making it current.
    QOpenGLContext* context() const;
    void makeCurrent();
    void doneCurrent();
    SceneSurface* surface() const { return surface_; }
    // The scene no longer knows the view (it is closing).
    void Detach() { detached_ = true; }
    // The text the view shows over a scene that lacks a light.
    static QString LightHint();
    // The paint of the surface: the scene and the selection marks.
    void PaintSurface();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void DrawOverlay();

    CSceneWindow& scene_;
    CPlot3DFrm& frame_;
    SceneViewRecord camera_;
    std::array<double, 3> zoom_{1.0, 1.0, 1.0};
    double bar_zoom_ = 1.0, wheel_zoom_ = 1.0;
    platform::CRect viewport_;
    int target_width_ = 0, target_height_ = 0;
    bool last_paint_drew_ = false;
    bool offscreen_ = false;
    bool capturing_ = false;
    SceneSurface* surface_ = nullptr;
    bool detached_ = false;
};

// glutInit once, at the first drawing, where a display exists; false
// without one (the GLUT shapes then draw nothing).
bool GlutReady();

}  // namespace trevik
