/*
 * Gives scene objects their common drawing sequence, name, record and tracker update, leaving the
 * shape itself to the two empty draw methods that derived kinds override. Menus and property
 * editing are handed to the host services, and give 0 when there is no host.
 */
#include "trevik/scenes/glyph.h"

#include "platform/archive.h"
#include "trevik/scenes/scene_container.h"

namespace trevik {

// A shadow matrix selects the unlit path. In both paths the position is opened first and closed
// last, around the appearance, so the begin and end calls must stay nested.
int CGlyphWnd::Render(double t, const double* shadow_matrix, CSceneView* view) {
    if (shadow_matrix == nullptr) {
        ApplyPosition(t, 1);
        BeginAppearance(t, 1);
        Draw(t, view);
        EndAppearance(1);
        EndPosition(1);
    } else {
        ApplyPositionWithMatrix(t, 1, shadow_matrix);
        BeginUnlitAppearance(t, 1);
        DrawUnlit(t, view);
        EndUnlitAppearance(1);
        EndPosition(1);
    }
    return 1;
}

void CGlyphWnd::Draw(double, CSceneView*) {}
void CGlyphWnd::DrawUnlit(double, CSceneView*) {}

int CGlyphWnd::UpdateTracker(double t, int draw_box) {
    const CRect rect = GetTrackerRect(t);
    if (container() != nullptr) container()->SetObjectRect(this, rect);
    if (draw_box != 0) DrawBoxOutline(WindowPoints, 0, 0);
    return 1;
}

int CGlyphWnd::ShowContextMenu(HTREEITEM) {
    SceneServices* host = services();
    return host != nullptr ? host->ShowContextMenu(*this) : 0;
}

int CGlyphWnd::EditItemProperties(HTREEITEM) { return EditProperties(); }

int CGlyphWnd::RenameItem(HTREEITEM, const std::string& text) {
    Name = text;
    return 1;
}

int CGlyphWnd::EditProperties() {
    ClearModifiedPages();
    SceneServices* host = services();
    return host != nullptr ? host->EditProperties(*this) : 0;
}

void CGlyphWnd::CopyTo(CPlot3DObject* other) const {
    // A target that is not a glyph still receives the base settings below.
    if (auto* glyph = dynamic_cast<CGlyphWnd*>(other)) glyph->Name = Name;
    CPlot3DObject::CopyTo(other);
}

void CGlyphWnd::Store(platform::Archive& archive) {
    // The name precedes the base record; Load reads in this same order.
    archive << Name;
    CPlot3DObject::Store(archive);
}

void CGlyphWnd::Load(platform::Archive& archive) {
    Name = archive.read_string();
    CPlot3DObject::Load(archive);
}

// Positions count from 1, so 0 can mean no container or not found.
int CGlyphWnd::IndexInScene() const {
    const CSceneWnd* scene = container();
    if (scene == nullptr) return 0;
    for (int i = 1; i <= scene->Count(); ++i)
        if (scene->Object(i) == this) return i;
    return 0;
}

}  // namespace trevik
