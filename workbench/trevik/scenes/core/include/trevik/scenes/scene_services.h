#pragma once
// What the 3D objects and their scene need of the world around them, so that
// the objects, their records and their drawing need no widget: the view an
// object is drawn in, and the services of the scene's host (the workbench's
// scene window, or a plain host in tests and tools).

#include <string>

#include "fenwic/handles.h"
#include "platform/geometry.h"

namespace platform {
class Archive;
}

namespace trevik {

class CTimeFun;
class CGlyphWnd;
class CSceneCtrl;

using fenwic::HTREEITEM;

// One view of a scene: its zoom, the square it draws into, its camera.
class CSceneView {
public:
    virtual ~CSceneView() = default;
    // The page-view zoom of axis 0 (x), 1 (y) or 2 (z); scene units divided
    // by it give view units.
    virtual double Zoom(int axis) const = 0;
    // The viewport square in client coordinates (y downwards).
    virtual platform::CRect ViewportSquare() const = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // The scene time of the view's frame.
    virtual double GetFrameTime() const = 0;
    // The camera: scale x, y, z, offset x, y, z, angle x, y, z.
    virtual CTimeFun& Camera(int index) = 0;
    // A play or record worker runs in the view's frame.
    virtual bool IsPlaying() const = 0;
};

inline constexpr int kCameraFunctions = 9;

class SceneServices {
public:
    virtual ~SceneServices() = default;
    // The installation's data folder (share/sorvane/, with a final '/'),
    // under which "Scene Data" lies, and the user's own data folder (with a
    // final '/'), where files the user makes are written.
    virtual std::string AppDir() const = 0;
    virtual std::string UserDataDir() const = 0;
    // The host's active view when it is a view of this scene.
    virtual CSceneView* ActiveView() { return nullptr; }
    // Repaints the one view, or every view of the scene (null).
    virtual void RedrawViews(CSceneView* /*only*/) {}
    // A user's edit changed the scene.
    virtual void SetModified() {}
    // Explorer items of the scene's objects (null: the host has no tree).
    virtual HTREEITEM InsertTreeItem(HTREEITEM /*parent*/, const std::string& /*name*/, const char* /*icon*/) {
        return nullptr;
    }
    // The same, as the last child of the parent instead of in sorted place.
    virtual HTREEITEM AppendTreeItem(HTREEITEM /*parent*/, const std::string& /*name*/, const char* /*icon*/) {
        return nullptr;
    }
    virtual void DeleteTreeItem(HTREEITEM /*item*/) {}
    virtual void SetTreeItemText(HTREEITEM /*item*/, const std::string& /*text*/) {}
    virtual void SetTreeItemIcon(HTREEITEM /*item*/, const char* /*icon*/) {}
    virtual std::string TreeItemText(HTREEITEM /*item*/) const { return {}; }
    virtual HTREEITEM TreeItemParent(HTREEITEM /*item*/) const { return nullptr; }
    // Wait cursor with a status text, and its end.
    virtual void BeginStatusMessage(const std::string& /*text*/) {}
    virtual void EndStatusMessage(const std::string& /*text*/) {}
    // Makes the scene's shared rendering context current while the
    // workbench's OpenGL busy flag is free: display lists are built then.
    // False when there is no context or the flag is taken.
    virtual bool BeginGL() { return false; }
    virtual void EndGL() {}
    // Objects brought or took data connections with them.
    virtual void RefreshConnectionLists() {}
    // The object's property sheet, its context menu; 0 when the host has
    // none (the property sheet returns 1 when it closed with OK).
    virtual int EditProperties(CGlyphWnd& /*object*/) { return 0; }
    virtual int ShowContextMenu(CGlyphWnd& /*object*/) { return 0; }
    // The views' part of the scene record: the hidden master view's title,
    // frame record and view record, the count of the user's views and each
    // one's title, frame record and view record.
    virtual void StoreViews(platform::Archive& archive, CSceneCtrl& scene) = 0;
    virtual void LoadViews(platform::Archive& archive, CSceneCtrl& scene) = 0;
};

}  // namespace trevik
