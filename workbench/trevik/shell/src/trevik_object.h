#pragma once
// The bases of the workbench's window objects: CTrevikObject gives an
// object its owner, its parent, the explorer tree and a lent paint device;
// COpenGLObject adds the scene it belongs to and the discipline of OpenGL
// drawing: take the workbench's busy flag, make the view's context current,
// draw, release exactly what was taken.

#include <QFont>

class QOpenGLWidget;
class QPaintDevice;
class QTreeWidget;

namespace trevik {

class CTrevikObject {
public:
    CTrevikObject();
    CTrevikObject(CTrevikObject* owner, CTrevikObject* parent);
    virtual ~CTrevikObject();
    CTrevikObject(const CTrevikObject&) = delete;
    CTrevikObject& operator=(const CTrevikObject&) = delete;

    virtual QPaintDevice* GetDC() const { return device_; }
    virtual QPaintDevice* SetDC(QPaintDevice* device) { return device_ = device; }
    virtual void PrepareDC() {}
    virtual void RestoreDC() {}

    CTrevikObject* owner() const { return owner_; }
    CTrevikObject* parent() const { return parent_; }
    QTreeWidget* tree() const { return tree_; }
    const QFont& gui_font() const { return gui_font_; }
    const QFont& fixed_font() const { return fixed_font_; }

private:
    CTrevikObject* owner_ = nullptr;
    CTrevikObject* parent_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QFont gui_font_;
    QFont fixed_font_;
    QPaintDevice* device_ = nullptr;
};

class COpenGLObject : public CTrevikObject {
public:
    COpenGLObject() = default;
    COpenGLObject(CTrevikObject* parent, CTrevikObject* scene, CTrevikObject* holder);
    ~COpenGLObject() override;

    // 1 when drawing may start (the busy flag was free and the view's
    // context is current), 0 when the flag is taken: skip the drawing.
    int BeginGL(QOpenGLWidget* view);
    // Releases what BeginGL took, on every path; 1.
    int EndGL(QOpenGLWidget* view);
    int GLCheckpoint() { return 0; }
    bool drawing() const { return drawing_; }
    // Window y to viewport y of a view `height` pixels high.
    static int FlipY(int y, int height) { return height - y; }
    static double FlipY(double y, int height) { return height - y; }
    virtual void RequestRedraw(QOpenGLWidget* view);

    CTrevikObject* scene() const { return scene_; }
    CTrevikObject* holder() const { return holder_; }

private:
    CTrevikObject* scene_ = nullptr;
    CTrevikObject* holder_ = nullptr;
    QOpenGLWidget* current_ = nullptr;
    bool drawing_ = false;
};

// A drawing between BeginGL and EndGL for a scope.
class GLDrawing {
public:
    GLDrawing(COpenGLObject& object, QOpenGLWidget* view) : object_(object), view_(view), ok_(object.BeginGL(view) == 1) {}
    ~GLDrawing() {
        if (ok_) object_.EndGL(view_);
    }
    GLDrawing(const GLDrawing&) = delete;
    GLDrawing& operator=(const GLDrawing&) = delete;
    explicit operator bool() const { return ok_; }

private:
    COpenGLObject& object_;
    QOpenGLWidget* view_;
    bool ok_;
};

}  // namespace trevik
