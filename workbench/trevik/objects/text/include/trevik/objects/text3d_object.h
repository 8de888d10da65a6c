#pragma once
// 3D text objects: formatted lines of text as solid or outlined letters in
// space, each run of one format drawn from the display lists of its font's
// outlines, scaled and moved by the layout.

#include <cstdint>
#include <string>
#include <vector>

#include "trevik/objects/text3d_layout.h"
#include "trevik/pages/char_line.h"
#include "trevik/scenes/glyph.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CText3DWnd : public CGlyphWnd, public CTextureObject {
public:
    CText3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CText3DWnd() override;

    // The text editor's lines become the object's; the layout follows.
    void SetLines(std::vector<CCharLine> lines);
    const std::vector<CCharLine>& Lines() const noexcept { return lines_; }
    const TextLayout& Layout() const noexcept { return layout_; }
    // Lays the text out with the outline fonts of its runs (a text without
    // a graphical application lays out with a font of no metrics).
    void LayOut();

    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int PlaceInRect(CRect rect, int hint) override;
    int DeleteGLLists() override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    std::int32_t TextAngle = 0;
    double Deviation = 0, Extrusion = 0;
    std::int32_t Format = 1;       // 1 filled letters, 0 outlines
    std::int32_t TextColourMode = -1;  // 1: each run in its own colour

private:
    void DrawRuns(bool plain);
    void FreeLists();
    std::vector<CCharLine> lines_;
    TextLayout layout_;
    std::vector<unsigned> bases_;  // per run, compiled in a current context
};

}  // namespace trevik

namespace trevik {
// The kind "TEXT3D" joins the scenes.
void RegisterText3DKind();
}  // namespace trevik
