#pragma once
// A layer of a graph: one coordinate system with its axes (axis 1 the
// argument, axis 2 the function axis) and its curves.  It creates the
// default axes of its kind, routes explorer events, clicks and commands to
// them, adjusts its axes to new curve data and gives the curves their
// origin and limits.

#include <memory>
#include <string>
#include <vector>

#include "fenwic/handles.h"
#include "platform/ui/command_router.h"
#include "plot2d_object.h"
#include "region.h"
#include "trevik/graphs/curve_geometry.h"

namespace glemmar {
class CImportPage;
}
namespace platform {
class Archive;
}

namespace trevik {

class CAxisWnd;
class CCurveWnd;
class CGraphWnd;
class CPageCtrl;
using fenwic::HTREEITEM;

inline constexpr int ID_ADD_AXIS = 37129, ID_ADD_CURVE = 37100, ID_SHOW_LAYER = 37101, ID_HIDE_LAYER = 37102,
                     ID_RENAME_LAYER = 37109, ID_DELETE_LAYER = 37108, ID_CARTESIAN_LAYER_PROPERTIES = 37131,
                     ID_ADD_POLAR_AXIS = 37122, ID_ADD_RADIAL_AXIS = 37123, ID_POLAR_LAYER_PROPERTIES = 37128;

class CLayerWnd : public CPlot2DObject, public platform::ui::CommandTarget {
public:
    CLayerWnd(CPlot2DView* owner, CGraphWnd* graph, int kind);
    ~CLayerWnd() override;

    CGraphWnd* graph() const { return graph_; }
    void set_graph(CGraphWnd* graph);
    CPageCtrl* editor() const;
    int kind() const { return kind_; }
    HTREEITEM tree_item = nullptr;
    std::string name;
    int axis_counter = 0, curve_counter = 0;
    // Set on the overlaid layers of one received graph (the bands and their
    // weights): an axis edited in one of them takes its partners along.
    bool shares_axes = false;

    struct AxisEntry {
        std::unique_ptr<CAxisWnd> axis;
        CRect rect;
        int visible = 0, role = 0, kind = 0;
        std::string name;
        HTREEITEM item = nullptr;
    };
    struct CurveEntry {
        std::unique_ptr<CCurveWnd> curve;
        CRect rect;
        int visible = 0;
        std::string name;
        HTREEITEM item = nullptr;
    };
    int axis_count() const { return static_cast<int>(axes_.size()) - 1; }
    int curve_count() const { return static_cast<int>(curves_.size()) - 1; }
    const AxisEntry& axis_entry(int i) const { return axes_.at(static_cast<std::size_t>(i)); }
    const CurveEntry& curve_entry(int i) const { return curves_.at(static_cast<std::size_t>(i)); }
    CAxisWnd* axis(int i) const { return axis_entry(i).axis.get(); }
    CCurveWnd* curve(int i) const { return curve_entry(i).curve.get(); }
    int IndexOf(const CAxisWnd* axis) const;
    int IndexOf(const CCurveWnd* curve) const;
    void SetCurrentAxis(int i) { current_axis_ = i; }
    void SetCurrentCurve(int i) { current_curve_ = i; }

    int AddAxis(int role, int kind, const std::string& name);
    int AddCurve(const std::string& name);
    int CreateDefaultAxes(bool flag);
    int HideAxes(int index);
    int ShowAxes(int index);
    int DrawAxes(int index);
    int InvalidateAxes(int index);
    int DeleteAxes(int index);
    int HideCurves(int index);
    int ShowCurves(int index);
    int DrawCurves(int index);
    int InvalidateCurves(int index);
    int DeleteCurves(int index);
    int HideAll();
    int ShowAll();
    int DeleteAll();
    int DrawLayer();
    int InvalidateLayer();

    // Axes 1 and 2 as the curves map through them.
    LayerAxes Axes() const;
    bool AreAxesOrthogonal() const { return trevik::AreAxesOrthogonal(Axes()); }
    CPoint GetOrigin() const { return LayerOrigin(Axes()); }
    // The axes take the range of the curves' bound data, after asking.
    void AdjustAxes(bool argument, bool function);

    void StoreAxes(platform::Archive& archive) const;
    void LoadAxes(platform::Archive& archive, const std::string& what);
    void StoreCurves(platform::Archive& archive) const;
    void LoadCurves(platform::Archive& archive, const std::string& what);
    // Into a layer that has its default axes.
    void CopyTo(CLayerWnd& target) const;
    // The axes and curves of layer `layer` of a received graph.
    void ImportData(const ImportedLayer& received, int layer, const ImportedSource& source);

    void ShowContextMenu(HTREEITEM item);
    void ActivateTreeItem(HTREEITEM item);
    void RenameFromTreeItem(HTREEITEM item);
    int CanDropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target);
    int DropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target);
    bool OfferMouse(const PageMouse& mouse);
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;
    // Repaints the graph.
    void RedrawGraph() const;
    // After an edit of axis `axis`: its scale goes to the same axis of the
    // layers that share axes with this one.
    void ShareAxis(const CAxisWnd* axis) const;

private:
    void RegisterCommands();
    int AxisOfItem(HTREEITEM item) const;
    int CurveOfItem(HTREEITEM item) const;
    void ShowLayerProperties();
    CGraphWnd* graph_;
    int kind_;
    std::vector<AxisEntry> axes_;
    std::vector<CurveEntry> curves_;
    int current_axis_ = 0, current_curve_ = 0;
};

}  // namespace trevik
