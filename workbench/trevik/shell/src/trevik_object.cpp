/*
 * Builds the workbench's window objects and brackets OpenGL drawing. BeginGL takes the frame's
 * busy flag and makes the view's context current; EndGL undoes both. drawing_ means that this
 * object holds the flag, so a nested BeginGL gets 0 and an EndGL without one touches nothing.
 */
#include "trevik_object.h"

#include <QFontDatabase>
#include <QOpenGLWidget>

#include "trevik_frame.h"

namespace trevik {

CTrevikObject::CTrevikObject()
    : gui_font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)),
      fixed_font_(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    if (CTrevikFrame* frame = GetTrevikFrame()) tree_ = frame->GetTreeCtrl();
}

CTrevikObject::CTrevikObject(CTrevikObject* owner, CTrevikObject* parent) : CTrevikObject() {
    owner_ = owner;
    parent_ = parent;
}

CTrevikObject::~CTrevikObject() {
    owner_ = nullptr;
    parent_ = nullptr;
    tree_ = nullptr;
}

COpenGLObject::COpenGLObject(CTrevikObject* parent, CTrevikObject* scene, CTrevikObject* holder)
    : CTrevikObject(nullptr, parent), scene_(scene != nullptr ? scene : this), holder_(holder != nullptr ? holder : this) {}

COpenGLObject::~COpenGLObject() {
    // EndGL is called here so that an object destroyed in mid-drawing gives the flag back.
    if (drawing_) EndGL(current_);
}

int COpenGLObject::BeginGL(QOpenGLWidget* view) {
    CTrevikFrame* frame = GetTrevikFrame();
    // TryTake stands last: the earlier refusals must leave the flag as it was.
    if (frame == nullptr || drawing_ || !frame->GLBusy().TryTake()) return 0;
    drawing_ = true;
    current_ = view;
    if (view != nullptr) view->makeCurrent();
    return 1;
}

int COpenGLObject::EndGL(QOpenGLWidget* view) {
    if (!drawing_) return 1;  // took nothing, releases nothing
    QOpenGLWidget* made = view != nullptr ? view : current_;
    if (made != nullptr) made->doneCurrent();
    current_ = nullptr;
    drawing_ = false;
    if (CTrevikFrame* frame = GetTrevikFrame()) frame->GLBusy().Release();
    return 1;
}

void COpenGLObject::RequestRedraw(QOpenGLWidget* view) {
    if (view != nullptr) view->update();
}

}  // namespace trevik
