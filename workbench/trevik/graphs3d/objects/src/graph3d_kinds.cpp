/*
 * Registers one factory for the three graph kinds; the CGraph3DWnd it makes gets the container as
 * its parent too.
 */
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/scenes/object_kinds.h"
#include "trevik/scenes/scene_container.h"

namespace trevik {

void RegisterGraphKinds() {
    for (int kind : {kGraphKind, kPolarGraphKind, kCylinderGraphKind})
        RegisterObjectKind(kind, [](CSceneCtrl* owner, CSceneWnd* container, int k) -> std::unique_ptr<CGlyphWnd> {
            return std::make_unique<CGraph3DWnd>(owner, container, container, k);
        });
}

}  // namespace trevik
