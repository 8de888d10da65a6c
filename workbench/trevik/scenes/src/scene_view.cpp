/*
 * Draws a scene into a widget or an off-screen buffer and passes the user's input on. A screen
 * paint runs from paintGL through PaintSurface to RenderScene and then DrawOverlay; RenderImage
 * calls RenderScene directly with its own target, and Capture makes the surface paint once without
 * the overlay. The zoom, the viewport square and the target size are state shared by these paths,
 * so RenderScene puts the widget's values back after an off-screen pass. Without a surface the
 * drawing calls do nothing.
 */
#include "scene_view.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "scene_bar.h"
#include "scene_frame.h"
#include "scene_mouse.h"
#include "scene_print.h"
#include "scene_window.h"
#include "trevik/gl_busy.h"
#include "trevik_frame.h"

namespace trevik {

bool GlutReady() {
    static std::once_flag once;
    static bool ready = false;
    // The attempt is made once: on a platform other than xcb the early return also uses up the
    // flag, and the answer stays false for the rest of the run.
    std::call_once(once, [] {
        // GLUT needs a display; the offscreen platform has none.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        int argc = 1;
        char name[] = "sorvane";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        ready = true;
    });
    return ready;
}

SceneSurface::SceneSurface(CPlot3DView& view) : QOpenGLWidget(&view), view_(view) {
    setObjectName(QStringLiteral("SceneSurface"));
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    // The setting is read only here, so changing DoubleBuffer later affects surfaces made
    // afterwards, not this one.
    format.setSwapBehavior(view.scene_window().workbench().GetSceneCustom().DoubleBuffer != 0 ? QSurfaceFormat::DoubleBuffer
                                                                                                 : QSurfaceFormat::SingleBuffer);
    setFormat(format);
    // The mouse and the keys go to the view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void SceneSurface::initializeGL() { GlutReady(); }
void SceneSurface::resizeGL(int, int) { view_.UpdateViewport(); }
void SceneSurface::paintGL() { view_.PaintSurface(); }

CPlot3DView::CPlot3DView(CSceneWindow& scene, CPlot3DFrm& frame) : QWidget(&frame), scene_(scene), frame_(frame) {
    setObjectName(QStringLiteral("SceneView"));
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) surface_ = new SceneSurface(*this);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(40, 40);
    UpdateViewport();
    scene.scene().AddView(this);
}

CPlot3DView::~CPlot3DView() {
    // After Detach the scene has already let go of the view and must not be called from here.
    if (!detached_) scene_.scene().RemoveView(this);
}

double CPlot3DView::GetFrameTime() const { return frame_.FrameTime(); }

bool CPlot3DView::IsPlaying() const { return frame_.HasWorker(); }

void CPlot3DView::SetZoom(double zoom) {
    bar_zoom_ = zoom;
    // The wheel's factor enters x and y only: a bar zoom of 2 with a wheel zoom of 1.1 gives 2.2,
    // 2.2 and 2. The bar's value is kept apart so that either factor can change without losing the
    // other.
    zoom_ = {zoom * wheel_zoom_, zoom * wheel_zoom_, zoom};
    if (!frame_.HasWorker()) Redraw();
}

// The wheel factor multiplies up over events: a delta of 240 gives 1.1 squared, 1.21, and -120
// divides by 1.1. The clamp holds it between 0.05 and 50. Purely horizontal scrolling, and any
// wheel turn during play, goes to the base class.
void CPlot3DView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y();
    if (notches == 0 || scene_.IsPlaying()) {
        QWidget::wheelEvent(event);
        return;
    }
    // A notch (120 eighths of a degree) away from the user zooms in by a
    // tenth, as 3D viewers do.
    wheel_zoom_ = std::clamp(wheel_zoom_ * std::pow(1.1, notches / 120.0), 0.05, 50.0);
    // Passing the bar's own zoom leaves it unchanged and only rebuilds zoom_ with the new wheel
    // factor.
    SetZoom(bar_zoom_);
    if (CSceneBar* bar = frame_.scene_bar()) bar->ShowViewZoom();
    event->accept();
}

void CPlot3DView::Redraw() {
    // update() only queues a paint, so several calls in a row may end in one; RepaintNow paints
    // before it returns.
    if (surface_ != nullptr) surface_->update();
    update();
}

void CPlot3DView::RepaintNow() {
    if (surface_ != nullptr) surface_->repaint();
}

QOpenGLContext* CPlot3DView::context() const { return surface_ != nullptr ? surface_->context() : nullptr; }

void CPlot3DView::makeCurrent() {
    if (surface_ != nullptr) surface_->makeCurrent();
}

void CPlot3DView::doneCurrent() {
    if (surface_ != nullptr) surface_->doneCurrent();
}

void CPlot3DView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (surface_ != nullptr) surface_->setGeometry(rect());
    // Needed here as well as in resizeGL, since a view without a surface gets no resizeGL call.
    UpdateViewport();
}

void CPlot3DView::UpdateViewport() {
    if (offscreen_) viewport_ = FitSquareRect({0, 0, target_width_, target_height_}, 0.95);
    else viewport_ = FitSquareRect({0, 0, width(), height()}, 0.98);
}


bool CPlot3DView::RenderScene(int target_width, int target_height) {
    GLBusyHold hold(scene_.workbench().GLBusy());
    // Recorded before the early return, because Capture has no other way to learn that the paint
    // inside its grab drew nothing.
    last_paint_drew_ = static_cast<bool>(hold);
    if (!hold) return false;
    CSceneCtrl& scene = scene_.scene();
    const double t = GetFrameTime();
    glEnable(GL_DEPTH_TEST);
    double rgba[4];
    // Alpha falls back to 1 and the colours to 0, which makes opaque black the default.
    for (std::size_t k = 0; k < 4; ++k) rgba[k] = scene.BackgroundColor[k].ValueOr(t, k == 3 ? 1.0 : 0.0);
    frame_.scene_bar()->SetBackgroundColor(ComponentByte(rgba[0]), ComponentByte(rgba[1]), ComponentByte(rgba[2]));
    glClearColor(static_cast<GLclampf>(rgba[0]), static_cast<GLclampf>(rgba[1]), static_cast<GLclampf>(rgba[2]),
                 static_cast<GLclampf>(rgba[3]));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The target size and the flag must be set before UpdateViewport and ClientHeight, which both
    // read them.
    target_width_ = target_width;
    target_height_ = target_height;
    offscreen_ = target_width > 0;
    UpdateViewport();
    // Widget sizes are in logical units and need the screen's pixel ratio; an off-screen target is
    // already measured in pixels.
    const double ratio = offscreen_ ? 1.0 : devicePixelRatioF();
    const int h = ClientHeight();
    // OpenGL counts y from the bottom, the square from the top. With a height of 600 and a bottom
    // edge at 594, y is 6, or 12 at a pixel ratio of 2.
    glViewport(static_cast<GLint>(viewport_.left * ratio), static_cast<GLint>((h - viewport_.bottom) * ratio),
               static_cast<GLsizei>(viewport_.Width() * ratio), static_cast<GLsizei>(viewport_.Height() * ratio));
    // The scene's static placement is the camera of the view that paints.
    CTimeFun* placement[kCameraFunctions] = {&scene.SizeX,   &scene.SizeY,   &scene.SizeZ,  &scene.OffsetX, &scene.OffsetY,
                                             &scene.OffsetZ, &scene.AngleX, &scene.AngleY, &scene.AngleZ};
    // The views of a scene share this placement, so it is overwritten on every paint; the order of
    // the array must match the camera's indices.
    for (int k = 0; k < kCameraFunctions; ++k) placement[k]->SetExpression(Camera(k).Text());
    scene.DrawScene(this);
    glFlush();
    // With the depth test off, whatever UpdateTrackers draws is not hidden behind the objects
    // already drawn.
    glDisable(GL_DEPTH_TEST);
    scene.UpdateTrackers(this);
    glFlush();
    if (offscreen_) {
        // If the target size stayed set, ClientWidth and ClientHeight would go on reporting the
        // picture's size instead of the widget's.
        target_width_ = target_height_ = 0;
        offscreen_ = false;
        UpdateViewport();
    }
    return true;
}

void CPlot3DView::PaintSurface() {
    RenderScene();
    if (!capturing_) DrawOverlay();
}

QImage CPlot3DView::Capture() {
    if (surface_ == nullptr) return {};
    capturing_ = true;
    // grabFramebuffer paints the surface before it returns, so PaintSurface runs while capturing_
    // is set and leaves the overlay out.
    QImage image = surface_->grabFramebuffer();
    capturing_ = false;
    // Queues a normal paint to bring the overlay back. As it does not run yet, last_paint_drew_
    // below still speaks of the grab.
    Redraw();
    return last_paint_drew_ ? image : QImage();
}

QImage CPlot3DView::RenderImage(int width, int height) {
    if (width <= 0 || height <= 0 || context() == nullptr) return {};
    makeCurrent();
    QOpenGLFramebufferObjectFormat format;
    // A frame buffer object has no depth buffer by default, and without one the depth test in
    // RenderScene would have no effect.
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject target(width, height, format);
    QImage image;
    if (target.isValid() && target.bind()) {
        // The image stays null when the busy flag was taken, which is how the caller learns of it.
        if (RenderScene(width, height)) image = target.toImage();
        target.release();
    }
    doneCurrent();
    return image;
}

void CPlot3DView::DrawOverlay() {
    QPainter painter(surface_);
    scene_.mouse().Paint(painter, *this);
    // A hint on the screen only: prints, exports and recordings capture
    // the scene without it.
    if (scene_.scene().LacksLight()) {
        const QString hint = LightHint();
        // The text wraps at the width less 16, but never below 40: a view 300 wide wraps at 284.
        // The box grows by 4 and 2 for a margin, and drawText takes the same amounts off again so
        // that the lines break as measured.
        const QRect box = painter.fontMetrics().boundingRect(QRect(8, 8, std::max(width() - 16, 40), height()),
                                                             Qt::TextWordWrap, hint).adjusted(-4, -2, 4, 2);
        painter.fillRect(box, QColor(255, 255, 225));
        painter.setPen(Qt::black);
        painter.drawText(box.adjusted(4, 2, -4, -2), Qt::TextWordWrap, hint);
    }
}

QString CPlot3DView::LightHint() {
    return QStringLiteral("This scene has no light: its lit objects show only their ambient colour and look black. "
                          "Place a light with the Light tool.");
}

void CPlot3DView::mousePressEvent(QMouseEvent* event) { scene_.mouse().Press(*this, *event); }
void CPlot3DView::mouseMoveEvent(QMouseEvent* event) { scene_.mouse().Move(*this, *event); }
void CPlot3DView::mouseReleaseEvent(QMouseEvent* event) { scene_.mouse().Release(*this, *event); }
void CPlot3DView::mouseDoubleClickEvent(QMouseEvent* event) { scene_.mouse().DoubleClick(*this, *event); }
void CPlot3DView::keyPressEvent(QKeyEvent* event) {
    // The mouse handler sees a key first and can consume it. During play the rest goes to the base
    // class, so neither printing nor the edit commands can start then.
    if (scene_.mouse().Key(*this, *event)) return;
    if (scene_.IsPlaying()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Print)) {
        PrintViewWithDialog(*this);
        return;
    }
    // The standard shortcuts of the edit commands act on the selection.
    const std::pair<QKeySequence::StandardKey, int> commands[] = {{QKeySequence::Copy, ID_SCENE_COPY},
                                                                  {QKeySequence::Cut, ID_SCENE_CUT},
                                                                  {QKeySequence::Paste, ID_SCENE_PASTE},
                                                                  {QKeySequence::Delete, ID_SCENE_CLEAR},
                                                                  {QKeySequence::Undo, ID_SCENE_UNDO}};
    for (const auto& [key, id] : commands)
        if (event->matches(key)) {
            scene_.OnViewCommand(this, id);
            return;
        }
    QWidget::keyPressEvent(event);
}
// Accepting the event keeps it from travelling on to the parent widget.
void CPlot3DView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace trevik
