#pragma once
// Polygon objects and walls: solids of flat faces read from a polygon file,
// drawn from two sets of buffer objects (one with normals, colours and
// texture coordinates, one with the coordinates alone for shadows).  A wall stands
// behind the scene and receives the shadows of the other objects.

#include <cstdint>
#include <string>

#include "trevik/objects/polygon_buffers.h"
#include "trevik/objects/polygon_file.h"
#include "trevik/scenes/glyph.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CPolygonWnd : public CGlyphWnd, public CTextureObject {
public:
    CPolygonWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CPolygonWnd() override;

    // Reads the polygon file into the object (no faces when it cannot be read).
    void ReadFile(const std::string& path);
    const PolygonData& Data() const noexcept { return data_; }
    // The style page's polygon, shown from now on as the contents of `path`.
    void SetData(PolygonData data, const std::string& path);

    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int PlaceInRect(CRect rect, int hint) override;
    int DeleteGLLists() override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    void Load(platform::Archive& archive) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    std::int32_t ObjectKind = 0;  // 1 polygon, 2 wall
    std::int32_t NormalMode = 1;  // 1 computed, 2 from the file, 3 one normal
    std::int32_t ColoursIncomplete = 1;
    std::string PolygonFile;
    std::int32_t FrontFace = 0x0901;  // GL_CCW
    std::int32_t FrontFill = 0x1B02, BackFill = 0x1B02;  // GL_FILL
    std::int32_t ShadeModel = 0x1D01;  // GL_SMOOTH
    double LineWidth = 1.0;
    std::int32_t LineSmooth = 0;
    double PointSize = 1.0;
    std::int32_t PointSmooth = 1;

protected:
    // The installation's "Scene Data/Polygons/<name>".
    std::string DefaultFile(const std::string& name) const;
    void BuildDisplayList(unsigned list, bool geometry_only);
    void ApplyLineAndPointStyle() const;
    void Classify();

private:
    void EnsureLists();
    void ReleaseDrawing();
    void DrawFaces(bool geometry_only);
    PolygonData data_;
    std::uint32_t file_hash_ = 0;
    PolygonBuffers full_buffers_, shadow_buffers_;
    unsigned full_list_ = 0, shadow_list_ = 0;
    bool buffered_ = false;  // drawn from the buffers, else from the lists
    bool lists_current_ = false;
};

class CWallWnd : public CPolygonWnd {
public:
    using CPolygonWnd::CPolygonWnd;
    int PlaceInRect(CRect rect, int hint) override;
    bool GetShadowMatrix(const CGlyphWnd& light, double matrix[16], double t) const override;
};

// The kinds polygon, wall and quadric join the scenes.
void RegisterSceneObjectKinds();

}  // namespace trevik
