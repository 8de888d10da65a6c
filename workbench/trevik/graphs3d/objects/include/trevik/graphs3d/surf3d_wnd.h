#pragma once
// The surface over a 2D grid: two argument values per row that form a
// complete rectangular grid, one or more function columns, each a
// triangulated sheet in the layer's coordinates with its own switches.

#include <string>
#include <vector>

#include "trevik/graphs3d/grid_surface.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CSurf3DWnd : public CSurfaceWnd, public CTextureObject {
public:
    CSurf3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer);
    ~CSurf3DWnd() override;

    int PlaceInRect(CRect rect, int hint) override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void CopySurfaceTo(CSurfaceWnd& target) const override;
    void BuildSurface() override;
    void ImportSurface(const glemmar::CImportScene& record, const ItemPosition& at) override;
    std::string ExportAsObject(const std::string& path) override;
    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }
    int CheckArgument() override;

    const GridDescription& Grid() const noexcept { return grid_; }
    const std::vector<GridSurfaceSet>& Sets() const noexcept { return sets_; }
    std::vector<SetFlags>& Flags() noexcept { return flags_; }
    PolygonData ExportFaces() const;
    GridColouring Colouring() const;

    std::int32_t ShadingModel = 0x1D01;  // GL_SMOOTH
    std::int32_t ShadingPending = 1;

private:
    void CompileLists();
    GridDescription grid_;
    std::vector<GridSurfaceSet> sets_;
    std::vector<SetFlags> flags_;
};

}  // namespace trevik
