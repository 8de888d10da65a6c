#pragma once

#include <optional>
// The axes of a graph layer: straight cartesian axes, the angle circle of a
// polar layer and its radial rays.  An axis keeps its settings (AxisData),
// draws its line, ticks, grid and labels in page units, takes clicks near
// its line, answers its context menu and opens its property sheet.

#include <array>
#include <string>

#include "trevik/pages/page_import.h"
#include "fenwic/handles.h"
#include "platform/ui/command_router.h"
#include "plot2d_object.h"
#include "region.h"
#include "trevik/graphs/axis_geometry.h"

namespace glemmar {
class CImportPage;
}
namespace platform {
class Archive;
}

namespace trevik {

class CLayerWnd;
using fenwic::HTREEITEM;

inline constexpr int ID_SHOW_AXIS = 37103, ID_HIDE_AXIS = 37104, ID_SELECT_AXIS = 37238, ID_RENAME_AXIS = 37106,
                     ID_DELETE_AXIS = 37105, ID_AXIS_PROPERTIES = 37107;

class CAxisWnd : public CPlot2DObject, public platform::ui::CommandTarget {
public:
    CAxisWnd(CPlot2DView* owner, CLayerWnd* layer, int role, int kind);
    ~CAxisWnd() override;

    CLayerWnd* layer() const { return layer_; }
    void set_layer(CLayerWnd* layer);
    AxisData data;
    AxisTicks ticks;
    // Where a marker line stood in its graph when its label last followed
    // it (page units from the graph's top-left corner); kept while the
    // program runs, never stored.
    std::optional<CPoint> followed_start;
    // Where its label stood from the line before the line first moved (its
    // box's top-left corner less the line's start): the label keeps that
    // place beside the line wherever the line goes, pushed inside the frame
    // at its edges.
    std::optional<CPoint> label_offset;
    HTREEITEM tree_item = nullptr;
    int select_state = 2;
    int select_request = 0;
    std::array<int, 10> page_opened{};

    // The geometry of the kind; false when the layer's axes are not
    // orthogonal.
    virtual bool ComputeGeometry() = 0;
    int Draw();
    int Invalidate();
    // A press at a client point of the page view; true when taken.
    virtual bool HitSelect(QPoint device) = 0;
    int ShowContextMenu(bool from_tree);
    // The kind's property sheet.
    virtual int EditProperties();
    int SyncPages(int page, int apply);
    void CopyTo(CAxisWnd& target) const;
    void Store(platform::Archive& archive) const { data.Store(archive); }
    void Load(platform::Archive& archive, const std::string& what);
    void ImportData(const ImportedAxis& received);
    bool OfferMouse(const PageMouse& mouse);
    void RenameFromTreeItem(HTREEITEM item);

    const char* icon(bool hidden) const;
    // Units of a length in points on this page.
    PointScale Scale() const { return {UnitsPerPoint()}; }
    // Tolerance of clicks (6 device pixels) in page units.
    int ClickTolerance() const;
    // The press's point in page units.
    CPoint PressPoint(QPoint device) const;
    // The selection reached the editor's rule: state 3 when no other
    // object took the press (or the Select command asked for it).
    bool TakeSelection(bool hit);
    // What the last drawing covered of the page with the axis's line and
    // its tick labels (empty before the first drawing).
    const CRect& label_box() const { return label_box_; }

protected:
    // The kind's marks, grid and line; the base draws the labels and the
    // selection mark.
    virtual void DrawKind(class QPainter& painter) = 0;
    virtual void DrawSelection(class QPainter& painter) = 0;
    virtual CRect LineBox() const = 0;
    virtual DPoint LabelDirection(std::size_t tick) const = 0;
    virtual std::size_t LabelCount() const { return ticks.values.size(); }
    const AxisData* LayerArgument() const;
    const AxisData* LayerFunction() const;
    void DrawLabels(QPainter& painter);

private:
    void RegisterCommands();
    CLayerWnd* layer_;
    CRect label_box_;
};

class CCAxisWnd : public CAxisWnd {
public:
    CCAxisWnd(CPlot2DView* owner, CLayerWnd* layer, int role) : CAxisWnd(owner, layer, role, kCartesianAxis) {}
    bool ComputeGeometry() override;
    bool HitSelect(QPoint device) override;

protected:
    void DrawKind(QPainter& painter) override;
    void DrawSelection(QPainter& painter) override;
    CRect LineBox() const override { return CRect{data.p0.x, data.p0.y, data.p1.x, data.p1.y}; }
    DPoint LabelDirection(std::size_t) const override { return CartesianLabelDirection(data); }
};

class CPAxisWnd : public CAxisWnd {
public:
    CPAxisWnd(CPlot2DView* owner, CLayerWnd* layer, int role) : CAxisWnd(owner, layer, role, kPolarAxis) {}
    bool ComputeGeometry() override;
    bool HitSelect(QPoint device) override;

protected:
    void DrawKind(QPainter& painter) override;
    void DrawSelection(QPainter& painter) override;
    CRect LineBox() const override { return circle_; }
    DPoint LabelDirection(std::size_t tick) const override;
    std::size_t LabelCount() const override { return ticks.values.empty() ? 0 : ticks.values.size() - 1; }

private:
    CRect circle_;
};

class CRAxisWnd : public CAxisWnd {
public:
    CRAxisWnd(CPlot2DView* owner, CLayerWnd* layer, int role) : CAxisWnd(owner, layer, role, kRadialAxis) {}
    bool ComputeGeometry() override;
    bool HitSelect(QPoint device) override;

protected:
    void DrawKind(QPainter& painter) override;
    void DrawSelection(QPainter& painter) override;
    CRect LineBox() const override { return CRect{data.p0.x, data.p0.y, data.p1.x, data.p1.y}; }
    DPoint LabelDirection(std::size_t) const override { return RadialLabelDirection(data); }
};

std::unique_ptr<CAxisWnd> MakeAxis(CPlot2DView* owner, CLayerWnd* layer, int role, int kind);

}  // namespace trevik
