#pragma once
// A curve of a graph layer: the data of data-table columns (argument,
// function, error bars) through the workbench's data connection, mapped
// onto the layer's axes and drawn as error bars, lines or areas, the
// spline and the symbols.  Columns are bound by drops in the explorer, by
// the General page and by the column nodes' Properties.  A copy on the
// page clipboard holds its binding as column references, registered with
// no column, and binds them again when it is pasted.

#include <array>
#include <string>
#include <vector>

#include "trevik/pages/page_import.h"
#include "fenwic/handles.h"
#include "platform/ui/command_router.h"
#include "plot2d_object.h"
#include "region.h"
#include "trevik/data_connection.h"
#include "trevik/graphs/curve_clip.h"
#include "trevik/graphs/curve_geometry.h"
#include "trevik/graphs/curve_style.h"

namespace glemmar {
class CImportPage;
}
namespace platform {
class Archive;
}

namespace trevik {

class CLayerWnd;
class CDataView;
using fenwic::HTREEITEM;

inline constexpr int ID_MAKE_FIT = 37117, ID_SHOW_CURVE = 37112, ID_HIDE_CURVE = 37113, ID_SELECT_CURVE = 37239,
                     ID_DELETE_CURVE = 37114, ID_RENAME_CURVE = 37115, ID_CURVE_PROPERTIES = 37116,
                     ID_DISCONNECT_COLUMN = 37309, ID_COLUMN_PROPERTIES_NODE = 37311;

class CCurveWnd : public CPlot2DObject, public platform::ui::CommandTarget, public DataConnection {
public:
    CCurveWnd(CPlot2DView* owner, CLayerWnd* layer);
    ~CCurveWnd() override;

    CLayerWnd* layer() const { return layer_; }
    void set_layer(CLayerWnd* layer);
    CurveStyle style;
    std::string name;
    HTREEITEM tree_item = nullptr;
    std::array<HTREEITEM, 3> nodes{};  // argument, function, error bar
    int select_state = 2;
    int select_request = 0;
    std::array<int, 10> page_opened{};
    // Column references of a copy that belongs to no page.
    std::array<std::string, 3> references;
    // The spline points of the last drawing (N + 1 per function column).
    std::vector<double> spline_x, spline_y;
    int spline_columns = 0;

    int Draw();
    int Invalidate();
    bool HitSelect(QPoint device);
    int ShowContextMenu(bool from_tree);
    int EditProperties();
    int SyncPages(int page, int apply);
    void CopyTo(CCurveWnd& target) const;
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive, const std::string& what);
    // A received curve of layer `layer`; its column binding comes from the record.
    void ImportData(const ImportedCurve& received, int layer, const ImportedSource& source);
    bool OfferMouse(const PageMouse& mouse);

    void AddTreeItems();
    void RemoveTreeItems();
    void ShowTreeContextMenu(HTREEITEM item);
    void ActivateTreeItem(HTREEITEM item);
    void RenameFromTreeItem(HTREEITEM item);
    int CanDropColumn(CDataView* source, HTREEITEM column, HTREEITEM target);
    int DropColumn(CDataView* source, HTREEITEM column, HTREEITEM target);
    // Binds a column for a role (0 argument, 1 function, 2 error bar).
    void BindColumn(int role, CDataView* source, int column_index);

    // The connection's hooks: relabelled nodes, the argument's range, the
    // node its fits show under.
    void UpdateTreeItems(bool x, bool f, bool e) override;
    HTREEITEM OwnerTreeItem() const override { return tree_item; }
    int CheckArgument() override;
    // The connection's owners redraw: the graph shows the new data.
    void UpdateOwner(int index, int flag) override;
    // Interpolates every function column for the spline connection.
    bool Interpolate();
    // The mapping of the layer for a clip rectangle.
    CurveMapping Mapping(const CRect& clip) const;
    // The argument's smallest and largest valid value and their count.
    double argument_low = 0, argument_high = 0;
    int argument_valid = -1;

private:
    void RegisterCommands();
    CRect Clip(const PageDC* dc) const;
    // Every pass draws only inside the layer's frame.
    void DrawErrorBars(class QPainter& painter, const CurveMapping& mapping, const LayerFrame& frame);
    void DrawLines(QPainter& painter, const CurveMapping& mapping, const LayerFrame& frame, double scale);
    void DrawSpline(QPainter& painter, const CurveMapping& mapping, const LayerFrame& frame);
    void DrawSymbols(QPainter& painter, const CurveMapping& mapping, const LayerFrame& frame, double scale);
    void Widen(CPoint p);
    int RoleOfNode(HTREEITEM item) const;
    CLayerWnd* layer_;
    HTREEITEM menu_node_ = nullptr;
    CRect extent_;
    CRect graph_at_draw_;
};

}  // namespace trevik
