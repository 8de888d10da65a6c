/*
 * Draws one curve of a graph layer from up to three table columns, for argument, function and
 * error bar, and handles its explorer nodes, mouse clicks, commands, records, copies and import.
 * Columns arrive by drop, by the chooser dialog, by import or by copying; they are bound first,
 * their numbers read next, and the node labels refreshed last. Draw picks up table edits, maps the
 * rows to page coordinates and paints in passes that share extent_, the rectangle covering what
 * was mapped. HitSelect uses the same mapping, so a click is tested against the places where Draw
 * puts the points. Menu choices and double clicks go through OnCmdMsg to the handlers set up in
 * RegisterCommands, and layer_ supplies the axes, the redraws and the curve's index.
 */
#include "curve_wnd.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>

#include <cmath>

#include "column_dialogs.h"
#include "trevik/connection_import.h"
#include "curve_pages.h"
#include "sheet_runner.h"
#include "data_view.h"
#include "drawn_spots.h"
#include "glemmar/import_objects.h"
#include "glemmar/tree_handles.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_ctrl.h"
#include "page_pens.h"
#include "page_tree.h"
#include "page_view.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "trevik/cell_numbers.h"
#include "trevik/column_catalogue.h"
#include "trevik/data_table.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

// Indexed by the curve's role, in the same order as nodes: 0 argument, 1 function, 2 error bar. A
// table column's own role number is one higher, which is why role + 1 appears wherever the two are
// compared.
constexpr const char* kNodeIcons[3] = {"TRV_ICON_ColumnX", "TRV_ICON_ColumnF", "TRV_ICON_ColumnE"};

// The workbench's tables, or none when the curve stands outside one.
class NoTables : public TableDirectory {
public:
    int TableCount() const override { return 0; }
    DataTable* TableAt(int) const override { return nullptr; }
    std::string TableName(int) const override { return {}; }
};

// Without a frame the caller gets a directory of zero tables instead of a null pointer, so label
// and record code needs no separate case. The static object lives to the end of the program, which
// keeps the returned reference valid.
const TableDirectory& Tables() {
    static const NoTables none;
    CTrevikFrame* frame = GetTrevikFrame();
    return frame != nullptr ? static_cast<const TableDirectory&>(*frame) : none;
}

QPoint Q(CPoint p) { return {p.x, p.y}; }

// Qt's drawing calls want a contiguous QPoint array, so page points are copied over in order; an
// empty input gives an empty vector.
std::vector<QPoint> QPoints(const std::vector<CPoint>& points) {
    std::vector<QPoint> q;
    q.reserve(points.size());
    for (const CPoint& p : points) q.push_back(Q(p));
    return q;
}

}  // namespace

// Handlers are registered at construction, before the curve can have a menu. They look at layer_
// when they run, so a curve built without a layer can be given one later.
CCurveWnd::CCurveWnd(CPlot2DView* owner, CLayerWnd* layer)
    : CPlot2DObject(owner, layer), DataConnection(kOwnerCurve2D), layer_(layer) {
    RegisterCommands();
}

// A table column passes its changes on to its connections, so the curve gives up its three
// bindings before it goes.
CCurveWnd::~CCurveWnd() {
    for (int role = 0; role < 3; ++role) Unbind(role);
}

// The layer is held twice, here and as the parent object in the base class; changing both together
// keeps them from naming different layers.
void CCurveWnd::set_layer(CLayerWnd* layer) {
    layer_ = layer;
    set_parent_object(layer);
}

// ---- explorer ------------------------------------------------------------------

void CCurveWnd::AddTreeItems() {
    // The nodes go below tree_item, so the curve's own item has to exist first. Appending at the
    // end gives the order argument, function, error bar, and RoleOfNode later finds a role by
    // comparing the handles stored here.
    for (int role = 0; role < 3; ++role)
        nodes[static_cast<std::size_t>(role)] =
            InsertTreeItem(RoleNodeText(role, Tables()), kNodeIcons[role], tree_item, glemmar::TVI_LAST);
}

// This takes the curve's data connection away as well as its nodes. The handles are cleared so
// that a later lookup or label update does not work with a deleted item.
void CCurveWnd::RemoveTreeItems() {
    for (HTREEITEM& node : nodes) {
        DeleteTreeItem(node);
        node = nullptr;
    }
    for (int role = 0; role < 3; ++role) Unbind(role);
}

// The flags stand for argument, function and error bar, in the order that GetData and FreeArrays
// also take them.
void CCurveWnd::UpdateTreeItems(bool x, bool f, bool e) {
    const bool which[3] = {x, f, e};
    for (int role = 0; role < 3; ++role)
        if (which[role]) SetTreeText(nodes[static_cast<std::size_t>(role)], RoleNodeText(role, Tables()));
}

// Finds the range of the valid arguments. argument_valid starts at -1 and goes up by one per valid
// number, so it ends one below their count: arguments 3, no value, 1 give low 1, high 3 and
// argument_valid 1. With no valid number it stays -1 and the two limits keep their earlier values.
// The result is 1 in either case, so a caller has to look at argument_valid.
int CCurveWnd::CheckArgument() {
    argument_valid = -1;
    if (!has_array(kArgumentRole) || array(kArgumentRole).width != 1) return 1;
    const ColumnNumbers& a = array(kArgumentRole);
    // Rows beyond the end of the function column can form no point, so their arguments do not
    // stretch the range.
    const int rows = has_array(kFunctionRole) ? std::min(a.last_row, array(kFunctionRole).last_row) : a.last_row;
    for (int r = 0; r <= rows; ++r) {
        const double x = a.at(r, 0);
        if (IsNoValue(x)) continue;
        // The first valid number replaces the old limit instead of being compared with it;
        // otherwise a range from earlier data would survive in the minimum and maximum.
        argument_low = argument_valid < 0 ? x : std::min(argument_low, x);
        argument_high = argument_valid < 0 ? x : std::max(argument_high, x);
        ++argument_valid;
    }
    return 1;
}

void CCurveWnd::UpdateOwner(int, int) {
    if (layer_ != nullptr) layer_->RedrawGraph();
}

// Gives -1 for an item that is none of the three nodes. The null test matters because cleared
// nodes are null too, and a null item would otherwise match role 0.
int CCurveWnd::RoleOfNode(HTREEITEM item) const {
    for (int role = 0; role < 3; ++role)
        if (item != nullptr && nodes[static_cast<std::size_t>(role)] == item) return role;
    return -1;
}

// The order counts: GetData reads through the new binding, and the label is written from it
// afterwards. The flags confine both steps to the one role, so the other two keep their numbers.
// column_index counts from 1.
void CCurveWnd::BindColumn(int role, CDataView* source, int column_index) {
    DataTable& table = source->table();
    Bind(role, &table, &table.column(column_index));
    GetData(role == 0, role == 1, role == 2);
    UpdateTreeItems(role == 0, role == 1, role == 2);
}

// The curve's own node and the layer's node accept at once, without a look at the column;
// DropColumn then sorts it by its role and may still answer 0. A role node is strict: the function
// node, role 1, takes a column of role 2 and refuses the others.
int CCurveWnd::CanDropColumn(CDataView* source, HTREEITEM column, HTREEITEM target) {
    if (target == tree_item || (layer_ != nullptr && target == layer_->tree_item)) return 1;
    const int role = RoleOfNode(target);
    if (role < 0 || source == nullptr) return 0;
    const int index = source->FindColumnByItem(column);
    return index > 0 && source->table().column(index).role() == role + 1 ? 1 : 0;
}

int CCurveWnd::DropColumn(CDataView* source, HTREEITEM column, HTREEITEM target) {
    if (source == nullptr || layer_ == nullptr) return 0;
    const int index = source->FindColumnByItem(column);
    // Column indices start at 1, so 0 means that the item is no column of this table view.
    if (index == 0) return 0;
    const int column_role = source->table().column(index).role();
    const bool on_curve = target == tree_item || target == layer_->tree_item;
    const int node = RoleOfNode(target);
    // On the curve or layer node the column's own role decides where it goes, whereas a role node
    // has to match it.
    if (on_curve) {
        switch (column_role) {
            case kRoleArgument:
                BindColumn(kArgumentRole, source, index);
                layer_->AdjustAxes(true, false);
                return 1;
            case kRoleFunction: {
                BindColumn(kFunctionRole, source, index);
                // A function cannot be drawn without arguments, so if none is bound yet, the first
                // argument column of the same table comes along. An argument already bound stays,
                // even if it belongs to another table.
                if (!bound(kArgumentRole))
                    for (int c = 1; c <= source->table().column_count(); ++c)
                        if (source->table().column(c).role() == kRoleArgument) {
                            BindColumn(kArgumentRole, source, c);
                            break;
                        }
                // Evaluated after the search above, so the argument axis takes part whether its
                // column was bound before or has just been found, and stays out if the table has
                // none.
                layer_->AdjustAxes(bound(kArgumentRole), true);
                return 1;
            }
            case kRoleErrorBar:
                BindColumn(kErrorBarRole, source, index);
                layer_->AdjustAxes(false, false);
                return 1;
            default: return 0;
        }
    }
    // Repeats the role test of CanDropColumn, because the chooser command calls this method
    // directly without asking there first.
    if (node < 0 || column_role != node + 1) return 0;
    BindColumn(node, source, index);
    layer_->AdjustAxes(node == kArgumentRole, node == kFunctionRole);
    return 1;
}

// ---- drawing -------------------------------------------------------------------

namespace {

// A line that leaves the frame and comes back is cut into several pieces. Each is drawn by itself,
// since joining them would add a stroke between the exit and the next entry.
void DrawClippedPolyline(QPainter& p, const LayerFrame& frame, std::span<const CPoint> line) {
    for (const std::vector<CPoint>& piece : frame.ClipPolyline(line)) {
        const std::vector<QPoint> q = QPoints(piece);
        p.drawPolyline(q.data(), static_cast<int>(q.size()));
    }
}

void DrawClippedLine(QPainter& p, const LayerFrame& frame, CPoint from, CPoint to) {
    const CPoint line[2] = {from, to};
    DrawClippedPolyline(p, frame, line);
}

void DrawClippedPolygon(QPainter& p, const LayerFrame& frame, std::span<const CPoint> polygon) {
    const std::vector<CPoint> cut = frame.ClipPolygon(polygon);
    // A polygon lying wholly outside the frame leaves nothing to draw.
    if (cut.empty()) return;
    const std::vector<QPoint> q = QPoints(cut);
    // With the winding rule, a part that the outline runs round twice in the same direction stays
    // filled; the odd-even rule would leave a hole there.
    p.drawPolygon(q.data(), static_cast<int>(q.size()), Qt::WindingFill);
}

}  // namespace

// Draw and HitSelect both take their mapping from here, which keeps clicks and drawn points in
// agreement. Without a layer the result is a default mapping with no axes set.
CurveMapping CCurveWnd::Mapping(const CRect& clip) const {
    CurveMapping m;
    if (layer_ == nullptr) return m;
    m.axes = layer_->Axes();
    m.origin = layer_->GetOrigin();
    m.clip = clip;
    return m;
}

// With a page DC the rectangle comes from what is being painted; without one, as in HitSelect,
// from the view's window. The 10 units of margin are added in device coordinates before the
// conversion, so they do not change with the zoom. layer_ is used unchecked further down, and both
// callers test it beforehand.
CRect CCurveWnd::Clip(const PageDC* dc) const {
    // Stands for no limit when there is neither a DC nor a view.
    CRect visible{-1000000, -1000000, 1000000, 1000000};
    if (dc != nullptr) visible = dc->mapping().ToPage(dc->visible.adjusted(-10, -10, 10, 10));
    else if (view() != nullptr) visible = view()->Mapping().ToPage(view()->GetDrawRect().adjusted(-10, -10, 10, 10));
    // Where the layer has a frame, the drawing passes cut every line and area
    // at it, which limits the curve to its axes' box.  Clamping points onto
    // the limit rectangle as well would draw a value beyond the axis as if it
    // lay on the axis's end (a band above the window running along the top),
    // so the limits clamp only a layer that has no frame to cut at.
    if (LayerFrame::Of(layer_->Axes(), layer_->GetOrigin()).valid()) return visible;
    const LimitRect limits = LayerLimits(layer_->Axes(), style.limit_arg_begin != 0, style.limit_arg_end != 0,
                                         style.limit_func_begin != 0, style.limit_func_end != 0);
    return ClipRect(visible, limits);
}

// An all-zero rectangle counts as still empty, so the first point replaces it: (40, 70) gives 40,
// 70, 40, 70. A plain union would pull the page's corner at 0, 0 into the extent.
void CCurveWnd::Widen(CPoint p) {
    if (extent_.left == 0 && extent_.right == 0 && extent_.top == 0 && extent_.bottom == 0) {
        extent_ = {p.x, p.y, p.x, p.y};
        return;
    }
    extent_ = UnionRect(extent_, CRect{p.x, p.y, p.x, p.y});
}

// Returns 1 if the passes ran and 0 if there was no layer, graph, usable data or page DC. The
// extent is cleared first, so after an early return it is empty and does not describe the previous
// drawing.
int CCurveWnd::Draw() {
    extent_ = {};
    if (layer_ == nullptr || layer_->graph() == nullptr) return 0;
    graph_at_draw_ = layer_->graph()->GetRegionRect();
    // Edits of the tables reach the curve here, at its next drawing.
    for (int role = 0; role < 3; ++role)
        if (bound(role) && column(role)->changed()) column(role)->RefreshConnections(role == 0, role == 1, role == 2);
    // Tested after the refresh above, since that can change the arrays. A last_row below 0 means
    // an array without rows.
    if (!has_array(kArgumentRole) || !has_array(kFunctionRole) || array(kArgumentRole).last_row < 0 ||
        array(kFunctionRole).last_row < 0)
        return 0;
    PageDC* dc = GetPageDC();
    if (dc == nullptr) return 0;
    const CurveMapping mapping = Mapping(Clip(dc));
    const LayerFrame frame = LayerFrame::Of(layer_->Axes(), layer_->GetOrigin());
    QPainter& p = dc->painter();
    p.save();
    // Later passes paint over earlier ones: error bars lie lowest, then areas and lines, then the
    // spline, with the symbols on top.
    DrawErrorBars(p, mapping, frame);
    DrawLines(p, mapping, frame, dc->mapping().scale);
    DrawSpline(p, mapping, frame);
    DrawSymbols(p, mapping, frame, dc->mapping().scale);
    p.restore();
    return 1;
}

// Pairs function column j with error column j; columns without a partner and rows beyond the
// shortest of the three arrays are left out. The ends of the bars widen the extent even when the
// chosen type draws nothing.
void CCurveWnd::DrawErrorBars(QPainter& p, const CurveMapping& m, const LayerFrame& frame) {
    if (!has_array(kErrorBarRole)) return;
    const ColumnNumbers &a = array(kArgumentRole), &f = array(kFunctionRole), &e = array(kErrorBarRole);
    const int columns = std::min(f.width, e.width);
    const int rows = std::min({a.last_row, f.last_row, e.last_row});
    const bool draw = style.error_bar_type == kErrorBars || style.error_bar_type == kErrorBand;
    const int cap = Points(style.symbol_size);
    const std::uint32_t colour = style.error_bar_color_as_line != 0 ? style.line_color : style.error_bar_color;
    const QPen pen = PagePen(style.error_bar_style, Points(style.error_bar_width), colour);
    const QBrush band = PageBrush(style.error_band_filled == 1, style.error_band_hatch, style.error_band_color,
                                  GetPageDC() != nullptr ? GetPageDC()->mapping().scale : 1.0);
    for (int j = 0; j < columns; ++j) {
        bool have_previous = false;
        CPoint previous_up, previous_low;
        for (int r = 0; r <= rows; ++r) {
            const double x = a.at(r, 0), y = f.at(r, j), err = e.at(r, j);
            // A skipped row leaves have_previous alone, so a band runs straight on from the last
            // valid row to the next one and shows no gap.
            if (IsNoValue(x) || IsNoValue(y) || IsNoValue(err)) continue;
            // The scale multiplies the error before it is added: y 10, error 2 and scale 1.5 give
            // ends at 13 and 7.
            const CPoint up = MapToPage(m, x, y + err * style.error_bar_scale);
            const CPoint low = MapToPage(m, x, y - err * style.error_bar_scale);
            Widen(up);
            Widen(low);
            if (draw && style.error_bar_type == kErrorBand && have_previous) {
                if (style.error_band_filled == 1) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(band);
                    // Goes out along the upper edge and back along the lower one. Taking the
                    // points in pairs, upper then lower, would make the outline cross itself.
                    const CPoint quad[4] = {previous_up, up, low, previous_low};
                    DrawClippedPolygon(p, frame, quad);
                }
                // The fill above switched the pen off, so it has to be set again for the two
                // edges.
                p.setPen(pen);
                DrawClippedLine(p, frame, previous_up, up);
                DrawClippedLine(p, frame, previous_low, low);
            }
            if (draw && style.error_bar_type == kErrorBars) {
                p.setPen(pen);
                DrawClippedLine(p, frame, low, up);
                // Caps need a bar that is exactly upright or level on the page; a slanted one, as
                // polar axes can give, is drawn without them. The symbol size is laid off to both
                // sides, so a cap is twice as long as that size.
                if (up.x == low.x) {
                    DrawClippedLine(p, frame, {up.x - cap, up.y}, {up.x + cap, up.y});
                    DrawClippedLine(p, frame, {low.x - cap, low.y}, {low.x + cap, low.y});
                } else if (up.y == low.y) {
                    DrawClippedLine(p, frame, {up.x, up.y - cap}, {up.x, up.y + cap});
                    DrawClippedLine(p, frame, {low.x, low.y - cap}, {low.x, low.y + cap});
                }
            }
            previous_up = up;
            previous_low = low;
            have_previous = true;
        }
    }
    extent_ = Normalised(extent_);
}

// Collects the valid rows of each function column with their mapped points and lets ConnectRows
// turn them into areas and lines for the chosen connection. Column by column, areas are painted
// before lines so that a fill does not cover its own line.
void CCurveWnd::DrawLines(QPainter& p, const CurveMapping& m, const LayerFrame& frame, double scale) {
    const ColumnNumbers &a = array(kArgumentRole), &f = array(kFunctionRole);
    const int rows = std::min(a.last_row, f.last_row);
    const QPen line = PagePen(style.line_style, Points(style.line_width), style.line_color, scale);
    const QBrush base = PageBrush(style.base_shown == 1, style.base_hatch, style.base_color, scale);
    // Base points and step corners only where the connection uses them.
    const bool bases = style.base_shown == 1 || style.connection == kHistogram;
    const bool corners = style.connection == kStep || style.connection == kHistogram;
    std::vector<MappedRow> valid;
    valid.reserve(static_cast<std::size_t>(rows) + 1);
    for (int j = 0; j < f.width; ++j) {
        valid.clear();
        for (int r = 0; r <= rows; ++r) {
            const double x = a.at(r, 0), y = f.at(r, j);
            if (IsNoValue(x) || IsNoValue(y)) continue;
            MappedRow row;
            row.point = MapToPage(m, x, y);
            if (bases) row.base = MapToPage(m, x, kNoValue);
            // The step corner takes the height of the row directly before.
            if (corners) row.corner = valid.empty() ? row.point : MapToPage(m, x, f.at(r > 0 ? r - 1 : 0, j));
            Widen(row.point);
            if (bases) Widen(row.base);
            valid.push_back(row);
        }
        const ConnectionShapes shapes = ConnectRows(valid, style.connection, style.base_shown == 1);
        p.setBrush(base);
        p.setPen(shapes.areas_outlined ? line : QPen(Qt::NoPen));
        for (const auto& area : shapes.areas) DrawClippedPolygon(p, frame, area);
        p.setBrush(Qt::NoBrush);
        p.setPen(line);
        for (const auto& polyline : shapes.lines) DrawClippedPolyline(p, frame, polyline);
        // The selection mark joins the valid points with straight strokes, whatever the
        // connection, and needs at least two of them. A device pen keeps its width apart from the
        // page scale.
        if (select_state == 3 && valid.size() > 1) {
            std::vector<CPoint> points;
            points.reserve(valid.size());
            for (const MappedRow& row : valid) points.push_back(row.point);
            p.setPen(DevicePen(3, RGB(0, 0, 128)));
            DrawClippedPolyline(p, frame, points);
        }
    }
    extent_ = Normalised(extent_);
}

// Fills spline_x with n + 1 abscissas and spline_y with one block of n + 1 values per function
// column. Works in local vectors and moves them over at the end, so a false result leaves the
// earlier spline data as it was.
bool CCurveWnd::Interpolate() {
    if (style.connection != kSpline || !has_array(kArgumentRole) || !has_array(kFunctionRole)) return false;
    const ColumnNumbers &a = array(kArgumentRole), &f = array(kFunctionRole);
    const int rows = std::min(a.last_row, f.last_row);
    // At least one interval, whatever the setting, so that there is a first and a last abscissa.
    const int n = std::max(interpolation_points, 1);
    std::vector<double> xs(static_cast<std::size_t>(n) + 1), ys(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(f.width));
    for (int j = 0; j < f.width; ++j) {
        std::vector<double> x, y;
        for (int r = 0; r <= rows; ++r)
            if (!IsNoValue(a.at(r, 0)) && !IsNoValue(f.at(r, j))) {
                x.push_back(a.at(r, 0));
                y.push_back(f.at(r, j));
            }
        // One column without a valid pair gives up the spline for the whole curve, the other
        // columns included.
        if (x.empty()) return false;
        const std::vector<double> at = SplineAbscissas(x.front(), x.back(), n);
        std::vector<double> values(at.size());
        // The points are spaced from the first to the last valid argument
        // in row order, which a decreasing series turns round.
        std::vector<double> sorted_at = at;
        // The interpolation gets its abscissas in rising order. For arguments running from 10 down
        // to 0 they are handed over from 0 up to 10, and the values are turned back afterwards so
        // that the first one belongs to 10 again.
        if (sorted_at.front() > sorted_at.back()) std::reverse(sorted_at.begin(), sorted_at.end());
        if (!Interpolate1D(x, y, sorted_at, values)) return false;
        if (at.front() > at.back()) std::reverse(values.begin(), values.end());
        xs = at;
        // Column j starts at j * (n + 1): with 100 intervals, column 2 begins at 202. DrawSpline
        // reads with the same layout.
        std::copy(values.begin(), values.end(), ys.begin() + static_cast<long>(j) * (n + 1));
    }
    spline_x = std::move(xs);
    spline_y = std::move(ys);
    spline_columns = f.width;
    return true;
}

// Called at each drawing; Interpolate answers false for any connection but the spline, which ends
// the pass here. Draw has made sure of the page DC used below.
void CCurveWnd::DrawSpline(QPainter& p, const CurveMapping& m, const LayerFrame& frame) {
    if (!Interpolate()) return;
    p.setPen(PagePen(style.line_style, Points(style.line_width), style.line_color, GetPageDC()->mapping().scale));
    p.setBrush(Qt::NoBrush);
    const std::size_t n = spline_x.size();
    for (int j = 0; j < spline_columns; ++j) {
        std::vector<CPoint> points;
        for (std::size_t k = 0; k < n; ++k) {
            const double y = spline_y[static_cast<std::size_t>(j) * n + k];
            if (IsNoValue(spline_x[k]) || IsNoValue(y)) continue;
            points.push_back(MapToPage(m, spline_x[k], y));
        }
        DrawClippedPolyline(p, frame, points);
    }
}

void CCurveWnd::DrawSymbols(QPainter& p, const CurveMapping& m, const LayerFrame& frame, double scale) {
    const ColumnNumbers &a = array(kArgumentRole), &f = array(kFunctionRole);
    const int rows = std::min(a.last_row, f.last_row);
    const int g = Points(style.symbol_size);
    const std::uint32_t colour = style.symbol_color_as_line != 0 ? style.line_color : style.symbol_color;
    const QPen pen = PagePen(style.line_style, Points(0.5), colour, scale);
    // An open symbol is filled with white, not left hollow, so the lines painted earlier do not
    // show through it. Other fill settings leave the inside transparent.
    const QBrush brush = style.symbol_fill == kFilledSymbol ? QBrush(ToColor(colour))
                         : style.symbol_fill == kOpenSymbol ? QBrush(Qt::white)
                                                            : QBrush(Qt::NoBrush);
    // A frequency of 0 turns skipping off, which also protects the remainder below from a division
    // by zero. Rows are counted by number, valid or not: frequency 3 keeps rows 0, 3, 6 and so on.
    const bool skip = style.skip_symbols != 0 && style.skip_frequency != 0;
    // The extent still grows by the symbol size when there is nothing to draw, just as at the end
    // of the full pass.
    if (style.symbol_shape == kNoSymbol && style.drop_lines == 0) {
        extent_ = Inflated(Normalised(extent_), g, g);
        return;
    }
    p.setPen(pen);
    p.setBrush(brush);
    // One set serves all function columns. They share pen, brush and shape, so a second symbol on
    // the same spot would add nothing to see.
    DrawnSpots spots(p);
    for (int j = 0; j < f.width; ++j)
        for (int r = 0; r <= rows; ++r) {
            if (skip && r % style.skip_frequency != 0) continue;
            const double x = a.at(r, 0), y = f.at(r, j);
            if (IsNoValue(x) || IsNoValue(y)) continue;
            const CPoint point = MapToPage(m, x, y);
            // The point itself decides: if it lies outside, its symbol and drop line are left out
            // entirely. A symbol whose point is inside but whose edge crosses the frame is cut
            // instead.
            if (!PtInRect(m.clip, point) || !frame.Inside(point)) continue;
            // The drop line hangs from x alone, so a spot holds it too.
            if (!spots.first_at(point.x, point.y)) continue;
            if (style.drop_lines != 0) {
                const CPoint base = MapToPage(m, x, kNoValue);
                Widen(base);
                DrawClippedLine(p, frame, point, base);
            }
            // Tested after the drop line, because drop lines can be switched on without any
            // symbol.
            if (style.symbol_shape == kNoSymbol) continue;
            const SymbolShapeGeometry shape = SymbolAt(style.symbol_shape, point, g);
            if (shape.ellipse) {
                const CRect box = Normalised(CRect{shape.outline[0].x, shape.outline[0].y, shape.outline[1].x, shape.outline[1].y});
                // The native ellipse is used when its box fits inside the frame. Otherwise it
                // becomes a polygon, since the frame's cutting works on outlines.
                if (frame.Contains(box)) p.drawEllipse(QRect(Q(shape.outline[0]), Q(shape.outline[1])).normalized());
                else DrawClippedPolygon(p, frame, EllipseOutline(box));
            } else if (!shape.outline.empty()) {
                DrawClippedPolygon(p, frame, shape.outline);
            }
            for (const auto& stroke : shape.strokes) DrawClippedLine(p, frame, stroke[0], stroke[1]);
        }
    extent_ = Inflated(Normalised(extent_), g, g);
}

// Asks Qt for a repaint and returns at once; the drawing follows later with the paint event.
int CCurveWnd::Invalidate() {
    if (view() != nullptr) view()->viewport()->update();
    return 1;
}

// Answers true when the curve takes the click. select_state becomes 3 for the selected curve, and
// 2 for one that is hit after another has taken the click or that loses its selection.
bool CCurveWnd::HitSelect(QPoint device) {
    if (layer_ == nullptr || layer_->graph() == nullptr || view() == nullptr) return false;
    const CRect r = layer_->graph()->GetRegionRect();
    const PageMapping map = view()->Mapping();
    const CPoint click = map.ToPage(QPointF(device));
    // The 6 device units are converted to page units and halved to each side, so a click counts
    // within about 3 pixels of a point at any zoom.
    const int tol = map.Units(6);
    const auto near = [&](CPoint at) { return std::abs(click.x - at.x) <= tol / 2 && std::abs(click.y - at.y) <= tol / 2; };
    // The graph's handles win over the curve's points.
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const bool polar = layer_->graph()->graph_kind() == 2;
    // A rectangular graph has its handles at the corners, a polar one at the middle of each side.
    const CPoint handles[4] = {polar ? CPoint{mx, r.top} : CPoint{r.left, r.top}, polar ? CPoint{mx, r.bottom} : CPoint{r.left, r.bottom},
                               polar ? CPoint{r.left, my} : CPoint{r.right, r.top}, polar ? CPoint{r.right, my} : CPoint{r.right, r.bottom}};
    for (const CPoint& h : handles)
        if (near(h) && select_request == 0) return false;
    // A pending request counts as a hit without looking at the position; that is how the Select
    // command chooses a curve without a click on a point.
    bool hit = select_request != 0;
    if (!hit && has_array(kArgumentRole) && has_array(kFunctionRole)) {
        const CurveMapping m = Mapping(Clip(nullptr));
        const ColumnNumbers &a = array(kArgumentRole), &f = array(kFunctionRole);
        const int rows = std::min(a.last_row, f.last_row);
        // A point cut away with the frame is not there to be clicked.
        const LayerFrame frame = LayerFrame::Of(layer_->Axes(), layer_->GetOrigin());
        for (int j = 0; j < f.width && !hit; ++j)
            for (int row = 0; row <= rows && !hit; ++row) {
                const double x = a.at(row, 0), y = f.at(row, j);
                if (IsNoValue(x) || IsNoValue(y)) continue;
                const CPoint at = MapToPage(m, x, y);
                hit = frame.Inside(at) && near(at);
            }
    }
    CPageCtrl* editor = layer_->editor();
    if (hit) {
        // click_taken lets one curve win where several lie under the mouse: the first sets it and
        // the next ones get state 2. A request overrides this, and without an editor the curve is
        // selected straight away.
        select_state = (editor == nullptr || editor->click_taken == 0 || select_request != 0) ? 3 : 2;
        Invalidate();
        if (select_state == 3 && editor != nullptr) editor->click_taken = 1;
        return select_state == 3;
    }
    if (select_state == 3) {
        select_state = 2;
        Invalidate();
    }
    return false;
}

// True means that the event is used up. A double click relies on its first press having already
// selected the curve through HitSelect, and the right button opens a menu on a selected curve but
// otherwise passes on.
bool CCurveWnd::OfferMouse(const PageMouse& mouse) {
    switch (mouse.message) {
        case MouseMessage::left_down: return HitSelect(mouse.device);
        case MouseMessage::right_down: return ShowContextMenu(0) != 0;
        case MouseMessage::left_double:
            if (select_state != 3) return false;
            OnCmdMsg(ID_CURVE_PROPERTIES, nullptr);
            return true;
        default: return false;
    }
}

// ---- menus and commands ----------------------------------------------------------

int CCurveWnd::ShowContextMenu(bool from_tree) {
    // On the page the menu needs a selected curve; in the explorer the clicked item already says
    // which curve is meant.
    if (select_state != 3 && !from_tree) return 0;
    const int index = layer_ != nullptr ? layer_->IndexOf(this) : 0;
    const bool hidden = index > 0 && layer_->curve_entry(index).visible == 1;
    QMenu menu;
    AddCommand(menu, QStringLiteral("Make &Fit..."), ID_MAKE_FIT);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Show Curve"), ID_SHOW_CURVE, hidden);
    AddCommand(menu, QStringLiteral("&Hide Curve"), ID_HIDE_CURVE, !hidden);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_SELECT_CURVE, from_tree);
    AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_CURVE, from_tree);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_CURVE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_CURVE_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) OnCmdMsg(id, nullptr);
    return 1;
}

void CCurveWnd::ShowTreeContextMenu(HTREEITEM item) {
    // The fit items in the tree get the first chance at the event; if they use it, the curve does
    // nothing more.
    if (FitTreeEvent(glemmar::EXPLORER_CONTEXTMENU, item)) return;
    const HTREEITEM child = item == tree_item ? item : ChildBelow(item, tree_item);
    if (child == tree_item) {
        ShowContextMenu(true);
        return;
    }
    if (RoleOfNode(child) < 0) return;
    QMenu menu;
    AddCommand(menu, QStringLiteral("&Select"), 37308, false);
    AddCommand(menu, QStringLiteral("&Rename"), 37310, false);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DISCONNECT_COLUMN);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_COLUMN_PROPERTIES_NODE);
    // Tells the handlers which node the menu was opened on, as the caret may be elsewhere. It is
    // cleared once the command has run, so that a later command falls back to the caret item.
    menu_node_ = child;
    if (const int id = RunPopup(menu, QCursor::pos())) OnCmdMsg(id, nullptr);
    menu_node_ = nullptr;
}

// Activating the curve's node opens the property sheet, and activating a role node opens the
// column chooser. The node is passed through menu_node_, as for the context menu.
void CCurveWnd::ActivateTreeItem(HTREEITEM item) {
    if (FitTreeEvent(glemmar::EXPLORER_SELECT, item)) return;
    const HTREEITEM child = item == tree_item ? item : ChildBelow(item, tree_item);
    if (child == tree_item) {
        OnCmdMsg(ID_CURVE_PROPERTIES, nullptr);
    } else if (RoleOfNode(child) >= 0) {
        menu_node_ = child;
        OnCmdMsg(ID_COLUMN_PROPERTIES_NODE, nullptr);
        menu_node_ = nullptr;
    }
}

void CCurveWnd::RenameFromTreeItem(HTREEITEM item) {
    if (FitTreeEvent(glemmar::EXPLORER_LABELEDIT, item)) return;
    // The label of the curve's own node becomes its name; edited text on other nodes is not taken
    // over.
    if (item == tree_item) name = TreeText(item);
}

int CCurveWnd::EditProperties() {
    // The flags record which of the sheet's five pages have been opened, and SyncPages works on
    // them. Clearing them on both sides of the sheet keeps one session from affecting the next.
    std::fill(page_opened.begin(), page_opened.begin() + 5, 0);
    RunCurveSheet(*this);
    std::fill(page_opened.begin(), page_opened.begin() + 5, 0);
    return 0;
}

int CCurveWnd::SyncPages(int page, int apply) {
    return SyncPageFlags(page_opened, page, apply, [this] {
        if (layer_ != nullptr) layer_->RedrawGraph();
        return 1;
    });
}

void CCurveWnd::RegisterCommands() {
    // Looked up each time a command runs, because the curve's place in the layer can change after
    // registration. 0 means no layer or not found in it.
    const auto index = [this] { return layer_ != nullptr ? layer_->IndexOf(this) : 0; };
    OnCommand(ID_SHOW_CURVE, [this, index] {
        if (layer_ == nullptr) return;
        layer_->ShowCurves(index());
        layer_->RedrawGraph();
    });
    OnCommand(ID_HIDE_CURVE, [this, index] {
        if (layer_ == nullptr) return;
        layer_->HideCurves(index());
        layer_->RedrawGraph();
    });
    OnCommand(ID_DELETE_CURVE, [this, index] {
        CPageCtrl* editor = layer_ != nullptr ? layer_->editor() : nullptr;
        if (editor == nullptr) return;
        // The curve disappears from the page at once, while its removal waits for the deferred
        // step.
        layer_->HideCurves(index());
        layer_->RedrawGraph();
        CLayerWnd* layer = layer_;
        // Deleting here would destroy the curve while its own handler is still running. The
        // deferred step uses the copied layer pointer and hands self to IndexOf merely to find it;
        // an index of 0, for a curve already gone, skips the deletion.
        editor->Defer([layer, self = this] {
            if (const int i = layer->IndexOf(self)) layer->DeleteCurves(i);
            layer->RedrawGraph();
        });
    });
    OnCommand(ID_RENAME_CURVE, [] { EditCaretLabel(); });
    OnCommand(ID_SELECT_CURVE, [this] {
        // Goes through the editor with a reference to this curve's select_request, the flag that
        // HitSelect accepts as a hit.
        if (CPageCtrl* editor = layer_ != nullptr ? layer_->editor() : nullptr) editor->SelectByRequest(select_request);
    });
    OnCommand(ID_CURVE_PROPERTIES, [this] {
        if (EditProperties() != 0 && layer_ != nullptr) layer_->RedrawGraph();
    });
    OnCommand(ID_MAKE_FIT, [this] {
        CTrevikFrame* frame = GetTrevikFrame();
        if (frame == nullptr || layer_ == nullptr || layer_->graph() == nullptr || view() == nullptr) return;
        // Names the curve by its path of page, graph, layer and curve, for example
        // Page1::Graph1::Layer1::Curve1.
        const std::string text = view()->name() + "::" + layer_->graph()->name + "::" + layer_->name + "::" + name;
        frame->NewWindow(WindowKind::fits, "", text, "");
    });
    OnCommand(ID_DISCONNECT_COLUMN, [this] {
        const HTREEITEM node = menu_node_ != nullptr ? menu_node_ : CaretItem();
        if (node == nullptr) return;
        if (platform::ask("Disconnect this column from the Curve?", platform::PromptKind::yes_no,
                          platform::PromptSeverity::question) != platform::PromptAnswer::yes)
            return;
        const int role = RoleOfNode(node);
        if (role >= 0 && bound(role)) {
            Unbind(role);
            // Draw goes by has_array, not by the binding, so the numbers are freed together with
            // it; the label follows once both are gone.
            FreeArrays(role == 0, role == 1, role == 2);
            UpdateTreeItems(role == 0, role == 1, role == 2);
        }
        SyncPages(-1, 1);
    });
    OnCommand(ID_COLUMN_PROPERTIES_NODE, [this] {
        const HTREEITEM node = menu_node_ != nullptr ? menu_node_ : CaretItem();
        CTrevikFrame* frame = GetTrevikFrame();
        if (node == nullptr || frame == nullptr) return;
        const int role = RoleOfNode(node);
        if (role < 0) return;
        CChooseColumnDlg dialog(*frame, role + 1, TreeText(node));
        if (dialog.exec() != QDialog::Accepted) return;
        ColumnCatalogue catalogue;
        catalogue.FillColumns(*frame, role + 1);
        const CatalogueMatch match = catalogue.Find(dialog.chosen());
        // No match, or the column that is already bound, leaves the curve untouched and spares a
        // reread and an axis adjustment.
        if (match.column == nullptr || match.column == column(role)) return;
        const int table = frame->IndexOf(match.table);
        CDataView* source = table > 0 ? frame->DataView(table) : nullptr;
        if (source == nullptr) return;
        // Uses the same path as a drag in the explorer, so the role test, the binding and the axis
        // adjustment are the same for both.
        DropColumn(source, source->ColumnItem(match.column), node);
    });
}

// ---- records, copies, import ---------------------------------------------------------

void CCurveWnd::Store(platform::Archive& archive) const {
    // The connection comes before the style, and Load reads them in that order; a change to one
    // method needs the same change in the other, or records are misread.
    DataConnection::Store(archive, Tables());
    style.Store(archive);
}

void CCurveWnd::Load(platform::Archive& archive, const std::string& what) {
    DataConnection::Load(archive, Tables(), what);
    style.Load(archive);
}

// Handles three cases: between two pages the connection copies itself, a copy without a page
// receives column references as text, and such a waiting copy is bound again when it reaches a
// page. Name and style are copied in each case.
void CCurveWnd::CopyTo(CCurveWnd& target) const {
    const bool from_page = view() != nullptr, to_page = target.view() != nullptr;
    if (from_page && to_page) {
        DataConnection::CopyTo(target);
    } else if (!to_page) {
        // A copy that belongs to no page keeps references, not bindings:
        // no column knows of it, and a table that goes meanwhile leaves it
        // nothing dangling.
        for (int role = 0; role < 3; ++role) {
            const std::size_t r = static_cast<std::size_t>(role);
            // A curve on a page writes its current binding as text, empty for an unbound role. A
            // copy that is itself without a page passes on the text it holds.
            target.references[r] = from_page ? (bound(role) ? RoleNodeText(role, Tables()) : std::string()) : references[r];
            if (mode() == 0 && has_array(role)) target.SetOwnArray(role, array(role));
        }
        target.set_mode(mode());
    } else {
        target.set_mode(mode());
        CTrevikFrame* frame = GetTrevikFrame();
        for (int role = 0; role < 3; ++role) {
            const std::string& reference = references[static_cast<std::size_t>(role)];
            // In mode 0 the curve carries its own numbers, so the arrays are copied and there is
            // no column to look up.
            if (mode() == 0) {
                if (has_array(role)) target.SetOwnArray(role, array(role));
                continue;
            }
            if (reference.empty() || frame == nullptr) continue;
            ColumnCatalogue catalogue;
            catalogue.FillColumns(*frame, -1);
            // The text is looked up among the columns present now. Binding comes before GetData,
            // which reads from the bound column.
            const CatalogueMatch match = catalogue.Find(reference);
            if (match.column == nullptr) continue;  // the column went while the copy waited
            target.Bind(role, match.table, match.column);
            target.GetData(role == 0, role == 1, role == 2);
        }
        target.UpdateTreeItems(true, true, true);
    }
    target.name = name;
    target.style = style;
}

void CCurveWnd::ImportData(const ImportedCurve& received, int layer, const ImportedSource& source) {
    if (CTrevikFrame* frame = GetTrevikFrame()) {
        const std::string problem = ImportConnection(
            *this, source.record, ImportPosition{received.index, layer, source.graph, source.page}, *frame);
        // A failed connection is reported in the status bar but does not stop the import; the
        // style below is still taken over.
        if (!problem.empty()) frame->SetStatusText(0, problem);
    }
    UpdateTreeItems(true, true, true);
    // Each setting is optional in the received data, and one that is absent keeps the curve's
    // present value.
    style.connection = received.line_type.value_or(style.connection);
    style.line_style = received.line_style.value_or(style.line_style);
    style.line_color = received.color.value_or(style.line_color);
    style.symbol_shape = received.symbol.value_or(style.symbol_shape);
    style.error_bar_type = received.error_bar_type.value_or(style.error_bar_type);
    style.error_bar_scale = received.error_bar_scale.value_or(style.error_bar_scale);
    style.error_band_filled = received.error_band_filled.value_or(style.error_band_filled);
    style.error_band_color = received.fill_color.value_or(style.error_band_color);
    // Three cases: absent leaves the limits alone, true sets all four ends to 1, and false sets
    // all four to 0.
    if (received.limited) {
        const int limited = *received.limited ? 1 : 0;
        style.limit_arg_begin = style.limit_arg_end = style.limit_func_begin = style.limit_func_end = limited;
    }
}

}  // namespace trevik
