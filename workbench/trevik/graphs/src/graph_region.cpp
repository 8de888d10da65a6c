/*
 * Holds the layers of a graph in a list whose slot 0 stays empty, so layers count from 1 and index
 * 0 can stand for all of them in the bulk calls. An explorer event is traced from its tree item to
 * a layer, that layer becomes the current one, and later commands go to it before the graph's own
 * handlers see them. Drawing first moves the labels of marker lines, then paints the frame, then
 * the layers in list order. Store and Load must keep the same field order, and the marks for
 * shared axes travel in a separate record that is applied to layers already loaded.
 */
#include "graph_region.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QCursor>
#include <QMenu>
#include <QPainter>

#include "glemmar/import_objects.h"
#include "glemmar/tree_handles.h"
#include "graph_layer.h"
#include "lorvex/notations.h"
#include "page_ctrl.h"
#include "page_pens.h"
#include "page_tree.h"
#include "page_view.h"
#include "platform/archive.h"
#include "popup_menu.h"
#include "shape_dialogs.h"
#include "text_region.h"
#include "axis_wnd.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/record_checks.h"
#include "trevik/pages/region_kinds.h"
#include "trevik/graphs/axis_geometry.h"

namespace trevik {

namespace {

// A kind other than 2 falls back to the CLAYER pair of icons.
const char* LayerIcon(int kind, bool hidden) {
    if (kind == 2) return hidden ? "TRV_ICON_PLAYER_HIDDEN" : "TRV_ICON_PLAYER";
    return hidden ? "TRV_ICON_CLAYER_HIDDEN" : "TRV_ICON_CLAYER";
}

// The least a layer entry of the graph record takes: rectangle,
// visibility, kind, name, the axes' and curves' counts and counters.
constexpr std::uint64_t kLayerEntryBytes = 16 + 4 + 4 + 1 + 4 + 4 + 4 + 4;

}  // namespace

CGraphWnd::CGraphWnd(CPlot2DView* owner, CPageCtrl* editor, int kind) : CRegionWnd(owner, editor), graph_kind_(kind) {
    frame.border_width = 1.0;
    frame.filled = 0;
    // This is the empty slot 0. layer_count() is the list size minus one, so without it an empty
    // graph would count -1 layers.
    layers_.emplace_back();
    RegisterCommands();
}

// The loop stops at the placeholder in slot 0, which owns no layer. Doing this in the body
// destroys the layers while the graph's members and its base class are still whole.
CGraphWnd::~CGraphWnd() {
    // Layers first: their curves unbind from the columns.
    while (layers_.size() > 1) layers_.pop_back();
}

// The search starts at 1, so the result 0 means that the layer does not belong to this graph.
int CGraphWnd::IndexOf(const CLayerWnd* layer) const {
    for (int i = 1; i <= layer_count(); ++i)
        if (layers_[static_cast<std::size_t>(i)].layer.get() == layer) return i;
    return 0;
}

// Returns 1, not the index of the new layer: callers find it at the end of the list. The default
// axes come last, when the layer has its tree item, its place in the list and is the current one.
int CGraphWnd::AddLayer(int kind, bool default_axes, const std::string& name) {
    LayerEntry e;
    e.layer = std::make_unique<CLayerWnd>(view(), this, kind);
    e.visible = 2;
    e.kind = kind;
    e.name = name;
    // Only a layer without a name uses up a number. The counter is raised first: at 2, the title
    // is made with 3 and the counter stays at 3.
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++layer_counter, "Layer");
    e.layer->name = e.name;
    e.item = InsertTreeItem(e.name, LayerIcon(kind, false), tree_item, glemmar::TVI_SORT);
    e.layer->tree_item = e.item;
    layers_.push_back(std::move(e));
    current_ = layer_count();
    layers_.back().layer->CreateDefaultAxes(default_axes);
    return 1;
}

// Index 0 takes all layers, another index just that one, and an index out of range changes nothing
// but still returns 1. In an empty graph index 0 gives the range 1 to 0, so neither loop runs.
int CGraphWnd::DeleteLayers(int index) {
    if (index < 0 || index > layer_count()) return 1;
    const int first = index == 0 ? 1 : index, last = index == 0 ? layer_count() : index;
    // The contents go in a first pass, while all layers are still in the list and have their tree
    // items.
    for (int i = last; i >= first; --i) {
        current_ = i;
        layer(i)->DeleteAll();
    }
    // Going from the back keeps the remaining indexes right: of three layers, 3 is erased first,
    // and 1 and 2 stay where they were.
    for (int i = last; i >= first; --i) {
        DeleteTreeItem(layers_[static_cast<std::size_t>(i)].item);
        // The layer is taken out of its entry, so it is destroyed at the end of the round, when
        // the list no longer holds that entry.
        std::unique_ptr<CLayerWnd> gone = std::move(layers_[static_cast<std::size_t>(i)].layer);
        layers_.erase(layers_.begin() + i);
    }
    // Indexes may have shifted, so no layer is current now, and commands go to the graph's own
    // handlers until one is chosen.
    current_ = 0;
    return 1;
}

// Visibility is 1 for hidden and 2 for shown. The entry's value is the one DrawLayers tests, so it
// has to change along with the layer's contents and the icon.
int CGraphWnd::HideLayers(int index) {
    if (index < 0 || index > layer_count()) return 1;
    const int first = index == 0 ? 1 : index, last = index == 0 ? layer_count() : index;
    for (int i = first; i <= last; ++i) {
        current_ = i;
        LayerEntry& e = layers_[static_cast<std::size_t>(i)];
        e.layer->HideAll();
        SetTreeIcon(e.item, LayerIcon(e.kind, true));
        e.visible = 1;
    }
    return 1;
}

int CGraphWnd::ShowLayers(int index) {
    if (index < 0 || index > layer_count()) return 1;
    const int first = index == 0 ? 1 : index, last = index == 0 ? layer_count() : index;
    for (int i = first; i <= last; ++i) {
        current_ = i;
        LayerEntry& e = layers_[static_cast<std::size_t>(i)];
        e.layer->ShowAll();
        SetTreeIcon(e.item, LayerIcon(e.kind, false));
        e.visible = 2;
    }
    return 1;
}

// Layers are painted from 1 upwards, so a later one lies over the earlier ones. An index out of
// range matches no layer and draws nothing.
int CGraphWnd::DrawLayers(int index) {
    for (int i = 1; i <= layer_count(); ++i) {
        if ((index != 0 && i != index) || layer_entry(i).visible != 2) continue;
        current_ = i;
        layer(i)->DrawLayer();
    }
    return 1;
}

// Unlike DrawLayers this does not test the visibility, so hidden layers are invalidated too.
int CGraphWnd::InvalidateLayers(int index) {
    for (int i = 1; i <= layer_count(); ++i) {
        if (index != 0 && i != index) continue;
        current_ = i;
        layer(i)->InvalidateLayer();
    }
    return 1;
}

// Mode 0 gives the graph a first layer of its own kind with default axes. In any other mode it
// stays without layers, as Load needs it, since Load appends to the list.
int CGraphWnd::InitNew(int mode) {
    if (mode == 0) AddLayer(graph_kind_, true, "");
    return 1;
}

int CGraphWnd::Draw(int mode) {
    // Labels of marker lines go where their lines are drawn now (the texts
    // come after the graph in the page's order).
    FollowMarkerLabels();
    PageDC* dc = GetPageDC();
    if (dc == nullptr || mode < 0) return 1;
    QPainter& p = dc->painter();
    const CRect r = GetRegionRect();
    // Saving the painter's state keeps the frame's pen and brush from carrying over into the
    // layers' drawing.
    p.save();
    p.setPen(PagePen(frame.border_style, Points(frame.border_width), frame.border_color));
    p.setBrush(PageBrush(frame.filled == 1, frame.hatch, frame.fill_color, dc->mapping().scale));
    // Normalizing swaps the edges where needed, so width and height are not negative even for a
    // rectangle held the other way round.
    const QRectF box = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
    if (graph_kind_ == 2) p.drawEllipse(box);
    else p.drawRect(box);
    p.restore();
    // The layers follow the frame because a filled frame would cover them.
    DrawLayers(0);
    return 1;
}

// Joins the label boxes of the shown axes in the shown layers: boxes from 100 to 160 and from 300
// to 340 give 100 to 340. An all-zero box counts as no label, and the first real box replaces the
// zero start value instead of being joined with it. With no labels the result is all zero.
CRect CGraphWnd::LabelExtent() const {
    CRect all{};
    bool any = false;
    for (int i = 1; i <= layer_count(); ++i) {
        if (layer_entry(i).visible != 2) continue;
        const CLayerWnd* l = layer(i);
        for (int a = 1; a <= l->axis_count(); ++a) {
            if (l->axis_entry(a).visible != 2) continue;
            const CRect e = l->axis(a)->label_box();
            if (e.left == 0 && e.right == 0 && e.top == 0 && e.bottom == 0) continue;
            all = any ? UnionRect(all, e) : e;
            any = true;
        }
    }
    return all;
}

// Returns 0 when the dialog is cancelled, which lets the menu command skip the repaint.
int CGraphWnd::EditProperties() {
    CRectProperties dialog(frame);
    if (dialog.exec() != QDialog::Accepted) return 0;
    frame = dialog.style();
    return 1;
}

// Layers are added to those the target already has. A target that is not a graph is left as it is.
void CGraphWnd::CopyTo(CRegionWnd& target) const {
    auto* other = dynamic_cast<CGraphWnd*>(&target);
    if (other == nullptr) return;
    other->frame = frame;
    other->graph_kind_ = graph_kind_;
    for (int i = 1; i <= layer_count(); ++i) {
        const LayerEntry& e = layer_entry(i);
        // The copy gets default axes because CLayerWnd::CopyTo expects a target layer that has
        // them.
        other->AddLayer(e.kind, true, e.name);
        // This reference holds only until the next AddLayer, which may move the list in memory.
        LayerEntry& t = other->layers_.back();
        t.rect = e.rect;
        t.name = e.name;
        t.visible = e.visible;
        e.layer->CopyTo(*t.layer);
    }
    // Set last, since AddLayer raises the target's counter for a layer with an empty name.
    other->layer_counter = layer_counter;
}

// Tree items and the current layer are not stored. Load reads these fields in the same order, so a
// change here needs the same change there and in kLayerEntryBytes.
void CGraphWnd::Store(platform::Archive& archive) const {
    frame.Store(archive);
    archive << static_cast<std::int32_t>(graph_kind_) << static_cast<std::int32_t>(layer_count());
    for (int i = 1; i <= layer_count(); ++i) {
        const LayerEntry& e = layer_entry(i);
        StoreRect(archive, e.rect);
        archive << static_cast<std::int32_t>(e.visible) << static_cast<std::int32_t>(e.kind) << e.name;
        e.layer->StoreAxes(archive);
        e.layer->StoreCurves(archive);
    }
    archive << static_cast<std::int32_t>(layer_counter);
}

void CGraphWnd::Load(platform::Archive& archive, const std::string& what) {
    frame.Load(archive);
    graph_kind_ = ReadCode(archive, what, "graph kind", {1, 2});
    // ReadCount is given the least size of a layer entry, 16 + 4 + 4 + 1 + 4 * 4 = 41 bytes, and a
    // ceiling of 10000 layers.
    const std::int32_t n = ReadCount(archive, what, "layer count", kLayerEntryBytes, 10000);
    for (std::int32_t i = 1; i <= n; ++i) {
        const CRect rect = ReadRect(archive);
        const std::string at = what + ", layer " + std::to_string(i);
        const std::int32_t visible = ReadCode(archive, at, "layer visibility", {1, 2});
        const std::int32_t kind = ReadCode(archive, at, "layer kind", {1, 2});
        const std::string name = archive.read_string();
        // No default axes are asked for, because LoadAxes brings the stored ones.
        AddLayer(kind, false, name);
        LayerEntry& e = layers_.back();
        e.rect = rect;
        e.visible = visible;
        e.kind = kind;
        e.name = name;
        const std::string layer_what = at + " (\"" + name + "\")";
        e.layer->LoadAxes(archive, layer_what);
        e.layer->LoadCurves(archive, layer_what);
        // AddLayer has set up the layer as shown. Hiding waits until axes and curves are loaded,
        // so that it reaches them as well as the icon. The layer just added is the last one, so
        // its index is layer_count().
        if (visible == 1) HideLayers(layer_count());
    }
    // The stored value replaces whatever AddLayer counted for layers with empty names.
    layer_counter = archive.read_int32();
}

namespace {

// The characters of a one-line text region, "" for any other.
std::string PlainText(const CTextWnd& region) {
    if (region.text.lines.size() != 1 || !region.text.lines.front()) return {};
    const CCharLine& line = *region.text.lines.front();
    std::string text;
    for (int k = 0; k < line.GetCount(); ++k) text += static_cast<char>(line.GetChar(k));
    // A line holds a blank before its first character.
    const auto first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    // For " EF" first is 1 and last is 2, so two characters are taken and "EF" is left. A line of
    // blanks only gives "".
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

// Works in two steps: it computes where each marker line stands now, then shifts the page texts
// that carry a line's name by keeping their distance from it. Polar graphs and graphs without a
// page are passed over.
void CGraphWnd::FollowMarkerLabels() {
    CPageCtrl* page = editor();
    if (page == nullptr || graph_kind_ == 2) return;
    const CRect graph = GetRegionRect();
    // Where each named marker line stands in the graph now and stood when
    // its label last followed it.  Overlaid layers carry copies of one
    // line (the bands' and the weights' Fermi level), which move together:
    // the label follows the first, once.
    struct Marker {
        // Both points are measured from the graph's top left corner. The earlier one is empty at
        // the first look, when no move can be told yet.
        CPoint now;
        std::optional<CPoint> before;
        CAxisWnd* axis;
    };
    std::vector<std::pair<std::string, Marker>> markers;
    for (int l = 1; l <= layer_count(); ++l) {
        CLayerWnd* lw = layer(l);
        // These stay null when the layer has no axis of that role. They point into the axes' own
        // data, so no axis may be added or deleted while they are in use.
        const AxisData* argument = nullptr;
        const AxisData* function = nullptr;
        for (int a = 1; a <= lw->axis_count(); ++a) {
            if (lw->axis(a)->data.role == kRoleArgumentAxis) argument = &lw->axis(a)->data;
            if (lw->axis(a)->data.role == kRoleFunctionAxis) function = &lw->axis(a)->data;
        }
        for (int a = 1; a <= lw->axis_count(); ++a) {
            CAxisWnd* axis = lw->axis(a);
            const AxisData& marker = axis->data;
            // The test for an empty name matters: PlainText gives "" for blank texts and texts of
            // several lines, which would then all pass as labels of a nameless line.
            if (marker.role != kRoleAuxiliaryAxis || marker.kind != kCartesianAxis || marker.pos_units != 1 ||
                marker.name.empty())
                continue;
            // The end points are computed on a copy, so looking leaves the axis unchanged. If that
            // fails, followed_start keeps the last position that could be computed.
            AxisData moved = marker;
            if (!ComputeCartesianEndPoints(moved, graph, argument, function)) continue;
            // Where the line stands in the graph: the first look only notes it,
            // and a move of the graph itself moves nothing here (the page
            // moves its texts with it where it does).
            const CPoint now{moved.p0.x - graph.left, moved.p0.y - graph.top};
            // The old position must be read before it is overwritten. It is renewed for the copies
            // in overlaid layers too, although only the first line of a name enters the list.
            const std::optional<CPoint> before = axis->followed_start;
            axis->followed_start = now;
            const bool known = std::any_of(markers.begin(), markers.end(),
                                           [&](const auto& m) { return m.first == marker.name; });
            if (!known) markers.emplace_back(marker.name, Marker{now, before, axis});
        }
    }
    // Its label lies on or beside the graph.
    const CRect near{graph.left - graph.Width() / 4, graph.top - graph.Height() / 4, graph.right + graph.Width() / 4,
                     graph.bottom + graph.Height() / 4};
    for (const auto& [name, marker] : markers) {
        for (int i = 1; i <= page->count(); ++i) {
            if (page->entry(i).kind != kRegionText) continue;
            auto* text = dynamic_cast<CTextWnd*>(page->region(i));
            if (text == nullptr || PlainText(*text) != name) continue;
            const CRect box = text->GetRegionRect();
            const CPoint centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
            // The centre of the text decides, so a label may stick out. For a graph from 100 to
            // 500 a quarter of the width, 100, is added on both sides, and centres from 0 to 600
            // pass.
            if (centre.x < near.left || centre.x > near.right || centre.y < near.top || centre.y > near.bottom) continue;
            // A line that has not moved leaves its text alone, so a plain repaint shifts nothing.
            if (!marker.before || (marker.now.x == marker.before->x && marker.now.y == marker.before->y)) continue;
            // The first move notes where the label stood from its line
            // before; it keeps that place beside the line from then on.
            if (!marker.axis->label_offset)
                marker.axis->label_offset =
                    CPoint{box.left - (graph.left + marker.before->x), box.top - (graph.top + marker.before->y)};
            // With the graph's left edge at 100, a line that stood at 50 and a label at 160, the
            // offset is 160 - 150 = 10. When the line moves to 80, it stands at 180 on the page
            // and the label goes to 190.
            const CPoint line{graph.left + marker.now.x, graph.top + marker.now.y};
            CRect placed{line.x + marker.axis->label_offset->x, line.y + marker.axis->label_offset->y, 0, 0};
            placed.right = placed.left + box.Width();
            placed.bottom = placed.top + box.Height();
            // A line at the frame's edge keeps its label on the paper, inside
            // the frame beside it.
            if (box.Height() <= graph.Height()) {
                // The push is vertical only. In a graph from 200 to 600, a label at 590 to 620
                // gets -20 and ends at 570 to 600. A label taller than the graph could not meet
                // both edges and is left out by the test above.
                const int push = placed.top < graph.top ? graph.top - placed.top
                                 : placed.bottom > graph.bottom ? graph.bottom - placed.bottom : 0;
                placed.top += push;
                placed.bottom += push;
            }
            text->SetRegionRect(placed);
        }
    }
}

bool CGraphWnd::HasProjectExtras() const {
    for (int i = 1; i <= layer_count(); ++i)
        if (layer(i)->shares_axes) return true;
    return false;
}

// Writes the layer count and then one mark of 0 or 1 for each layer, in list order. The count lets
// the reader check that the marks fit the graph.
void CGraphWnd::StoreProjectExtras(platform::Archive& archive) const {
    archive << static_cast<std::int32_t>(layer_count());
    for (int i = 1; i <= layer_count(); ++i) archive << static_cast<std::int32_t>(layer(i)->shares_axes ? 1 : 0);
}

// The layers must exist already, as the marks are matched to them by position alone.
void CGraphWnd::LoadProjectExtras(platform::Archive& archive, const std::string& what) {
    const std::int32_t n = archive.read_int32();
    if (n != layer_count())
        throw platform::ArchiveError(what + ": the axis sharing names " + std::to_string(n) + " layers, the graph has " +
                                     std::to_string(layer_count()));
    // The marks are collected first and applied after the last one has passed, so a bad mark
    // throws before any layer has changed.
    std::vector<bool> shares;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t flag = archive.read_int32();
        if (flag != 0 && flag != 1)
            throw platform::ArchiveError(what + ", layer " + std::to_string(i) + ": " + std::to_string(flag) +
                                         " is not an axis sharing mark");
        shares.push_back(flag == 1);
    }
    for (int i = 1; i <= n; ++i) layer(i)->shares_axes = shares[static_cast<std::size_t>(i - 1)];
}

// Replaces the whole content of the graph. The counter starts again at 0, so the first received
// layer without a name is titled with number 1.
void CGraphWnd::ImportData(const ImportedGraph& graph, int, const ImportedSource& source) {
    DeleteLayers(0);
    layer_counter = 0;
    for (std::size_t j = 0; j < graph.layers.size(); ++j) {
        const ImportedLayer& received = graph.layers[j];
        AddLayer(received.kind, true, received.name);
        current_ = layer_count();
        layer(current_)->ImportData(received, static_cast<int>(j) + 1, source);
    }
    // Layers laid over the first one on the same argument and function
    // scales show one picture: they keep sharing their axes.
    const auto overlays = [&](const CLayerWnd& a, const CLayerWnd& b) {
        // The axis counts are tested before the scales, because axis(2) throws when the layer has
        // fewer than two axes.
        return a.kind() == b.kind() && a.axis_count() >= 2 && b.axis_count() >= 2 &&
               SameScale(a.axis(1)->data, b.axis(1)->data) && SameScale(a.axis(2)->data, b.axis(2)->data);
    };
    // This runs after all layers are imported, when their scales are set. Comparison is with layer
    // 1 alone: if layers 2 and 3 match each other but not layer 1, neither is marked.
    for (int i = 2; i <= layer_count(); ++i)
        if (overlays(*layer(1), *layer(i))) layer(1)->shares_axes = layer(i)->shares_axes = true;
}

// Falls back to layer 1 when no layer is current, as after DeleteLayers. A graph without layers
// has no drop target.
HTREEITEM CGraphWnd::DropTargetItem() const {
    if (layer_count() == 0) return nullptr;
    return layer(current_ >= 1 && current_ <= layer_count() ? current_ : 1)->tree_item;
}

// An item deep in a layer's branch is first traced up to the child directly below the graph's
// item, and that child is looked up. Callers take 0 to mean that no layer is concerned.
int CGraphWnd::LayerOfItem(HTREEITEM item) const {
    const HTREEITEM child = ChildBelow(item, tree_item);
    if (child == nullptr) return 0;
    for (int i = 1; i <= layer_count(); ++i)
        if (layer_entry(i).item == child) return i;
    return 0;
}

void CGraphWnd::ShowContextMenu(HTREEITEM item) {
    if (const int i = LayerOfItem(item)) {
        // The layer becomes current before its menu opens, so commands sent through the graph
        // reach the layer that was clicked.
        current_ = i;
        layer(i)->ShowContextMenu(item);
        return;
    }
    QMenu menu;
    QMenu* add = menu.addMenu(QStringLiteral("&Add Layer"));
    AddCommand(*add, QStringLiteral("&Cartesian"), ID_ADD_CARTESIAN_LAYER);
    AddCommand(*add, QStringLiteral("&Polar"), ID_ADD_POLAR_LAYER);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_SELECT_GRAPH);
    AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_GRAPH);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_GRAPH);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_GRAPH_PROPERTIES);
    // The choice goes straight to the base class. Through the graph's own OnCmdMsg the current
    // layer would be asked first, although this menu belongs to the graph.
    if (const int id = RunPopup(menu, QCursor::pos())) platform::ui::CommandTarget::OnCmdMsg(id, nullptr);
}

void CGraphWnd::ActivateTreeItem(HTREEITEM item) {
    if (const int i = LayerOfItem(item)) {
        current_ = i;
        layer(i)->ActivateTreeItem(item);
        return;
    }
    platform::ui::CommandTarget::OnCmdMsg(ID_GRAPH_PROPERTIES, nullptr);
}

void CGraphWnd::RenameFromTreeItem(HTREEITEM item) {
    const int i = LayerOfItem(item);
    if (i == 0) {
        name = TreeText(item);
        return;
    }
    current_ = i;
    LayerEntry& e = layers_[static_cast<std::size_t>(i)];
    // The layer's name is held both in the entry and in the layer, and the two must stay equal:
    // Store writes the entry's. For an item further down, such as an axis, only the layer has to
    // act.
    if (item == e.item) {
        e.name = TreeText(item);
        e.layer->name = e.name;
    }
    e.layer->RenameFromTreeItem(item);
}

// A drop needs a layer to receive it, so a target outside the layers gives 0. Even this query
// makes the layer under the target the current one.
int CGraphWnd::CanDropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) {
    const int i = LayerOfItem(target);
    if (i == 0) return 0;
    current_ = i;
    return layer(i)->CanDropTreeItem(source, dragged, target);
}

int CGraphWnd::DropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) {
    const int i = LayerOfItem(target);
    if (i == 0) return 0;
    current_ = i;
    return layer(i)->DropTreeItem(source, dragged, target);
}

// Goes from the topmost layer down and does not stop at the first one that takes the click, so
// overlaid layers all get it.
bool CGraphWnd::OfferMouse(const PageMouse& mouse) {
    bool taken = false;
    // Hidden layers take clicks too.
    for (int i = layer_count(); i >= 1; --i) {
        current_ = i;
        if (layer(i)->OfferMouse(mouse)) taken = true;
    }
    return taken;
}

bool CGraphWnd::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    // The range is checked because SetCurrentLayer accepts any number. A command that the layer
    // does not take falls through to the graph's handlers.
    if (current_ > 0 && current_ <= layer_count() && layer(current_)->OnCmdMsg(id, ui)) return true;
    return platform::ui::CommandTarget::OnCmdMsg(id, ui);
}

// Layer kind 1 is cartesian and 2 polar, and both can be added to a graph of either kind. The
// handlers hold the graph's own pointer, so they are valid only as long as the graph lives.
void CGraphWnd::RegisterCommands() {
    OnCommand(ID_ADD_CARTESIAN_LAYER, [this] {
        AddLayer(1, true, "");
        Redraw();
    });
    OnCommand(ID_ADD_POLAR_LAYER, [this] {
        AddLayer(2, true, "");
        Redraw();
    });
    OnCommand(ID_DELETE_GRAPH, [this] { OnDelete(); });
    // The new name is not handled here; RenameFromTreeItem takes it from the tree item.
    OnCommand(ID_RENAME_GRAPH, [] { EditCaretLabel(); });
    OnCommand(ID_GRAPH_PROPERTIES, [this] {
        if (EditProperties() != 0) Redraw();
    });
    OnCommand(ID_SELECT_GRAPH, [this] { OnSelect(); });
}

// Both region kinds are built by the same class. The kind handed to the factory becomes
// graph_kind_, which decides the shape of the frame and the kind of the first layer.
void RegisterGraphRegions() {
    RegisterRegionKind(kRegionGraph, {"Graph", "TRV_ICON_GRAPH", true, [](CPlot2DView* v, CPageCtrl* e, int kind) {
                                          return std::make_unique<CGraphWnd>(v, e, kind);
                                      }});
    RegisterRegionKind(kRegionPolarGraph, {"Polar Graph", "TRV_ICON_GRAPHP", true, [](CPlot2DView* v, CPageCtrl* e, int kind) {
                                               return std::make_unique<CGraphWnd>(v, e, kind);
                                           }});
}

}  // namespace trevik
