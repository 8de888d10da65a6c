/*
 * Keeps one coordinate layer of a graph: an ordered list of axes and one of curves, each entry
 * pairing a drawable object with its name, visibility and item in the page tree. Both lists count
 * from 1, and axes 1 and 2 are by position the argument and function axes through which the curves
 * are mapped. Tree actions, mouse events and commands are passed down to the axis or curve
 * concerned, and the layer handles what is left over. The current axis and curve indices, set by
 * whichever operation last touched an entry, decide where commands go first. Changing the lists
 * does not redraw by itself; the command handlers ask the graph for that afterwards.
 */
#include "graph_layer.h"

#include <QCursor>
#include <QMenu>

#include "axis_wnd.h"
#include "curve_wnd.h"
#include "glemmar/import_objects.h"
#include "glemmar/tree_handles.h"
#include "graph_region.h"
#include "lorvex/notations.h"
#include "page_ctrl.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "trevik/pages/record_checks.h"

namespace trevik {

namespace {

// The least an axis entry takes in the archive, in the order StoreAxes writes it: 16 for the
// rectangle, 4 each for visibility, role and kind, 1 for the name and the smallest axis record.
// LoadAxes hands it to ReadCount along with the count's limit. Change it together with the stored
// layout.
constexpr std::uint64_t kAxisEntryBytes = 16 + 4 + 4 + 4 + 1 + kAxisRecordLeast;
constexpr std::uint64_t kCurveEntryBytes = 16 + 4 + 1 + kCurveStyleBytes;

// Only the four pairings of a layer's main axes have a fixed title. Any other pair, such as role 3
// with any kind, gives an empty string, which makes AddAxis build a numbered name instead.
std::string DefaultAxisName(int role, int kind) {
    if (role == 1 && kind == 1) return "Argument Axis [X]";
    if (role == 1 && kind == 2) return "Argument Axis [Phi]";
    if (role == 2 && kind == 1) return "Function Axis [Y]";
    if (role == 2 && kind == 3) return "Function Axis [R]";
    return {};
}

}  // namespace

// Entry 0 of both lists is an empty placeholder, so that indices run from 1 and 0 can mean "none"
// or "all". It holds no object and must never be dereferenced or erased.
CLayerWnd::CLayerWnd(CPlot2DView* owner, CGraphWnd* graph, int kind) : CPlot2DObject(owner, graph), graph_(graph), kind_(kind) {
    axes_.emplace_back();
    curves_.emplace_back();
    RegisterCommands();
}

// Curves go before the axes they are mapped through, the last one first. The placeholders stay
// until the vectors themselves are destroyed.
CLayerWnd::~CLayerWnd() {
    while (curves_.size() > 1) curves_.pop_back();
    while (axes_.size() > 1) axes_.pop_back();
}

// The graph is held twice, here and as the base object's parent, and both have to change together.
void CLayerWnd::set_graph(CGraphWnd* graph) {
    graph_ = graph;
    set_parent_object(graph);
}

CPageCtrl* CLayerWnd::editor() const { return graph_ != nullptr ? graph_->editor() : nullptr; }

void CLayerWnd::RedrawGraph() const {
    if (graph_ != nullptr) graph_->RedrawGraph();
}

// Passes the scale of an edited axis to the axis at the same position in the graph's other layers.
// Both layers must share axes and the roles must match: after an edit of axis 2 with role 2, a
// layer with only one axis is passed over, and so is one whose second axis has role 3. An axis
// that is not in this layer has index 0 and changes nothing. The caller redraws.
void CLayerWnd::ShareAxis(const CAxisWnd* edited) const {
    const int index = IndexOf(edited);
    if (!shares_axes || graph_ == nullptr || index == 0) return;
    for (int i = 1; i <= graph_->layer_count(); ++i) {
        CLayerWnd* other = graph_->layer(i);
        if (other == this || !other->shares_axes || other->axis_count() < index) continue;
        if (other->axis_entry(index).role != axis_entry(index).role) continue;
        ShareScale(edited->data, other->axis(index)->data);
    }
}

// Compares addresses only, so the pointer need not refer to a living axis. Returns 0 when it is
// not in the list.
int CLayerWnd::IndexOf(const CAxisWnd* axis) const {
    for (int i = 1; i <= axis_count(); ++i)
        if (axes_[static_cast<std::size_t>(i)].axis.get() == axis) return i;
    return 0;
}

int CLayerWnd::IndexOf(const CCurveWnd* curve) const {
    for (int i = 1; i <= curve_count(); ++i)
        if (curves_[static_cast<std::size_t>(i)].curve.get() == curve) return i;
    return 0;
}

// The result points into the axis objects themselves, so it follows later scale changes but must
// not be kept beyond a deletion of the axes. Position decides here, not the stored role.
LayerAxes CLayerWnd::Axes() const {
    LayerAxes axes;
    axes.layer_kind = kind_;
    if (axis_count() >= 1) axes.argument = &axis(1)->data;
    if (axis_count() >= 2) axes.function = &axis(2)->data;
    return axes;
}

// Appends an axis, shows it and makes it current. The name is the given one, else the fixed title,
// else a numbered one; only the last case advances axis_counter, so adding named axes leaves the
// numbering alone.
int CLayerWnd::AddAxis(int role, int kind, const std::string& given) {
    AxisEntry e;
    e.axis = MakeAxis(view(), this, role, kind);
    e.visible = 2;
    e.role = role;
    e.kind = kind;
    e.name = given.empty() ? DefaultAxisName(role, kind) : given;
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++axis_counter, "Axis");
    e.axis->data.name = e.name;
    // The first axis goes to the top of the layer's items and later ones behind the previous axis,
    // which keeps the axes above the curves even when curves are already there.
    const HTREEITEM after = axis_count() == 0 ? glemmar::TVI_FIRST : axes_.back().item;
    e.item = InsertTreeItem(e.name, e.axis->icon(false), tree_item, after != nullptr ? after : glemmar::TVI_FIRST);
    e.axis->tree_item = e.item;
    axes_.push_back(std::move(e));
    current_axis_ = axis_count();
    return 1;
}

// Appends a visible curve with no columns bound and makes it current. As with axes, curve_counter
// moves only when no name is given.
int CLayerWnd::AddCurve(const std::string& given) {
    CurveEntry e;
    e.curve = std::make_unique<CCurveWnd>(view(), this);
    e.visible = 2;
    e.name = given;
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++curve_counter, "Curve");
    e.curve->name = e.name;
    // The first curve goes to the end, below the axes; later ones follow the curve before them.
    HTREEITEM after = curve_count() == 0 ? glemmar::TVI_LAST : curves_.back().item;
    e.item = InsertTreeItem(e.name, "TRV_ICON_Curve", tree_item, after != nullptr ? after : glemmar::TVI_LAST);
    e.curve->tree_item = e.item;
    curves_.push_back(std::move(e));
    current_curve_ = curve_count();
    // This comes last, when the curve has its name, its tree item and its place in the list. The
    // entry was moved from, so the curve is reached through the list and no longer through e.
    curves_.back().curve->AddTreeItems();
    return 1;
}

// The argument axis must be added first and the function axis second, since Axes, AdjustAxes and
// LoadAxes rely on these positions.
int CLayerWnd::CreateDefaultAxes(bool flag) {
    if (!flag) return 1;
    if (kind_ == 2) {
        AddAxis(1, kPolarAxis, "");
        AddAxis(2, kRadialAxis, "");
    } else {
        AddAxis(1, kCartesianAxis, "");
        AddAxis(2, kCartesianAxis, "");
    }
    return 1;
}

namespace {

// Turns an index argument into a first and last entry. With three entries, 0 gives {1, 3}, 2 gives
// {2, 2}, and 4 or -1 gives {1, 0}, a range over which both upward and downward loops run zero
// times. An empty list gives {1, 0} for index 0 as well.
template <class Entries>
std::pair<int, int> Span(const Entries& entries, int index) {
    const int count = static_cast<int>(entries.size()) - 1;
    if (index < 0 || index > count) return {1, 0};
    return index == 0 ? std::make_pair(1, count) : std::make_pair(index, index);
}

}  // namespace

// Visibility is 1 for hidden and 2 for shown, the same codes the archive holds. The tree icon is
// changed along with it, and the last axis touched stays current.
int CLayerWnd::HideAxes(int index) {
    const auto [first, last] = Span(axes_, index);
    for (int i = first; i <= last; ++i) {
        AxisEntry& e = axes_[static_cast<std::size_t>(i)];
        current_axis_ = i;
        SetTreeIcon(e.item, e.axis->icon(true));
        e.visible = 1;
    }
    return 1;
}

int CLayerWnd::ShowAxes(int index) {
    const auto [first, last] = Span(axes_, index);
    for (int i = first; i <= last; ++i) {
        AxisEntry& e = axes_[static_cast<std::size_t>(i)];
        current_axis_ = i;
        SetTreeIcon(e.item, e.axis->icon(false));
        e.visible = 2;
    }
    return 1;
}

int CLayerWnd::DrawAxes(int index) {
    const auto [first, last] = Span(axes_, index);
    for (int i = first; i <= last; ++i) {
        if (axis_entry(i).visible == 1) continue;
        current_axis_ = i;
        axis(i)->Draw();
    }
    return 1;
}

// Unlike DrawAxes, this includes hidden axes.
int CLayerWnd::InvalidateAxes(int index) {
    const auto [first, last] = Span(axes_, index);
    for (int i = first; i <= last; ++i) axis(i)->Invalidate();
    return 1;
}

// Runs from the back because each erase moves the later entries down by one; going forward would
// skip entries.
int CLayerWnd::DeleteAxes(int index) {
    const auto [first, last] = Span(axes_, index);
    for (int i = last; i >= first; --i) {
        DeleteTreeItem(axes_[static_cast<std::size_t>(i)].item);
        // Taking the object out first means it is destroyed at the end of the pass, when its entry
        // has already left the list. Code run by its destructor therefore finds no half-dead
        // entry.
        std::unique_ptr<CAxisWnd> gone = std::move(axes_[static_cast<std::size_t>(i)].axis);
        axes_.erase(axes_.begin() + i);
    }
    // The old index could now name another axis or none, so no axis is current until the next
    // operation picks one.
    current_axis_ = 0;
    return 1;
}

int CLayerWnd::HideCurves(int index) {
    const auto [first, last] = Span(curves_, index);
    for (int i = first; i <= last; ++i) {
        CurveEntry& e = curves_[static_cast<std::size_t>(i)];
        current_curve_ = i;
        SetTreeIcon(e.item, "TRV_ICON_Curve_Hidden");
        e.visible = 1;
    }
    return 1;
}

int CLayerWnd::ShowCurves(int index) {
    const auto [first, last] = Span(curves_, index);
    for (int i = first; i <= last; ++i) {
        CurveEntry& e = curves_[static_cast<std::size_t>(i)];
        current_curve_ = i;
        SetTreeIcon(e.item, "TRV_ICON_Curve");
        e.visible = 2;
    }
    return 1;
}

int CLayerWnd::DrawCurves(int index) {
    const auto [first, last] = Span(curves_, index);
    for (int i = first; i <= last; ++i) {
        if (curve_entry(i).visible == 1) continue;
        current_curve_ = i;
        curve(i)->Draw();
    }
    return 1;
}

int CLayerWnd::InvalidateCurves(int index) {
    const auto [first, last] = Span(curves_, index);
    for (int i = first; i <= last; ++i) curve(i)->Invalidate();
    return 1;
}

// Works as DeleteAxes does, except that the curve first removes its own tree nodes while the item
// they belong to still exists.
int CLayerWnd::DeleteCurves(int index) {
    const auto [first, last] = Span(curves_, index);
    for (int i = last; i >= first; --i) {
        CurveEntry& e = curves_[static_cast<std::size_t>(i)];
        e.curve->RemoveTreeItems();
        DeleteTreeItem(e.item);
        std::unique_ptr<CCurveWnd> gone = std::move(e.curve);
        curves_.erase(curves_.begin() + i);
    }
    current_curve_ = 0;
    return 1;
}

int CLayerWnd::HideAll() {
    HideAxes(0);
    return HideCurves(0);
}

int CLayerWnd::ShowAll() {
    ShowAxes(0);
    return ShowCurves(0);
}

int CLayerWnd::DeleteAll() {
    DeleteCurves(0);
    return DeleteAxes(0);
}

// Draws the axes first, so that the curves lie on top of them. When the axes are not orthogonal,
// nothing is drawn and the result is 0.
int CLayerWnd::DrawLayer() {
    if (!AreAxesOrthogonal()) return 0;
    DrawAxes(0);
    DrawCurves(0);
    return 1;
}

int CLayerWnd::InvalidateLayer() {
    if (!AreAxesOrthogonal()) return 0;
    InvalidateCurves(0);
    InvalidateAxes(0);
    return 1;
}

// Called with the roles whose data changed. One question covers both axes, and the scales are then
// fitted to the data of all the layer's curves, not just the new one.
void CLayerWnd::AdjustAxes(bool argument, bool function) {
    bool go = argument || function;
    if (go) {
        const char* question = argument && function ? "Adjust argument and function axis with the new curve data?"
                               : argument           ? "Adjust argument axis with the new curve data?"
                                                    : "Adjust function axis with the new curve data?";
        go = platform::ask(question, platform::PromptKind::yes_no, platform::PromptSeverity::question) !=
             platform::PromptAnswer::no;
    }
    if (go && axis_count() >= 2) {
        for (int role : {kArgumentRole, kFunctionRole}) {
            if ((role == kArgumentRole && !argument) || (role == kFunctionRole && !function)) continue;
            // Stays empty when no curve has data bound for this role; UsableRange is then left to
            // deal with that. For values 2 to 5 in one curve and 4 to 9 in another, it grows to 2
            // to 9.
            std::optional<std::pair<double, double>> range;
            for (int i = 1; i <= curve_count(); ++i)
                if (curve(i)->bound(role) && curve(i)->has_array(role)) WidenRange(range, curve(i)->array(role).values);
            const DataRange usable = UsableRange(range);
            // The last argument is true only for the angle axis of a polar layer.
            AdjustScale(axis(role == kArgumentRole ? 1 : 2)->data, usable, role == kArgumentRole && kind_ == 2);
        }
    }
    // Runs after a refusal too, because the curve data is new even if the scales stay as they
    // were.
    RedrawGraph();
}

// LoadAxes reads these fields back in exactly this order, with the counter behind the last axis. A
// change here needs the same change there and in kAxisEntryBytes.
void CLayerWnd::StoreAxes(platform::Archive& archive) const {
    archive << static_cast<std::int32_t>(axis_count());
    for (int i = 1; i <= axis_count(); ++i) {
        const AxisEntry& e = axis_entry(i);
        StoreRect(archive, e.rect);
        archive << static_cast<std::int32_t>(e.visible) << static_cast<std::int32_t>(e.role)
                << static_cast<std::int32_t>(e.kind) << e.name;
        e.axis->Store(archive);
    }
    archive << static_cast<std::int32_t>(axis_counter);
}

// Appends the stored axes to the list without clearing it. Each entry's codes are checked before
// its axis is created, and the count of at least two once all have been read.
void CLayerWnd::LoadAxes(platform::Archive& archive, const std::string& what) {
    const std::int32_t n = ReadCount(archive, what, "axis count", kAxisEntryBytes, 1000);
    for (std::int32_t i = 1; i <= n; ++i) {
        const CRect rect = ReadRect(archive);
        const std::string at = what + ", axis " + std::to_string(i);
        const std::int32_t visible = ReadCode(archive, at, "axis visibility", {1, 2});
        const std::int32_t role = ReadCode(archive, at, "axis role", {1, 2, 3});
        const std::int32_t kind = ReadCode(archive, at, "axis kind", {1, 2, 3});
        const std::string name = archive.read_string();
        // The curves map through axes 1 and 2 of the layer's own kinds.
        const bool cartesian = kind_ == 1;
        // In a cartesian layer each axis is of kind 1. A polar layer takes kinds 2 and 3, with
        // kind 2 and role 1 in first place and kind 3 and role 2 in second. So a polar layer whose
        // second axis has kind 2 is refused, while a third axis of that kind is accepted.
        if ((cartesian && kind != kCartesianAxis) || (!cartesian && kind == kCartesianAxis) ||
            (i == 1 && (role != 1 || kind != (cartesian ? 1 : 2))) || (i == 2 && (role != 2 || kind != (cartesian ? 1 : 3))))
            RefuseRecord(at, "an axis of role " + std::to_string(role) + " and kind " + std::to_string(kind) +
                                 " cannot stand there in a " + (cartesian ? "cartesian" : "polar") + " layer");
        AddAxis(role, kind, name);
        AxisEntry& e = axes_.back();
        e.rect = rect;
        e.visible = visible;
        e.axis->Load(archive, at + " (\"" + name + "\")");
        // Role and kind are stored twice, in the list and in the axis's own record, and the two
        // must agree.
        if (e.axis->data.role != role || e.axis->data.kind != kind)
            RefuseRecord(at, "the axis record's role and kind differ from the layer's list");
        // Going through HideAxes changes the tree icon as well as the code; AddAxis has just given
        // the axis its shown icon.
        if (visible == 1) HideAxes(axis_count());
    }
    if (n < 2) RefuseRecord(what, "the layer has " + std::to_string(n) + " axes; it needs its argument and function axes");
    // Read last, so that it replaces any advance AddAxis made for an empty name, and numbering
    // goes on where the stored layer left off.
    axis_counter = archive.read_int32();
}

// The layout has to stay in step with LoadCurves and kCurveEntryBytes. Unlike an axis, a curve has
// no role or kind in its entry.
void CLayerWnd::StoreCurves(platform::Archive& archive) const {
    archive << static_cast<std::int32_t>(curve_count());
    for (int i = 1; i <= curve_count(); ++i) {
        const CurveEntry& e = curve_entry(i);
        StoreRect(archive, e.rect);
        archive << static_cast<std::int32_t>(e.visible) << e.name;
        e.curve->Store(archive);
    }
    archive << static_cast<std::int32_t>(curve_counter);
}

void CLayerWnd::LoadCurves(platform::Archive& archive, const std::string& what) {
    const std::int32_t n = ReadCount(archive, what, "curve count", kCurveEntryBytes, 100000);
    for (std::int32_t i = 1; i <= n; ++i) {
        const CRect rect = ReadRect(archive);
        const std::string at = what + ", curve " + std::to_string(i);
        const std::int32_t visible = ReadCode(archive, at, "curve visibility", {1, 2});
        const std::string name = archive.read_string();
        AddCurve(name);
        // Fetched anew for each curve, since adding one may reallocate the list and leave older
        // references dangling.
        CurveEntry& e = curves_.back();
        e.rect = rect;
        e.visible = visible;
        e.curve->Load(archive, at + " (\"" + name + "\")");
        if (visible == 1) HideCurves(curve_count());
    }
    curve_counter = archive.read_int32();
}

// Appends copies of the curves to the target, then writes the first two axes over those the target
// already has and adds the rest. With four axes here and two in the target, 1 and 2 are
// overwritten and 3 and 4 are added. The target therefore needs its default axes beforehand.
void CLayerWnd::CopyTo(CLayerWnd& target) const {
    for (int i = 1; i <= curve_count(); ++i) {
        target.AddCurve(curve_entry(i).name);
        CurveEntry& t = target.curves_.back();
        t.curve->set_layer(&target);
        t.rect = curve_entry(i).rect;
        t.visible = curve_entry(i).visible;
        curve(i)->CopyTo(*t.curve);
        if (t.visible == 1) SetTreeIcon(t.item, "TRV_ICON_Curve_Hidden");
    }
    target.curve_counter = curve_counter;
    for (int j = 1; j <= axis_count(); ++j) {
        const AxisEntry& e = axis_entry(j);
        if (j >= 3) target.AddAxis(e.role, e.kind, e.name);
        // A target without its first or second axis ends the copying of axes here, before the list
        // is read past its end.
        if (j > target.axis_count()) break;
        AxisEntry& t = target.axes_[static_cast<std::size_t>(j)];
        t.axis->set_layer(&target);
        t.rect = e.rect;
        t.visible = e.visible;
        e.axis->CopyTo(*t.axis);
        if (t.visible == 1) SetTreeIcon(t.item, t.axis->icon(true));
    }
    target.axis_counter = axis_counter;
}

// Replaces whatever the layer holds. Both counters restart at 0, so untitled axes and curves are
// numbered from 1 again. The layer number and source are only handed on to the curves, which take
// their column binding from them.
void CLayerWnd::ImportData(const ImportedLayer& received, int layer, const ImportedSource& source) {
    DeleteAxes(0);
    axis_counter = 0;
    for (const ImportedAxis& a : received.axes) {
        AddAxis(a.role, a.system, a.title);
        axis(axis_count())->ImportData(a);
    }
    DeleteCurves(0);
    curve_counter = 0;
    for (const ImportedCurve& c : received.curves) {
        AddCurve(c.name);
        curve(curve_count())->ImportData(c, layer, source);
    }
}

// Resolves an item at any depth to the axis it belongs to, by way of the child directly under the
// layer's item. The null test keeps an item outside this layer from matching an entry that has no
// tree item.
int CLayerWnd::AxisOfItem(HTREEITEM item) const {
    const HTREEITEM child = ChildBelow(item, tree_item);
    for (int i = 1; i <= axis_count() && child != nullptr; ++i)
        if (axis_entry(i).item == child) return i;
    return 0;
}

int CLayerWnd::CurveOfItem(HTREEITEM item) const {
    const HTREEITEM child = ChildBelow(item, tree_item);
    for (int i = 1; i <= curve_count() && child != nullptr; ++i)
        if (curve_entry(i).item == child) return i;
    return 0;
}

// Axes and curves show their own menus and become current; any other item gets the layer's menu.
void CLayerWnd::ShowContextMenu(HTREEITEM item) {
    if (const int a = AxisOfItem(item)) {
        current_axis_ = a;
        axis(a)->ShowContextMenu(true);
        return;
    }
    if (const int c = CurveOfItem(item)) {
        current_curve_ = c;
        curve(c)->ShowTreeContextMenu(item);
        return;
    }
    // A layer that is in no graph, or not found in it, counts as shown.
    const int index = graph_ != nullptr ? graph_->IndexOf(this) : 0;
    const bool hidden = index > 0 && graph_->layer_entry(index).visible == 1;
    QMenu menu;
    QMenu* add = menu.addMenu(QStringLiteral("Add"));
    if (kind_ == 2) {
        AddCommand(*add, QStringLiteral("&Polar Axis..."), ID_ADD_POLAR_AXIS);
        AddCommand(*add, QStringLiteral("&Radial Axis..."), ID_ADD_RADIAL_AXIS);
    } else {
        AddCommand(*add, QStringLiteral("&Axis..."), ID_ADD_AXIS);
    }
    AddCommand(*add, QStringLiteral("&Curve..."), ID_ADD_CURVE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Show Layer"), ID_SHOW_LAYER, hidden);
    AddCommand(menu, QStringLiteral("&Hide Layer"), ID_HIDE_LAYER, !hidden);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), kind_ == 2 ? 37322 : 37321, false);
    AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_LAYER);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_LAYER);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), kind_ == 2 ? ID_POLAR_LAYER_PROPERTIES : ID_CARTESIAN_LAYER_PROPERTIES);
    // Calls the base class directly. The layer's own OnCmdMsg would offer the command to the
    // current curve and axis first, but this menu is meant for the layer.
    if (const int id = RunPopup(menu, QCursor::pos())) platform::ui::CommandTarget::OnCmdMsg(id, nullptr);
}

void CLayerWnd::ActivateTreeItem(HTREEITEM item) {
    if (const int a = AxisOfItem(item)) {
        current_axis_ = a;
        if (axis(a)->EditProperties() != 0) RedrawGraph();
        return;
    }
    if (const int c = CurveOfItem(item)) {
        current_curve_ = c;
        curve(c)->ActivateTreeItem(item);
        return;
    }
    ShowLayerProperties();
}

// Takes over a label already edited in the tree. An entry's name is held in the list and in the
// object, so both are set when the item is the entry's own; the object is told in either case, as
// the item may be a node beneath it.
void CLayerWnd::RenameFromTreeItem(HTREEITEM item) {
    if (const int a = AxisOfItem(item)) {
        AxisEntry& e = axes_[static_cast<std::size_t>(a)];
        if (item == e.item) {
            e.name = TreeText(item);
            e.axis->data.name = e.name;
        }
        e.axis->RenameFromTreeItem(item);
        return;
    }
    if (const int c = CurveOfItem(item)) {
        CurveEntry& e = curves_[static_cast<std::size_t>(c)];
        if (item == e.item) {
            e.name = TreeText(item);
            e.curve->name = e.name;
        }
        e.curve->RenameFromTreeItem(item);
        return;
    }
    name = TreeText(item);
}

// Axes take no columns, a curve decides for itself by node, and the layer accepts the drop because
// DropTreeItem makes a new curve for it.
int CLayerWnd::CanDropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) {
    if (AxisOfItem(target) != 0) return 0;
    if (const int c = CurveOfItem(target)) return curve(c)->CanDropColumn(source, dragged, target);
    return 1;
}

int CLayerWnd::DropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) {
    if (AxisOfItem(target) != 0) return 0;
    if (const int c = CurveOfItem(target)) {
        current_curve_ = c;
        return curve(c)->DropColumn(source, dragged, target);
    }
    // A column dropped on the layer becomes a new curve.
    AddCurve("");
    // The target passed on is still the layer's item and not a node of the new curve.
    return curve(curve_count())->DropColumn(source, dragged, target);
}

// Offers the event from the last entry to the first, so what was drawn on top is asked first. It
// does not stop at the first taker: each object sees the event, and the result tells whether at
// least one took it. Without an editor both groups are asked.
bool CLayerWnd::OfferMouse(const PageMouse& mouse) {
    CPageCtrl* ed = editor();
    bool taken = false;
    if (ed == nullptr || ed->autoselect_axes != 0)
        for (int i = axis_count(); i >= 1; --i) {
            // Set before the call, so that a command raised while the axis handles the event is
            // routed to that axis.
            current_axis_ = i;
            if (axis(i)->OfferMouse(mouse)) taken = true;
        }
    if (ed == nullptr || ed->autoselect_curves != 0)
        for (int i = curve_count(); i >= 1; --i) {
            current_curve_ = i;
            if (curve(i)->OfferMouse(mouse)) taken = true;
        }
    return taken;
}

// Tries the current curve, then the current axis, then the layer's own handlers, and stops at the
// first that returns true. The bounds tests cover index 0, which means none is current.
bool CLayerWnd::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    if (current_curve_ > 0 && current_curve_ <= curve_count() && curve(current_curve_)->OnCmdMsg(id, ui)) return true;
    if (current_axis_ > 0 && current_axis_ <= axis_count() && axis(current_axis_)->OnCmdMsg(id, ui)) return true;
    return platform::ui::CommandTarget::OnCmdMsg(id, ui);
}

void CLayerWnd::ShowLayerProperties() {
    platform::ask(name + (kind_ == 2 ? ".\nCoordinate system used: polar" : ".\nCoordinate system used: cartesian"),
                  platform::PromptKind::ok, platform::PromptSeverity::information);
}

// The handlers capture this, so the layer must stay at the address where it was built.
void CLayerWnd::RegisterCommands() {
    const auto add_axis = [this](int kind) {
        // Role 3 marks an additional axis. It lands behind the first two and so leaves the curves'
        // mapping unchanged.
        AddAxis(3, kind, "");
        RedrawGraph();
    };
    OnCommand(ID_ADD_AXIS, [add_axis] { add_axis(kCartesianAxis); });
    OnCommand(ID_ADD_POLAR_AXIS, [add_axis] { add_axis(kPolarAxis); });
    OnCommand(ID_ADD_RADIAL_AXIS, [add_axis] { add_axis(kRadialAxis); });
    OnCommand(ID_ADD_CURVE, [this] {
        AddCurve("");
        RedrawGraph();
    });
    OnCommand(ID_SHOW_LAYER, [this] {
        if (CaretItem() == nullptr || graph_ == nullptr) return;
        graph_->ShowLayers(graph_->IndexOf(this));
        RedrawGraph();
    });
    OnCommand(ID_HIDE_LAYER, [this] {
        if (CaretItem() == nullptr || graph_ == nullptr) return;
        graph_->HideLayers(graph_->IndexOf(this));
        RedrawGraph();
    });
    OnCommand(ID_DELETE_LAYER, [this] {
        if (CaretItem() == nullptr || graph_ == nullptr || editor() == nullptr) return;
        // Hiding takes the layer out of the picture at once, while the object itself lives on
        // until the deferred step.
        graph_->HideLayers(graph_->IndexOf(this));
        RedrawGraph();
        // The layer goes when its command has returned.
        CGraphWnd* graph = graph_;
        CPageCtrl* ed = editor();
        // Deleting the layer here would destroy the handler that is still running. By the time the
        // deferred step runs, graph or layer may be gone already, so both pointers are first
        // looked up by address and used only if found.
        ed->Defer([ed, graph, self = this] {
            if (ed->IndexOf(graph) == 0) return;
            if (const int i = graph->IndexOf(self)) graph->DeleteLayers(i);
            graph->RedrawGraph();
        });
    });
    OnCommand(ID_RENAME_LAYER, [] { EditCaretLabel(); });
    for (int id : {ID_CARTESIAN_LAYER_PROPERTIES, ID_POLAR_LAYER_PROPERTIES})
        OnCommand(id, [this] {
            if (CaretItem() != nullptr) ShowLayerProperties();
        });
}

}  // namespace trevik
