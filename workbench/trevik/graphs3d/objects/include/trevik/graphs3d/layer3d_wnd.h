#pragma once
// One coordinate system inside a 3D graph: its axes (the first three are
// the coordinate axes of the maps) and its data objects, each list with
// its states, kinds, names and explorer items; the layer draws them, adds
// and removes them, and writes them into its record.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trevik/graphs3d/layer_maps.h"
#include "trevik/scenes/glyph.h"

namespace platform {
class Archive;
}

namespace glemmar {
class CImportScene;
}

namespace trevik {

class CGraph3DWnd;
class CAxis3DWnd;
class CSurfaceWnd;

// What the "Create Surface" dialog gives when columns are dropped on a
// layer: the kind of data object, its level f0 and its mapping codes.
struct CreateSurfaceChoice {
    int kind = 0;
    double f0 = 0;
    std::array<int, 3> codes{0, 0, 0};
};
// Asks the user (false: cancelled); without one a drop on a layer is refused.
using CreateSurfaceChooser = std::function<bool(int layer_kind, CreateSurfaceChoice& choice)>;
void SetCreateSurfaceChooser(CreateSurfaceChooser chooser);

class CLayer3DWnd {
public:
    CLayer3DWnd(CGraph3DWnd* graph, int kind);
    ~CLayer3DWnd();
    CLayer3DWnd(const CLayer3DWnd&) = delete;
    CLayer3DWnd& operator=(const CLayer3DWnd&) = delete;

    CGraph3DWnd* graph() const noexcept { return graph_; }
    int Kind() const noexcept { return kind_; }
    std::string Name;
    HTREEITEM TreeItem = nullptr;
    P3 Origin{};

    // Origin from the graph's box; the default axes of the kind when asked.
    void InitLayer(int defaults);

    struct AxisEntry {
        std::unique_ptr<CAxis3DWnd> axis;
        std::int32_t state = 2, role = 1, orientation = 0, kind = 1;
        std::string name;
        HTREEITEM item = nullptr;
    };
    struct ObjectEntry {
        std::unique_ptr<CSurfaceWnd> object;
        std::int32_t state = 2, kind = 0;
        std::string name;
        HTREEITEM item = nullptr;
    };
    int AxisCount() const { return static_cast<int>(axes_.size()); }
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    AxisEntry& AxisAt(int i) { return axes_.at(static_cast<std::size_t>(i - 1)); }
    ObjectEntry& ObjectAt(int i) { return objects_.at(static_cast<std::size_t>(i - 1)); }
    const AxisEntry& AxisAt(int i) const { return axes_.at(static_cast<std::size_t>(i - 1)); }
    const ObjectEntry& ObjectAt(int i) const { return objects_.at(static_cast<std::size_t>(i - 1)); }

    int AddAxis(int role, int orientation, int kind, const std::string& name, int place);
    // 0, and nothing added, for a kind this build does not have.
    int AddObject(int kind, const std::string& name, int place);
    void RemoveAxes(int from);
    void RemoveObjects(int from);
    void RemoveAll();
    void MarkAxesHidden(int from);
    void MarkAxesShown(int from);
    void MarkObjectsHidden(int from);
    void MarkObjectsShown(int from);
    void MarkHidden();
    void MarkShown();

    void Draw(double t, CSceneView* view);
    void DrawUnlit(double t, CSceneView* view);
    void CopyTo(CLayer3DWnd& target) const;
    void Store(platform::Archive& archive);
    void Load(platform::Archive& archive);
    // The layer's data objects of a scene hand-over record (layer y of
    // graph n of scene s): "CURVE", "SURF" and "CROSS" items, an unknown
    // word keeping the kind before it.
    void ImportObjects(const glemmar::CImportScene& record, int y, int n, int s);
    // Table columns dragged onto the layer's item make a data object of the
    // kind the user chooses, bound to them; onto an object's item they go
    // to the object; axes take none.
    int CanDropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target);
    int DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target);
    // Whether the item is the layer's or one of its axes' or objects'.
    bool HoldsItem(HTREEITEM item) const;

    // An axis changed its scale (code 2): every object maps its data again.
    void RequestRedraw(int code);

    // The coordinate frame the maps take, from the first three axes.
    LayerFrame Frame() const;
    // Fits the coordinate axes to the data of the bound objects (after the
    // question "Adjust layer axis with the new data?"); true when changed.
    bool AdjustAxesToData(bool ask);
    // ".\nCoordinate system used: cartesian" and its siblings after the name.
    std::string LayerInfo() const;

    std::int32_t AxisNameCounter = 0, ObjectNameCounter = 0;

private:
    CGraph3DWnd* graph_;
    int kind_;
    std::vector<AxisEntry> axes_;
    std::vector<ObjectEntry> objects_;
};

// The default name of an axis kind in a layer kind ("X Axis", ...; empty
// where the kind gives none).
std::string AxisKindName(int axis_kind, int layer_kind);

}  // namespace trevik
