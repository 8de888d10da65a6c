#pragma once
// The cross-section of a 3D grid: three argument values per row that form
// a complete regular grid, one or more function columns, and for each the
// iso-surface f = f0 in the layer's coordinates, each function set in
// connected components with their own display switches.

#include <string>
#include <vector>

#include "trevik/graphs3d/cross_section.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik/graphs3d/tetra_grid.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CCross3DWnd : public CSurfaceWnd, public CTextureObject {
public:
    CCross3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer);
    ~CCross3DWnd() override;

    int PlaceInRect(CRect rect, int hint) override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void CopySurfaceTo(CSurfaceWnd& target) const override;
    void BuildSurface() override;
    void ImportSurface(const glemmar::CImportScene& record, const ItemPosition& at) override;
    // Writes what the cross-section shows as a polygon file (".pol" added
    // to a name without extension); the text of a failure, or empty.
    std::string ExportAsObject(const std::string& path) override;
    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    // The connection's check of a new argument array: grid recognition.
    int CheckArgument() override;
    const GridDescription& Grid() const noexcept { return grid_; }
    const std::vector<CrossSectionResult>& Sets() const noexcept { return sets_; }
    std::vector<std::vector<SetFlags>>& Flags() noexcept { return flags_; }
    // The polygon data of the export (faces of the sets, then the symbols).
    PolygonData ExportFaces() const;

    std::int32_t ShadingModel = 0x1D01;  // GL_SMOOTH
    std::int32_t ShadingPending = 1;

private:
    void CompileLists();
    GridDescription grid_;
    CTetraGrid tetra_;
    std::vector<CrossSectionResult> sets_;
    std::vector<std::vector<SetFlags>> flags_;
};

}  // namespace trevik
