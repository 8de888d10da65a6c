/*
 * Builds, draws, hit-tests and edits the axes of a graph layer in three kinds: straight, polar (a
 * circle) and radial (a ray). Drawing and selecting both start with the kind's ComputeGeometry,
 * which turns the stored settings into page points and ticks; the drawing code, the label code and
 * the hit test then read those results, so none of them may run before it. The base class holds
 * what the kinds share: label placement, selection, menu commands, the property sheet and import
 * of received ranges. Geometry depends on the layer's argument and function axes, so an axis
 * without a layer computes and draws nothing. Edits to the data show up at the next redraw, since
 * nothing computed is kept as a source.
 */
#include "axis_wnd.h"

#include <optional>
#include <vector>

#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

#include "fenwic/numeric.h"
#include "font_combos.h"
#include "glemmar/import_objects.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_ctrl.h"
#include "page_fonts.h"
#include "page_pens.h"
#include "page_tree.h"
#include "page_view.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "axis_pages.h"
#include "sheet_runner.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {

using fenwic::NINT;

namespace {

// The label face of a new axis: the first of the faces the design names
// that this machine has, else the default face.
std::string DefaultLabelFace() {
    const std::vector<std::string> faces = OfferedFaces();
    for (const char* preferred : {"Arial", "Times New Roman", "Courier"})
        if (std::find(faces.begin(), faces.end(), preferred) != faces.end()) return preferred;
    return DrawnFamily("").toStdString();
}

// Widened to double before the subtraction, so far-apart coordinates cannot overflow int.
double Distance(CPoint a, CPoint b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

}  // namespace

// A kind that is neither polar nor radial gives a cartesian axis, so this does not return null for
// an unknown kind.
std::unique_ptr<CAxisWnd> MakeAxis(CPlot2DView* owner, CLayerWnd* layer, int role, int kind) {
    switch (kind) {
        case kPolarAxis: return std::make_unique<CPAxisWnd>(owner, layer, role);
        case kRadialAxis: return std::make_unique<CRAxisWnd>(owner, layer, role);
        default: return std::make_unique<CCAxisWnd>(owner, layer, role);
    }
}

// The label face goes into both font_name and label_font: DrawLabels picks its font by font_name,
// while label_font is the record it fills in with the height and angle used.
CAxisWnd::CAxisWnd(CPlot2DView* owner, CLayerWnd* layer, int role, int kind)
    : CPlot2DObject(owner, layer), data(role, kind), layer_(layer) {
    const std::string face = DefaultLabelFace();
    data.font_name = face;
    data.label_font.set_face_name(face);
    RegisterCommands();
}

CAxisWnd::~CAxisWnd() = default;

// The layer pointer and the parent object must change together. The command handlers read layer_
// when they run, so they follow the new layer without being registered again.
void CAxisWnd::set_layer(CLayerWnd* layer) {
    layer_ = layer;
    set_parent_object(layer);
}

const char* CAxisWnd::icon(bool hidden) const {
    switch (data.kind) {
        case kPolarAxis: return hidden ? "TRV_ICON_PAXIS_HIDDEN" : "TRV_ICON_PAXIS";
        case kRadialAxis: return hidden ? "TRV_ICON_RAXIS_HIDDEN" : "TRV_ICON_RAXIS";
        default: return hidden ? "TRV_ICON_CAXIS_HIDDEN" : "TRV_ICON_CAXIS";
    }
}

// Axes are numbered from 1. The search does not stop at a match, so the last axis with the role
// wins. The result may be this axis's own data, and is null without a layer or a match.
const AxisData* CAxisWnd::LayerArgument() const {
    const AxisData* found = nullptr;
    for (int i = 1; layer_ != nullptr && i <= layer_->axis_count(); ++i)
        if (layer_->axis(i)->data.role == kRoleArgumentAxis) found = &layer_->axis(i)->data;
    return found;
}

const AxisData* CAxisWnd::LayerFunction() const {
    const AxisData* found = nullptr;
    for (int i = 1; layer_ != nullptr && i <= layer_->axis_count(); ++i)
        if (layer_->axis(i)->data.role == kRoleFunctionAxis) found = &layer_->axis(i)->data;
    return found;
}

// Six units by the view's mapping, so the tolerance is in the same page units as PressPoint.
// Without a view both fall back to unmapped numbers.
int CAxisWnd::ClickTolerance() const { return view() != nullptr ? view()->Mapping().Units(6) : 6; }

CPoint CAxisWnd::PressPoint(QPoint device) const {
    return view() != nullptr ? view()->Mapping().ToPage(QPointF(device)) : CPoint{device.x(), device.y()};
}

// Settles one axis's part in a click; true means the axis took it. State 3 is selected, state 2 is
// what a deselected or passed-over axis gets. With two crossing axes under the press, the first
// asked goes to 3 and sets click_taken, and the second goes to 2 and returns false. A
// select_request overrides a click already taken. click_taken is not cleared here.
bool CAxisWnd::TakeSelection(bool hit) {
    CPageCtrl* editor = layer_ != nullptr ? layer_->editor() : nullptr;
    if (hit) {
        if (editor == nullptr || editor->click_taken == 0 || select_request != 0) {
            select_state = 3;
            Invalidate();
            if (editor != nullptr) editor->click_taken = 1;
            return true;
        }
        select_state = 2;
        Invalidate();
        return false;
    }
    // A miss changes nothing but a selected axis; other states stay as they are and cause no
    // repaint.
    if (select_state == 3) {
        select_state = 2;
        Invalidate();
    }
    return false;
}

// Returns 1 if the axis was drawn, 0 if there was no page DC or no geometry.
int CAxisWnd::Draw() {
    PageDC* dc = GetPageDC();
    if (dc == nullptr) return 0;
    // Emptied before the geometry is tried, so that an axis that cannot be drawn does not keep the
    // extent of its last drawing.
    data.extent = {};
    label_box_ = {};
    if (!ComputeGeometry()) return 0;
    // The box starts as the line alone; DrawLabels widens it by each label it draws.
    label_box_ = Normalised(LineBox());
    QPainter& p = dc->painter();
    p.save();
    DrawKind(p);
    if (data.labels_out != 0 || data.labels_in != 0) DrawLabels(p);
    if (select_state == 3) DrawSelection(p);
    p.restore();
    // Comes after DrawLabels, which updates label_extent in the data passed here.
    data.extent = GrownExtent(data, Scale(), LineBox());
    return 1;
}

// Works in three passes: measure and place the labels, choose how many to leave out, then draw the
// rest. The choice needs the boxes of all labels first, so measuring and drawing cannot share a
// loop.
void CAxisWnd::DrawLabels(QPainter& p) {
    data.label_extent = 0;
    const int cell = Points(data.label_size);
    data.label_font.height = cell;
    data.label_font.width = 0;
    const QFont font = CellFont(DrawnFamily(data.font_name), cell);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(ToColor(data.label_color));
    const std::size_t count = std::min(LabelCount(), ticks.labels.size());
    // The place is where and at what angle the text is drawn; the box is its upright bounding box,
    // used for the overlap test and for label_box_.
    struct Placed {
        LabelPlace place;
        QString text;
        CRect box;
    };
    // One slot per tick, left empty for a label without text, so that slot numbers stay tick
    // numbers and the thinning counts ticks rather than texts.
    std::vector<std::optional<Placed>> placed(count);
    int gap = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QString text = QString::fromStdString(ticks.labels[i]);
        if (text.isEmpty()) continue;
        const double w = metrics.horizontalAdvance(text), h = metrics.ascent() + metrics.descent();
        // The longest label diagonal, whatever the angle: a text 30 wide and 40 high counts as 50.
        // Labels thinned out later are included.
        data.label_extent = std::max(data.label_extent, NINT(std::sqrt(w * w + h * h)));
        const CPoint b = ticks.major_base[i];
        // Length of the mark on the first side of the line; where there is no mark on that side,
        // the one on the other side is used.
        double g = Distance(b, ticks.major_end1[i]);
        if (g < 1e-10) g = Distance(b, ticks.major_end2[i]);
        const LabelPlace place = PlaceTickLabel(data, Scale(), b, g, LabelDirection(i), w, h);
        // The turned label's bounding box about its centre.
        const double a = place.escapement / 10.0 * 3.141592653589793 / 180.0;
        // The escapement is in tenths of a degree. At 900 a text 40 wide and 10 high gets hx = 5
        // and hy = 20, a box 10 wide and 40 high.
        const int hx = NINT((std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a))) / 2);
        const int hy = NINT((std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a))) / 2);
        placed[i] = Placed{place, text, CRect{place.centre.x - hx, place.centre.y - hy, place.centre.x + hx, place.centre.y + hy}};
        // Half an average character is the least space wanted between two boxes.
        gap = std::max(gap, NINT(metrics.averageCharWidth() / 2));
    }
    // Labels that would touch their neighbours ("7 8 910" on a narrow
    // graph) are thinned to every 2nd, 5th, 10th ... one, counted from the
    // zero label where there is one, so that those drawn stay round.
    std::size_t anchor = 0;
    // Without a zero label the count starts at the first tick; with more than one, the last is
    // taken.
    for (std::size_t i = 0; i < count; ++i)
        if (placed[i] && placed[i]->text == QStringLiteral("0")) anchor = i;
    // Counts outwards from the anchor on both sides. The indices are unsigned, so the larger must
    // come first in the subtraction or the result would wrap round.
    const auto kept = [&](std::size_t i, std::size_t every) {
        return placed[i] && (i > anchor ? i - anchor : anchor - i) % every == 0;
    };
    // Compares each kept label with the kept one before it, not with all others. Two boxes touch
    // when they come closer than the gap both across and down.
    const auto touching = [&](std::size_t every) {
        const CRect* last = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            if (!kept(i, every)) continue;
            const CRect& box = placed[i]->box;
            if (last != nullptr && box.left < last->right + gap && last->left < box.right + gap &&
                box.top < last->bottom + gap && last->top < box.bottom + gap)
                return true;
            last = &box;
        }
        return false;
    };
    // Tries 1, 2, 5, 10, 20, 50 and so on. For labels 0 to 10 a step of 2 keeps 0, 2, 4, 6, 8, 10;
    // if these still touch, 5 keeps 0, 5, 10. The break leaves just the inner loop, and the outer
    // condition then ends the search. Once the step reaches the label count, no label but the
    // anchor can remain, so the search always ends.
    std::size_t every = 1;
    for (std::size_t factor = 1; every < count && touching(every); factor *= 10)
        for (std::size_t step : {2 * factor, 5 * factor, 10 * factor}) {
            every = step;
            if (!touching(every) || every >= count) break;
        }
    for (std::size_t i = 0; i < count; ++i) {
        if (!kept(i, every)) continue;
        const Placed& label = *placed[i];
        // label_font is left with the angle of the last label drawn.
        data.label_font.escapement = data.label_font.orientation = label.place.escapement;
        label_box_ = UnionRect(label_box_, label.box);
        p.save();
        p.translate(label.place.origin.x, label.place.origin.y);
        // Qt turns clockwise for positive angles, the escapement counts the other way, hence the
        // minus: 900 becomes rotate(-90).
        p.rotate(-label.place.escapement / 10.0);
        // drawText takes the baseline, so moving down by the ascent puts the top of the text at
        // the origin.
        p.drawText(QPointF(0, metrics.ascent()), label.text);
        p.restore();
    }
}

// Asks Qt for a repaint of the whole viewport later; nothing is drawn during the call. Without a
// view it does nothing and still returns 1.
int CAxisWnd::Invalidate() {
    if (view() != nullptr) view()->viewport()->update();
    return 1;
}

// A right click counts only on a selected axis, and 0 lets the press go on to others; the tree may
// ask for an unselected one. Returns 1 once the menu has been shown, even if no command was
// chosen.
int CAxisWnd::ShowContextMenu(bool from_tree) {
    if (select_state != 3 && !from_tree) return 0;
    const int index = layer_ != nullptr ? layer_->IndexOf(this) : 0;
    // The entry's visible field reads the other way round from its name: 1 marks a hidden axis. An
    // axis not found in the layer has index 0 and counts as shown.
    const bool hidden = index > 0 && layer_->axis_entry(index).visible == 1;
    QMenu menu;
    AddCommand(menu, QStringLiteral("&Show Axis"), ID_SHOW_AXIS, hidden);
    AddCommand(menu, QStringLiteral("&Hide Axis"), ID_HIDE_AXIS, !hidden);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_SELECT_AXIS, from_tree);
    AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_AXIS, from_tree);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_AXIS, data.role != 1 && data.role != 2);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_AXIS_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) OnCmdMsg(id, nullptr);
    return 1;
}

// Clears the opened flags of the five pages before the sheet runs, so SyncPages starts from none
// opened. The result is 0, so the command handler adds no redraw of its own to that of SyncPages.
int CAxisWnd::EditProperties() {
    std::fill(page_opened.begin(), page_opened.begin() + 5, 0);
    RunAxisSheet(*this);
    return 0;
}

int CAxisWnd::SyncPages(int page, int apply) {
    // The callback shares the axis before it redraws; the other way round the graph would be drawn
    // before ShareAxis had run.
    return SyncPageFlags(page_opened, page, apply, [this] {
        if (layer_ != nullptr) layer_->ShareAxis(this);
        if (layer_ != nullptr) layer_->RedrawGraph();
        return 1;
    });
}

// Copies settings, ticks and page flags. The target keeps its own layer, parent and selection; its
// boxes are worked out again when it draws.
void CAxisWnd::CopyTo(CAxisWnd& target) const {
    const int state = target.select_state;
    target.data = data;
    target.ticks = ticks;
    target.page_opened = page_opened;
    target.select_state = state;
}

void CAxisWnd::Load(platform::Archive& archive, const std::string& what) { data.Load(archive, what); }

void CAxisWnd::RenameFromTreeItem(HTREEITEM item) { data.name = TreeText(item); }

// Takes over a range and placement sent from outside. Optional values that were not sent leave the
// axis's setting alone. Step and first and last tick are derived here from the range and
// major_count, so the range has to be stored first.
void CAxisWnd::ImportData(const ImportedAxis& received) {
    // A missing flag counts as graduated. Zero switches off marks and labels on both sides;
    // another value does not switch them on again.
    if (received.graduated.value_or(1) == 0)
        data.major_out = data.major_in = data.minor_out = data.minor_in = data.labels_out = data.labels_in = 0;
    data.line_style = received.pen_style.value_or(data.line_style);
    data.line_color = received.color.value_or(data.line_color);
    const double from = received.from;
    const double to = received.to;
    const fenwic::CCmpVal p1 = received.start;
    const fenwic::CCmpVal p2 = received.end;
    if (data.kind == kPolarAxis) {
        // On a polar axis the upper end is the length of a full turn; the lower end is not used,
        // and ticks start from 0.
        data.period = to;
        fenwic::FindOptimalStep(0.0, data.period, data.major_count, &data.step, &data.first_tick, &data.last_tick);
    } else {
        data.from = from;
        data.to = to;
        // The sender's ends stay (a k path ends where it ends); the ticks
        // are the multiples of a 1-2-5 step inside them, zero among them.
        fenwic::FindRoundStep(data.from, data.to, data.major_count, &data.step, &data.first_tick, &data.last_tick);
    }
    // A step of 0 (a range or a turn of no width) leaves ten intervals.  A
    // straight axis keeps the count its 1-2-5 step was chosen for: the
    // ticks past the range's end are not drawn, and the count gives the
    // same step again when the axis sheet or a new range asks for it
    // (counting the ticks inside would leave fewer intervals each time).
    if (data.kind == kPolarAxis || data.step == 0.0) {
        const double span = data.kind == kPolarAxis ? std::fabs(data.period) : std::fabs(data.to - data.from);
        // A period of 6 with a step of 0.5 gives 12 intervals. A step more than twice the span
        // would round to 0, so 1 is the least count.
        const double q = std::fabs(data.step) <= 1e-10 ? 10.0 : span / std::fabs(data.step);
        data.major_count = NINT(q) == 0 ? 1 : NINT(q);
    }
    data.orientation = received.placement.value_or(data.orientation);
    data.pos_units = received.marker_flag.value_or(data.pos_units);
    // The two received points mean different things by kind: both ends of a cartesian line; the
    // centre and, in the real part of the second, the radius of a circle; or just the angle of a
    // ray in the real part of the first.
    switch (data.kind) {
        case kCartesianAxis:
            data.start = {p1.re, p1.im};
            data.end = {p2.re, p2.im};
            break;
        case kPolarAxis:
            data.center = {p1.re, p1.im};
            data.radius = p2.re;
            break;
        default: data.angle = p1.re; break;
    }
}

// The result tells whether the axis used the event. A double click opens the sheet only if the
// axis is already selected, as a left press on it does.
bool CAxisWnd::OfferMouse(const PageMouse& mouse) {
    switch (mouse.message) {
        case MouseMessage::left_down: return HitSelect(mouse.device);
        case MouseMessage::right_down: return ShowContextMenu(false) != 0;
        case MouseMessage::left_double:
            if (select_state != 3) return false;
            OnCmdMsg(ID_AXIS_PROPERTIES, nullptr);
            return true;
        default: return false;
    }
}

// The handlers look up layer_ and the axis's index when they run, since both can change after the
// constructor has registered them.
void CAxisWnd::RegisterCommands() {
    OnCommand(ID_SHOW_AXIS, [this] {
        if (layer_ == nullptr) return;
        layer_->ShowAxes(layer_->IndexOf(this));
        layer_->RedrawGraph();
    });
    OnCommand(ID_HIDE_AXIS, [this] {
        if (layer_ == nullptr) return;
        layer_->HideAxes(layer_->IndexOf(this));
        layer_->RedrawGraph();
    });
    OnCommand(ID_SELECT_AXIS, [this] {
        if (CPageCtrl* editor = layer_ != nullptr ? layer_->editor() : nullptr) editor->SelectByRequest(select_request);
    });
    OnCommand(ID_RENAME_AXIS, [] { EditCaretLabel(); });
    OnCommand(ID_DELETE_AXIS, [this] {
        // Checked here as well as in the menu, so a delete command that comes another way is also
        // refused for the argument and function axes.
        if (data.role == 1 || data.role == 2) {
            platform::ask("Cannot remove this axis", platform::PromptKind::ok, platform::PromptSeverity::warning);
            return;
        }
        CPageCtrl* editor = layer_ != nullptr ? layer_->editor() : nullptr;
        if (editor == nullptr) return;
        // Hiding and redrawing make the axis vanish at once, while the removal waits until this
        // handler has returned; deleting the axis here would destroy the object whose command is
        // still running.
        layer_->HideAxes(layer_->IndexOf(this));
        layer_->RedrawGraph();
        CLayerWnd* layer = layer_;
        editor->Defer([layer, self = this] {
            // The index is looked up again because axes may have been added or removed meanwhile;
            // 0 means this one is no longer in the layer, and nothing is deleted.
            if (const int i = layer->IndexOf(self)) layer->DeleteAxes(i);
            layer->RedrawGraph();
        });
    });
    OnCommand(ID_AXIS_PROPERTIES, [this] {
        const int result = EditProperties();
        // Checked after the sheet closes, however it was closed. The message is a warning to the
        // user; the settings are not put back.
        if (layer_ != nullptr && !layer_->AreAxesOrthogonal())
            platform::ask("Error in selecting axis orientation! Argument\naxis and function axis must be orthogonal.",
                          platform::PromptKind::ok, platform::PromptSeverity::error);
        if (result != 0 && layer_ != nullptr) layer_->RedrawGraph();
    });
}

// ---- the three kinds -----------------------------------------------------------

namespace {

QPoint Q(CPoint p) { return {p.x, p.y}; }
CPoint Plus(CPoint a, CPoint b) { return {a.x + b.x, a.y + b.y}; }
CPoint Minus(CPoint a, CPoint b) { return {a.x - b.x, a.y - b.y}; }
// Squared distance, compared with squared line lengths to spare the root; in double because the
// squares of page coordinates can exceed int.
double Length2(CPoint a, CPoint b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The line of a straight axis (cartesian or radial), its major marks and
// its minor marks within the line, those before the first tick included.
void DrawLineMarks(QPainter& p, const AxisData& data, const AxisTicks& ticks, const QPen& pen) {
    const std::size_t n = ticks.values.size(), k = ticks.minor_base.size();
    const double l2 = Length2(data.p1, data.p0);
    p.setPen(pen);
    p.drawLine(Q(data.p0), Q(data.p1));
    for (std::size_t i = 0; i < n; ++i)
        if (ticks.has_mark(i)) p.drawLine(Q(ticks.major_end1[i]), Q(ticks.major_end2[i]));
    // The minor arrays of a straight axis hold offsets from a major tick, shared by all intervals.
    // The first and last entries are skipped: six entries give j = 1 to 4. Writing j + 1 < k
    // rather than j < k - 1 keeps an empty array from wrapping the unsigned count.
    for (std::size_t j = 1; j + 1 < k; ++j) {
        if (ticks.minor_end1[j] == ticks.minor_end2[j]) continue;
        const CPoint o = ticks.minor_base[j];
        for (std::size_t i = 0; i < n; ++i) {
            const CPoint b = ticks.major_base[i];
            // A minor mark farther from p0 than the line is long lies past p1 and is left out.
            if (Length2(Plus(b, o), data.p0) <= l2) p.drawLine(Q(Plus(b, ticks.minor_end1[j])), Q(Plus(b, ticks.minor_end2[j])));
        }
        if (n > 0) {
            // Mirrors the offsets to fill the stretch before the first tick, measured from p1. On
            // a line from 0 to 100 with its first tick at 15, offset 5 gives 10, at distance 90,
            // and is drawn; offset 20 gives -5, at distance 105, and is not.
            const CPoint q = Minus(ticks.major_base[0], o);
            if (Length2(q, data.p1) <= l2)
                p.drawLine(Q(Plus(q, Minus(ticks.minor_end1[j], o))), Q(Plus(q, Minus(ticks.minor_end2[j], o))));
        }
    }
}

}  // namespace

// The steps build on each other: end points, ticks along them, texts for the ticks, then grid
// lines from the ticks. False means there is nothing valid to draw or hit.
bool CCAxisWnd::ComputeGeometry() {
    if (layer() == nullptr || layer()->graph() == nullptr) return false;
    const CRect r = layer()->graph()->GetRegionRect();
    if (!ComputeCartesianEndPoints(data, r, LayerArgument(), LayerFunction())) return false;
    ComputeCartesianTicks(data, Scale(), ticks);
    FormatTickLabels(data, ticks);
    ComputeCartesianGrid(data, r, ticks);
    return true;
}

// Needs a successful ComputeGeometry, which also ensures the layer and graph used here. Grid lines
// are drawn first so that the axis line and its marks lie on top.
void CCAxisWnd::DrawKind(QPainter& p) {
    const CRect r = layer()->graph()->GetRegionRect();
    const std::size_t n = ticks.values.size();
    const std::size_t k = ticks.minor_base.size();
    const double l2 = Length2(data.p1, data.p0);
    // True for a grid start in a corner of the region; major grid lines starting there are left
    // out.
    const auto is_corner = [&r](CPoint q) {
        return (q.x == r.left || q.x == r.right) && (q.y == r.top || q.y == r.bottom);
    };
    const auto grid = [&](bool major) {
        if (major) {
            p.setPen(PagePen(data.major_grid_style, Points(data.major_grid_width), data.major_grid_color));
            for (std::size_t i = 0; i < n && i < ticks.grid_start.size(); ++i)
                if (!is_corner(ticks.grid_start[i]) && ticks.has_mark(i)) p.drawLine(Q(ticks.grid_start[i]), Q(ticks.grid_end[i]));
            return;
        }
        p.setPen(PagePen(data.minor_grid_style, Points(data.minor_grid_width), data.minor_grid_color));
        if (ticks.grid_start.empty()) return;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 1; j + 1 < k; ++j) {
                const CPoint o = ticks.minor_base[j];
                // The same length test as for the minor marks, so that minor grid lines and marks
                // stop at the same place.
                if (Length2(Plus(ticks.major_base[i], o), data.p0) <= l2)
                    p.drawLine(Q(Plus(ticks.grid_start[i], o)), Q(Plus(ticks.grid_end[i], o)));
            }
        for (std::size_t j = 1; j + 1 < k && n > 0; ++j) {
            const CPoint o = ticks.minor_base[j];
            if (Length2(Minus(ticks.major_base[0], o), data.p1) <= l2)
                p.drawLine(Q(Minus(ticks.grid_start[0], o)), Q(Minus(ticks.grid_end[0], o)));
        }
    };
    if (data.major_grid != 0) grid(true);
    if (data.minor_grid != 0) grid(false);
    DrawLineMarks(p, data, ticks, PagePen(data.line_style, Points(data.line_width), data.line_color));
}

void CCAxisWnd::DrawSelection(QPainter& p) {
    p.setPen(DevicePen(3, RGB(0, 0, 128)));
    p.drawLine(Q(data.p0), Q(data.p1));
}

// Recomputes the geometry so the press is tested against the present settings, not the last
// drawing. A press at device point (0, 0) does not count by position; a select_request hits
// wherever the press was.
bool CCAxisWnd::HitSelect(QPoint device) {
    if (!ComputeGeometry()) return false;
    const bool hit = (NearLine(PressPoint(device), data.p0, data.p1, ClickTolerance()) && device != QPoint(0, 0)) ||
                     select_request != 0;
    return TakeSelection(hit);
}

bool CPAxisWnd::ComputeGeometry() {
    if (layer() == nullptr || layer()->graph() == nullptr) return false;
    const CRect r = layer()->graph()->GetRegionRect();
    // Kept in a member because drawing, the selection outline and the handle test all use this
    // circle.
    circle_ = ComputePolarCircle(data, r, LayerArgument(), LayerFunction());
    ComputePolarTicks(data, Scale(), ticks);
    FormatTickLabels(data, ticks);
    return true;
}

// Unit vector from the centre through the tick, turned round for labels inside. With the centre at
// (100, 100) and a tick at (130, 140) it is (0.6, 0.8), or (-0.6, -0.8) inside. A tick on the
// centre has no direction and takes (0, -1) before any reversal.
DPoint CPAxisWnd::LabelDirection(std::size_t i) const {
    const CPoint b = ticks.major_base[i], c = data.center_units;
    const double d = std::hypot(double(b.x) - c.x, double(b.y) - c.y);
    DPoint u = d > 0 ? DPoint{(b.x - c.x) / d, (b.y - c.y) / d} : DPoint{0, -1};
    if (data.labels_in != 0) u = {-u.x, -u.y};
    return u;
}

void CPAxisWnd::DrawKind(QPainter& p) {
    const std::size_t n = ticks.values.size();
    // Must be the count the ticks were computed with, as it gives the stride through the minor
    // arrays.
    const int k = EffectiveMinorCount(data.minor_count);
    const QPoint c = Q(data.center_units);
    if (data.major_grid != 0) {
        p.setPen(PagePen(data.major_grid_style, Points(data.major_grid_width), data.major_grid_color));
        for (std::size_t i = 0; i < n; ++i)
            if (ticks.has_mark(i)) p.drawLine(c, Q(ticks.major_base[i]));
    }
    if (data.minor_grid != 0 && !ticks.minor_base.empty()) {
        p.setPen(PagePen(data.minor_grid_style, Points(data.minor_grid_width), data.minor_grid_color));
        // Unlike on straight axes, these are finished page points, k + 1 for each major tick. With
        // k = 5, entry 3 of tick 2 is at 3 + 6 * 2 = 15.
        for (std::size_t i = 0; i < n; ++i)
            for (int j = 1; j < k; ++j) p.drawLine(c, Q(ticks.minor_base[static_cast<std::size_t>(j + (k + 1) * static_cast<int>(i))]));
    }
    p.setPen(PagePen(data.line_style, Points(data.line_width), data.line_color));
    // Without this the ellipse could be filled with a brush left in the painter and cover the
    // grid.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(QPointF(circle_.left, circle_.top), QPointF(circle_.right, circle_.bottom)));
    // The last tick falls on the first.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (ticks.has_mark(i)) p.drawLine(Q(ticks.major_end1[i]), Q(ticks.major_end2[i]));
        if (ticks.minor_base.empty()) continue;
        for (int j = 1; j < k; ++j) {
            const auto at = static_cast<std::size_t>(j + (k + 1) * static_cast<int>(i));
            if (ticks.minor_end1[at] != ticks.minor_end2[at]) p.drawLine(Q(ticks.minor_end1[at]), Q(ticks.minor_end2[at]));
        }
    }
}

void CPAxisWnd::DrawSelection(QPainter& p) {
    p.setPen(DevicePen(3, RGB(0, 0, 128)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(QPointF(circle_.left, circle_.top), QPointF(circle_.right, circle_.bottom)));
}

// A press hits when its distance from the centre is near the radius: with a tolerance of 6 and a
// radius of 200, rounded distances 195 to 205 count.
bool CPAxisWnd::HitSelect(QPoint device) {
    ComputeGeometry();
    const CPoint p = PressPoint(device);
    const int tol = ClickTolerance();
    const int d = NINT(std::hypot(double(p.x) - data.center_units.x, double(p.y) - data.center_units.y));
    const bool near = (std::abs(d - data.radius_units) < tol && device != QPoint(0, 0)) || select_request != 0;
    if (!near) return TakeSelection(false);
    // The top, bottom, left and right points of the circle are kept free within half the
    // tolerance; a press there also deselects a selected axis, unless selection was requested.
    const int mx = (circle_.left + circle_.right) / 2, my = (circle_.top + circle_.bottom) / 2;
    const CPoint handles[4] = {{mx, circle_.top}, {mx, circle_.bottom}, {circle_.left, my}, {circle_.right, my}};
    for (const CPoint& h : handles)
        if (std::abs(p.x - h.x) <= tol / 2 && std::abs(p.y - h.y) <= tol / 2)
            // The graph's own handles win there.
            return select_request != 0 ? TakeSelection(true) : TakeSelection(false);
    return TakeSelection(true);
}

bool CRAxisWnd::ComputeGeometry() {
    if (layer() == nullptr) return false;
    const AxisData* angle = LayerArgument();
    // A ray needs the layer's angle axis to start from.
    if (angle == nullptr || angle->kind != kPolarAxis) return false;
    ComputeRadialEndPoints(data, *angle);
    ComputeRadialTicks(data, Scale(), ticks);
    FormatTickLabels(data, ticks);
    ComputeRadialGrid(data, ticks);
    return true;
}

// Grid lines of a ray are circles, each given by two opposite corners of its bounding box in
// grid_start and grid_end.
void CRAxisWnd::DrawKind(QPainter& p) {
    const CRect r = layer()->graph()->GetRegionRect();
    const std::size_t n = ticks.values.size();
    const std::size_t k = ticks.minor_base.size();
    const double l2 = Length2(data.p1, data.p0);
    p.setBrush(Qt::NoBrush);
    const auto circle = [&p](CPoint a, CPoint b) {
        // Shrinking a circle by more than its radius crosses its corners over; such a box is
        // dropped here instead of being drawn turned inside out.
        if (b.x - a.x <= 0 || b.y - a.y <= 0) return;
        p.drawEllipse(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)));
    };
    if (data.major_grid != 0) {
        p.setPen(PagePen(data.major_grid_style, Points(data.major_grid_width), data.major_grid_color));
        for (std::size_t i = 0; i < n; ++i) {
            const CPoint a = ticks.grid_start[i], b = ticks.grid_end[i];
            // A circle whose box matches the region to within 2 units on every side is left out of
            // the major grid.
            const bool on_frame = std::abs(a.x - r.left) <= 2 && std::abs(a.y - r.top) <= 2 && std::abs(b.x - r.right) <= 2 &&
                                  std::abs(b.y - r.bottom) <= 2;
            if (!on_frame && ticks.has_mark(i)) circle(a, b);
        }
    }
    if (data.minor_grid != 0 && k > 0) {
        p.setPen(PagePen(data.minor_grid_style, Points(data.minor_grid_width), data.minor_grid_color));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 1; j + 1 < k; ++j) {
                if (Length2(Plus(ticks.major_base[i], ticks.minor_base[j]), data.p0) > l2) continue;
                // Moving the corners apart by g gives the next circles outwards: a box from (40,
                // 40) to (60, 60) with g = (5, 5) becomes (35, 35) to (65, 65).
                const CPoint g = ticks.minor_grid_start[j];
                circle(Minus(ticks.grid_start[i], g), Plus(ticks.grid_end[i], g));
            }
        for (std::size_t j = 1; j + 1 < k && n > 0; ++j)
            if (Length2(Minus(ticks.major_base[0], ticks.minor_base[j]), data.p1) <= l2) {
                // Inside the first major circle the corners move together instead: the same box
                // becomes (45, 45) to (55, 55), and with g = (12, 12) it would cross over and be
                // dropped by circle.
                const CPoint g = ticks.minor_grid_start[j];
                circle(Plus(ticks.grid_start[0], g), Minus(ticks.grid_end[0], g));
            }
    }
    DrawLineMarks(p, data, ticks, PagePen(data.line_style, Points(data.line_width), data.line_color));
}

void CRAxisWnd::DrawSelection(QPainter& p) {
    p.setPen(DevicePen(3, RGB(0, 0, 128)));
    p.drawLine(Q(data.p0), Q(data.p1));
}

// Only the ray itself can be hit; a press on one of its grid circles away from the ray does not
// select it.
bool CRAxisWnd::HitSelect(QPoint device) {
    if (!ComputeGeometry()) return false;
    const bool hit = (NearLine(PressPoint(device), data.p0, data.p1, ClickTolerance()) && device != QPoint(0, 0)) ||
                     select_request != 0;
    return TakeSelection(hit);
}

}  // namespace trevik
