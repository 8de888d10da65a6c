/*
 * Registers a factory for each of four object kinds, so that scene code can create polygons,
 * walls, line strips and quadrics from a kind value without knowing their classes.
 */
#include "trevik/objects/line_strip_object.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/object_kinds.h"
#include "trevik/scenes/scene_container.h"

namespace trevik {

void RegisterSceneObjectKinds() {
    RegisterObjectKind(kPolygonKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<CPolygonWnd>(owner, container, container);
    });
    RegisterObjectKind(kWallKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<CWallWnd>(owner, container, container);
    });
    // The container is passed twice because the new object takes it as its parent as well; the
    // factory's integer argument is not used.
    RegisterObjectKind(kLineStripKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<CLineStripWnd>(owner, container, container);
    });
    RegisterObjectKind(kQuadricKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<CQuadricWnd>(owner, container, container);
    });
}

}  // namespace trevik
