#pragma once
// Quadric objects: one of eleven ready-made shapes drawn at every frame,
// three by GLU quadrics (sphere, cylinder, disk) and eight by GLUT (cone,
// cube, the regular solids, torus, teapot).

#include <cstdint>
#include <functional>

#include "trevik/scenes/glyph.h"
#include "trevik/scenes/texture.h"

struct GLUquadric;

namespace trevik {

// The shapes drawn with GLUT need its initialisation, which needs a display:
// the workbench installs a function that initialises GLUT once and says
// whether it can be used; without one those shapes draw nothing.
void SetGlutReady(std::function<bool()> ready);

class CQuadricWnd : public CGlyphWnd, public CTextureObject {
public:
    enum Shape : int { sphere, cylinder, disk, cone, cube, dodecahedron, icosahedron, octahedron, tetrahedron, torus, teapot };

    CQuadricWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CQuadricWnd() override;

    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;
    int PlaceInRect(CRect rect, int hint) override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    void Load(platform::Archive& archive) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    double FirstDimension = 0, SecondDimension = 0;
    std::int32_t Slices = 0, Stacks = 0;
    std::int32_t ShapeIndex = sphere;
    std::int32_t DrawStyle = 100012;  // GLU_FILL

private:
    void DrawShape();
    GLUquadric* quadric_ = nullptr;
};

// The texture columns of an object in a scene record (switch, file, mapping).
void ImportTexture(CTextureObject& texture, const glemmar::CImportScene& record, int s, int i);

}  // namespace trevik
