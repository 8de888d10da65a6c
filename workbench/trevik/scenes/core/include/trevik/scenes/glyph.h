#pragma once
// The base of every object placed in a scene: the object's name and
// explorer item, the render protocol (a lit pass, and an unlit pass through
// a wall's shadow matrix), the hooks by which the scene reports hiding and
// showing and asks for the tracker rectangle, the explorer-tree answers and
// the glyph record (the name, then the 3D object record).

#include <string>

#include "trevik/scenes/plot3d_object.h"

namespace trevik {

class CGlyphWnd : public CPlot3DObject {
public:
    CGlyphWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
        : CPlot3DObject(owner, parent, container) {}

    std::string Name = "Error";
    HTREEITEM TreeItem = nullptr;

    // Without a matrix: position and appearance passes around Draw; with
    // one: the position through it and the unlit appearance around
    // DrawUnlit.  Drawing marks nothing modified.  Returns 1.
    virtual int Render(double t, const double* shadow_matrix, CSceneView* view);
    virtual int RenderDefault(double t, const double* shadow_matrix, CSceneView* view) {
        return Render(t, shadow_matrix, view);
    }
    // Run when the scene hides or shows the object (tree icons); 1.
    virtual int MarkHidden(int result, int) { return result; }
    virtual int MarkShown(int result, int) { return result; }
    virtual int OnInvalidate(int) { return 1; }
    // The object's rectangle in the current view at t goes into its scene's
    // list; with draw_box its bounding cube is drawn.
    virtual int UpdateTracker(double t, int draw_box);
    virtual void Draw(double t, CSceneView* view);
    virtual void DrawUnlit(double t, CSceneView* view);
    // A wall's projection of the scene onto its plane as seen from a light
    // at t (16 values, column by column); false for every other object and
    // for a wall without a face of three points.
    // The modal text editor of a 3D text object, run when the text tool has
    // placed it; 0 for every other object, which has none.
    virtual int EditText() { return 0; }
    virtual bool GetShadowMatrix(const CGlyphWnd& /*light*/, double /*matrix*/[16], double /*t*/) const {
        return false;
    }

    // Explorer events on the object's item; a refusal is 0.
    virtual int ShowContextMenu(HTREEITEM item);
    virtual int EditItemProperties(HTREEITEM item);
    virtual int RenameItem(HTREEITEM item, const std::string& text);
    virtual int CanDragItem(HTREEITEM) { return 0; }
    virtual int CanDropOnItem(void* /*owner*/, HTREEITEM /*dragged*/, HTREEITEM /*target*/) { return 0; }
    virtual int DropOnItem(void* /*owner*/, HTREEITEM /*dragged*/, HTREEITEM /*target*/) { return 0; }

    // The host's property sheet of the object (after the page flags are
    // cleared); 1 when it closed with OK.
    int EditProperties() override;
    // The name, then the object's settings.
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;

    // The 1-based place of the object in its container's list, 0 when absent.
    int IndexInScene() const;
};

}  // namespace trevik
