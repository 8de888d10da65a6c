#pragma once
// The 3D graph: a box in the scene, placed, coloured and animated like
// every scene object, whose twelve edges form the graph frame and whose
// six faces may be painted, holding an ordered list of layers with their
// own coordinate systems, axes and data objects.  Kinds: "Graph"
// (cartesian), "Polar Graph", "Cylinder Graph".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/scenes/glyph.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CGraph3DWnd : public CGlyphWnd, public CTextureObject {
public:
    CGraph3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, int kind);
    ~CGraph3DWnd() override;

    int GraphKind() const noexcept { return graph_kind_; }

    // The default box, its faces; the first layer with its axes when hint
    // is non-zero.
    int PlaceInRect(CRect rect, int hint) override;
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int DeleteGLLists() override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;
    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    // An axis or data-object item opens its sheet (when the workbench gives
    // one), every other item the graph's.
    // A data object's column item opens the choice of its column.
    int EditItemProperties(HTREEITEM item) override;
    // The label of an item of a layer names the layer, the axis or the data
    // object; a data object's column items keep their labels.
    int RenameItem(HTREEITEM item, const std::string& text) override;
    // The context menus of the graph, its layers, axes and data objects
    // (when the workbench gives them).
    int ShowContextMenu(HTREEITEM item) override;
    // A drop on an item of a layer goes to the layer; the graph's own item
    // takes none.
    int CanDropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) override;
    int DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    struct LayerEntry {
        std::unique_ptr<CLayer3DWnd> layer;
        CRect rect{};
        std::int32_t state = 2, kind = 1;
        std::string name;
        HTREEITEM item = nullptr;
    };
    int LayerCount() const { return static_cast<int>(layers_.size()); }
    LayerEntry& LayerAt(int i) { return layers_.at(static_cast<std::size_t>(i - 1)); }
    const LayerEntry& LayerAt(int i) const { return layers_.at(static_cast<std::size_t>(i - 1)); }
    int AddLayer(int kind, const std::string& name, int defaults);
    void RemoveLayers(int from);
    void MarkLayersHidden(int from);
    void MarkLayersShown(int from);

    // The box corners (index 0 is corner 1) and the faces' corners.
    const std::array<P3, 8>& Corners() const noexcept { return corners_; }
    std::array<P3, 8> DefaultCorners();
    // The normal the lighting takes for face f (1..6) at t: the face's own,
    // reversed when the object's rotation turns it away from the viewer.
    P3 LitFaceNormal(int face, double t) const;

    std::int32_t FrameShown = 1;
    std::int32_t FrameColour = 0;
    std::array<std::int32_t, 7> FaceShown{};
    std::int32_t LayerNameCounter = 0;

    static const int kFaceCorners[6][4];

private:
    // An explorer event (2 context menu, 3 select, 4 label edited) on one
    // of a data object's fit items: that fit becomes the object's current
    // fit and handles it.  False for an item that is no fit's.
    bool FitEvent(int code, HTREEITEM item);

    void CompileLists();
    int graph_kind_;
    std::array<P3, 8> corners_{};
    std::vector<LayerEntry> layers_;
    unsigned frame_list_ = 0;
    std::array<unsigned, 6> face_lists_{};
    bool lists_current_ = false;
};

// The sheets of an axis ("Axis Properties") and of a data object; 1 when
// they closed with OK.
void SetAxisSheet(std::function<int(CAxis3DWnd& axis)> sheet);
void SetSurfaceSheet(std::function<int(CSurfaceWnd& surface)> sheet);
// The choice of another column for a data object's role (1 when it bound
// one).
void SetColumnChooser(std::function<int(CSurfaceWnd& surface, int role)> chooser);
void SetGraphMenu(std::function<int(CGraph3DWnd& graph, HTREEITEM item)> menu);

// The three graph kinds join the scenes, with their data objects.
void RegisterGraphKinds();

}  // namespace trevik
