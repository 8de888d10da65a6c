#pragma once
// The 3D curve of a layer: an argument of two columns and one curve a
// function column, drawn as lines, point pairs or tubes with the surface
// base's symbols, a 1D texture along them, and saved as a line-strip file.

#include <string>
#include <vector>

#include "trevik/graphs3d/curve3d.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CCurve3DWnd : public CSurfaceWnd, public CTextureObject {
public:
    CCurve3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer);
    ~CCurve3DWnd() override;

    int PlaceInRect(CRect rect, int hint) override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void CopySurfaceTo(CSurfaceWnd& target) const override;
    void BuildSurface() override;
    void ImportSurface(const glemmar::CImportScene& record, const ItemPosition& at) override;
    // Writes the curves as a line-strip file (".lin" added to a name
    // without extension; a file of that name is replaced); the text of a
    // failure, or empty.
    std::string ExportAsObject(const std::string& path) override;
    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }
    // The binding check: an argument of one or two columns.
    int CheckArgument() override;

    const std::vector<Curve3D>& Curves() const noexcept { return curves_; }
    CurveStyle Style() const;

    // ---- settings (the order of the curve record) ----------------------
    std::int32_t CurveCount = 0, RowCount = 0, Reserved = 1;
    std::int32_t CurveLineSmooth = 0;
    double CurveLineWidth = 1.0;
    std::int32_t Lines = 1, Pairwise = 0, Tubes = 0, TubeStacks = 20;
    double TubeRadius = 0.03;
    P3 Distortion{1, 1, 1};

private:
    void CompileLists();
    std::vector<Curve3D> curves_;
};

}  // namespace trevik
