/*
 * Builds and runs one coordinate layer of a 3D graph: the axes and data objects it owns, their
 * tree items, and their drawing, saving, copying and importing. Axes and objects sit in two
 * vectors that are addressed from 1 elsewhere in the code, where 0 means the whole vector. AddAxis
 * and AddObject are the way in for loading, copying, importing and dropping alike, so a new entry
 * gets its name, tree item and placement in one order. The first three axes define the frame that
 * surfaces are built in, which makes axis order matter. An entry's state is 1 when hidden and 2
 * when shown.
 */
#include "trevik/graphs3d/layer3d_wnd.h"

#include "lorvex/notations.h"
#include "platform/archive.h"
#include "glemmar/import_objects.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/surf3d_wnd.h"
#include "trevik/graphs3d/surface_wnd.h"

namespace trevik {

namespace {

// One row of the axis tables below, in the order in which AddAxis takes its arguments.
struct DefaultAxis {
    int role, orientation, kind;
};

// Gives the axes a new layer starts with: three for cartesian, eight for polar, seven for
// cylinder. The first three rows must stay first, because Frame and AdjustAxesToData read axes 1
// to 3 as the coordinate axes. A kind that is neither polar nor cylinder falls back to the
// cartesian table.
const std::vector<DefaultAxis>& DefaultAxes(int layer_kind) {
    static const std::vector<DefaultAxis> kCartesian = {{1, 1, 1}, {1, 9, 3}, {1, 5, 2}};
    static const std::vector<DefaultAxis> kPolar = {{1, 0, 5}, {1, 1, 6}, {1, 5, 4}, {2, 2, 4},
                                                    {2, 3, 4}, {2, 1, 4}, {2, 4, 4}, {2, 6, 4}};
    static const std::vector<DefaultAxis> kCylinder = {{1, 3, 5}, {1, 8, 4}, {1, 15, 3}, {2, 9, 4},
                                                       {2, 4, 5}, {2, 12, 4}, {2, 13, 4}};
    if (layer_kind == kPolarLayer) return kPolar;
    if (layer_kind == kCylinderLayer) return kCylinder;
    return kCartesian;
}

// Phi and theta share one icon pair and the radial axis has its own; a kind not named here gets
// the cartesian pair.
const char* AxisIcon(int kind, bool hidden) {
    if (kind == kAxisPhi || kind == kAxisTheta) return hidden ? "TRV_ICON_PAXIS_HIDDEN" : "TRV_ICON_PAXIS";
    if (kind == kAxisRadial) return hidden ? "TRV_ICON_RAXIS_HIDDEN" : "TRV_ICON_RAXIS";
    return hidden ? "TRV_ICON_CAXIS_HIDDEN" : "TRV_ICON_CAXIS";
}

const char* ObjectWord(int kind) {
    if (kind == kCurve3DObject) return "Curve";
    if (kind == kCrossSectionObject) return "Cross-Section";
    return "Surface";
}

std::string NotAvailable(int kind) {
    return "The data object kind " + std::to_string(kind) + " is none.";
}

// The range [first, last] of `from` and `to` in one order.
template <class T>
void Range(int from, int count, T visit) {
    // A from of 0 selects 1 to count, while another value selects that single entry. With count 3,
    // from 0 visits 3, 2, 1 and from 2 visits only 2; from 0 with count 0 visits nothing. A
    // nonzero from is not compared with count, so the caller must pass an existing position.
    const int first = from == 0 ? 1 : from, last = from == 0 ? count : from;
    // The walk goes downwards because the visitors in RemoveAxes and RemoveObjects erase the entry
    // they are given; going upwards would shift the entries still to be visited.
    for (int i = last; i >= first; --i) visit(i);
}

}  // namespace

// The name depends on the layer only for kAxisY, which is "Vertical Axis" in a cylinder layer and
// has no name in a polar one. An empty result tells AddAxis to make a numbered name instead.
std::string AxisKindName(int axis_kind, int layer_kind) {
    switch (axis_kind) {
    case kAxisX: return "X Axis";
    case kAxisZ: return "Z Axis";
    case kAxisY: return layer_kind == kCartesianLayer ? "Y Axis" : layer_kind == kCylinderLayer ? "Vertical Axis" : "";
    case kAxisRadial: return "Radial Axis";
    case kAxisPhi: return "Phi Axis";
    case kAxisTheta: return "Theta Axis";
    default: return "";
    }
}

CLayer3DWnd::CLayer3DWnd(CGraph3DWnd* graph, int kind) : graph_(graph), kind_(kind) {}

// Releases the objects before the axes, whatever order the two members are declared in.
CLayer3DWnd::~CLayer3DWnd() {
    objects_.clear();
    axes_.clear();
}

// The origin is set in either case; with defaults at 0 the layer stays without axes, to be filled
// later. A nonzero value is also handed to each axis as its placement hint.
void CLayer3DWnd::InitLayer(int defaults) {
    Origin = GetGraphOrigin(kind_, graph_->DefaultCorners());
    if (defaults == 0) return;
    for (const DefaultAxis& a : DefaultAxes(kind_)) AddAxis(a.role, a.orientation, a.kind, "", defaults);
}

// Creates an axis, names it, links it to the tree and appends it, so callers can reach it through
// axes_.back() right afterwards. The result is always 1, unlike AddObject, which can refuse a
// kind.
int CLayer3DWnd::AddAxis(int role, int orientation, int kind, const std::string& name, int place) {
    AxisEntry e;
    e.axis = std::make_unique<CAxis3DWnd>(graph_->owner(), graph_, graph_->container(), this, role, orientation, kind);
    e.role = role;
    e.orientation = orientation;
    e.kind = kind;
    e.name = name.empty() ? AxisKindName(kind, kind_) : name;
    // The counter moves only when neither the caller nor AxisKindName supplied a name, so named
    // axes use up no numbers.
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++AxisNameCounter, "Axis");
    e.axis->Name = e.name;
    // Without a host or a layer item the axis is still created, just without a tree item; the
    // other methods therefore test the item before using it.
    if (SceneServices* host = graph_->services(); host != nullptr && TreeItem != nullptr) {
        e.item = host->InsertTreeItem(TreeItem, e.name, AxisIcon(kind, false));
        e.axis->TreeItem = e.item;
    }
    // The pointer is taken before the entry is moved into the vector, since e.axis is empty
    // afterwards. The axis itself stays where it is on the heap, so the pointer remains good.
    CAxis3DWnd* axis = e.axis.get();
    axes_.push_back(std::move(e));
    axis->PlaceInRect({}, place);
    return 1;
}

int CLayer3DWnd::AddObject(int kind, const std::string& name, int place) {
    std::unique_ptr<CSurfaceWnd> object;
    if (kind == kCrossSectionObject)
        object = std::make_unique<CCross3DWnd>(graph_->owner(), graph_, graph_->container(), this);
    else if (kind == kSurfaceObject)
        object = std::make_unique<CSurf3DWnd>(graph_->owner(), graph_, graph_->container(), this);
    else if (kind == kCurve3DObject)
        object = std::make_unique<CCurve3DWnd>(graph_->owner(), graph_, graph_->container(), this);
    // An unknown kind leaves here before a name, a number or a tree item has been used, so a
    // refused call changes nothing in the layer.
    if (object == nullptr) return 0;
    ObjectEntry e;
    e.kind = kind;
    e.name = name;
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++ObjectNameCounter, ObjectWord(kind));
    object->Name = e.name;
    SceneServices* host = graph_->services();
    if (host != nullptr && TreeItem != nullptr) {
        e.item = host->InsertTreeItem(TreeItem, e.name, "TRV_ICON_SURFACE");
        object->TreeItem = e.item;
    }
    e.object = std::move(object);
    CSurfaceWnd* made = e.object.get();
    objects_.push_back(std::move(e));
    // Placement comes after the entry is in objects_ and may set the object's defaults; CSurf3DWnd
    // sets its LayerMapping there. Callers that want another mapping must assign it after
    // AddObject returns.
    made->PlaceInRect({}, place);
    if (host != nullptr) host->RefreshConnectionLists();
    return 1;
}

// Removes one axis, or all of them for 0. The display lists and the tree item go first, because
// both are reached through the entry and e no longer refers to it once erase has run.
void CLayer3DWnd::RemoveAxes(int from) {
    SceneServices* host = graph_->services();
    Range(from, AxisCount(), [&](int i) {
        AxisEntry& e = AxisAt(i);
        e.axis->DeleteGLLists();
        if (host != nullptr && e.item != nullptr) host->DeleteTreeItem(e.item);
        axes_.erase(axes_.begin() + (i - 1));
    });
}

void CLayer3DWnd::RemoveObjects(int from) {
    SceneServices* host = graph_->services();
    Range(from, ObjectCount(), [&](int i) {
        ObjectEntry& e = ObjectAt(i);
        e.object->DeleteGLLists();
        if (host != nullptr && e.item != nullptr) host->DeleteTreeItem(e.item);
        objects_.erase(objects_.begin() + (i - 1));
    });
    // Refreshed once after the whole range, not for each object removed.
    if (host != nullptr) host->RefreshConnectionLists();
}

void CLayer3DWnd::RemoveAll() {
    RemoveAxes(0);
    RemoveObjects(0);
}

void CLayer3DWnd::MarkAxesHidden(int from) {
    SceneServices* host = graph_->services();
    Range(from, AxisCount(), [&](int i) {
        AxisEntry& e = AxisAt(i);
        // The icon needs a host and an item, but the state below is set without them, so hiding
        // works in a layer that has no tree.
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, AxisIcon(e.kind, true));
        e.state = 1;
    });
}

void CLayer3DWnd::MarkAxesShown(int from) {
    SceneServices* host = graph_->services();
    Range(from, AxisCount(), [&](int i) {
        AxisEntry& e = AxisAt(i);
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, AxisIcon(e.kind, false));
        e.state = 2;
    });
}

void CLayer3DWnd::MarkObjectsHidden(int from) {
    SceneServices* host = graph_->services();
    Range(from, ObjectCount(), [&](int i) {
        ObjectEntry& e = ObjectAt(i);
        // The object is told as well as marked, which the axes are not; the state alone is what
        // Draw and DrawUnlit test.
        e.object->NotifyHidden();
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, "TRV_ICON_SURFACE_HIDDEN");
        e.state = 1;
    });
}

void CLayer3DWnd::MarkObjectsShown(int from) {
    SceneServices* host = graph_->services();
    Range(from, ObjectCount(), [&](int i) {
        ObjectEntry& e = ObjectAt(i);
        e.object->NotifyShown();
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, "TRV_ICON_SURFACE");
        e.state = 2;
    });
}

void CLayer3DWnd::MarkHidden() {
    MarkAxesHidden(0);
    MarkObjectsHidden(0);
}

void CLayer3DWnd::MarkShown() {
    MarkAxesShown(0);
    MarkObjectsShown(0);
}

// State 1 is the only one that keeps an entry from being drawn. Axes go before objects, both here
// and in DrawUnlit.
void CLayer3DWnd::Draw(double t, CSceneView* view) {
    for (AxisEntry& e : axes_)
        if (e.state != 1) e.axis->Draw(t, view);
    for (ObjectEntry& e : objects_)
        if (e.state != 1) e.object->Draw(t, view);
}

void CLayer3DWnd::DrawUnlit(double t, CSceneView* view) {
    for (AxisEntry& e : axes_)
        if (e.state != 1) e.axis->DrawUnlit(t, view);
    for (ObjectEntry& e : objects_)
        if (e.state != 1) e.object->DrawUnlit(t, view);
}

// Replaces the target's axes and objects by fresh ones made through its own AddAxis and AddObject,
// then copies the contents over, so the copies belong to the target's graph and tree.
void CLayer3DWnd::CopyTo(CLayer3DWnd& target) const {
    target.RemoveAxes(0);
    for (const AxisEntry& e : axes_) {
        target.AddAxis(e.role, e.orientation, e.kind, e.name, 0);
        e.axis->CopyAxisTo(*target.axes_.back().axis);
    }
    // Assigned after the loop because AddAxis may have advanced the target's counter. The object
    // counter below needs this even more, as those objects are added without a name and each takes
    // a number.
    target.AxisNameCounter = AxisNameCounter;
    target.RemoveObjects(0);
    for (const ObjectEntry& e : objects_) {
        if (target.AddObject(e.kind, "", 0) == 0) continue;
        ObjectEntry& made = target.objects_.back();
        e.object->CopySurfaceTo(*made.object);
        made.name = e.name;
        made.object->Name = e.name;
    }
    target.ObjectNameCounter = ObjectNameCounter;
}

// The order of the fields is the file format and must match Load step by step: axis count, axes,
// axis counter, object count, objects, object counter.
void CLayer3DWnd::Store(platform::Archive& a) {
    a << static_cast<std::int32_t>(axes_.size());
    for (AxisEntry& e : axes_) {
        a << e.state << e.role << e.orientation << e.kind << e.name;
        e.axis->Store(a);
    }
    a << AxisNameCounter << static_cast<std::int32_t>(objects_.size());
    for (ObjectEntry& e : objects_) {
        a << e.state << e.kind << e.name;
        e.object->Store(a);
    }
    a << ObjectNameCounter;
}

void CLayer3DWnd::Load(platform::Archive& a) {
    const std::string what = "the layer \"" + Name + "\"";
    RemoveAxes(0);
    const std::int32_t axes = a.read_int32();
    // Rejects a count that cannot be true before creating any axis, reckoning at least 20 bytes
    // for each. A count of 10 with 150 bytes left needs 200 and throws. The product is formed in
    // 64 bits so that a large count cannot wrap round and pass.
    if (axes < 0 || static_cast<std::uint64_t>(axes) * 20 > a.remaining())
        throw platform::ArchiveError(what + ": the axis count " + std::to_string(axes) + " does not fit the data that follow");
    for (std::int32_t i = 0; i < axes; ++i) {
        std::int32_t state = 0, role = 0, orientation = 0, kind = 0;
        a >> state >> role >> orientation >> kind;
        const std::string name = a.read_string();
        if (state != 1 && state != 2) throw platform::ArchiveError(what + ": the axis state " + std::to_string(state) + " is none");
        if (kind < 1 || kind > 6) throw platform::ArchiveError(what + ": the axis kind " + std::to_string(kind) + " is none");
        AddAxis(role, orientation, kind, name, 0);
        AxisEntry& e = axes_.back();
        e.state = state;
        e.axis->Load(a);
        // AxisCount() is the position of the axis just added, so only that one is marked and gets
        // the hidden icon.
        if (state == 1) MarkAxesHidden(AxisCount());
    }
    // Read after the axes, so the stored number replaces whatever AddAxis counted while loading.
    a >> AxisNameCounter;
    RemoveObjects(0);
    const std::int32_t objects = a.read_int32();
    if (objects < 0 || static_cast<std::uint64_t>(objects) * 12 > a.remaining())
        throw platform::ArchiveError(what + ": the object count " + std::to_string(objects) + " does not fit the data that follow");
    for (std::int32_t i = 0; i < objects; ++i) {
        std::int32_t state = 0, kind = 0;
        a >> state >> kind;
        const std::string name = a.read_string();
        if (state != 1 && state != 2) throw platform::ArchiveError(what + ": the object state " + std::to_string(state) + " is none");
        // The kind is checked by AddObject itself, whose 0 becomes an error here; CopyTo and
        // ImportObjects skip such an object instead.
        if (AddObject(kind, name, 0) == 0) throw platform::ArchiveError(what + ", object \"" + name + "\": " + NotAvailable(kind));
        ObjectEntry& e = objects_.back();
        e.state = state;
        e.object->Load(a);
        if (state == 1) MarkObjectsHidden(ObjectCount());
    }
    a >> ObjectNameCounter;
    // AddObject refreshed the lists before the object had read its data, so they are refreshed
    // again now that the contents are there.
    if (SceneServices* host = graph_->services()) host->RefreshConnectionLists();
}

void CLayer3DWnd::RequestRedraw(int code) {
    if (code != 2) return;
    for (ObjectEntry& e : objects_) e.object->UpdateObject(nullptr, 0, 1);
}

LayerFrame CLayer3DWnd::Frame() const {
    LayerFrame f;
    f.kind = kind_;
    f.origin = Origin;
    // Takes at most the first three axes, so a layer with fewer gives a shorter list, and further
    // axes such as the other five of a polar layer play no part.
    for (int i = 1; i <= std::min(3, AxisCount()); ++i) {
        const CAxis3DWnd& a = *AxisAt(i).axis;
        const AxisTicks& g = a.TickGeometry();
        f.axes.push_back({a.Start, a.End, a.From, a.To, g.u, g.b, g.n});
    }
    return f;
}

namespace {

// Holds the chooser in a function-local static, so it exists from the first call on, even if that
// comes during static initialisation.
CreateSurfaceChooser& Chooser() {
    static CreateSurfaceChooser chooser;
    return chooser;
}

}  // namespace

void SetCreateSurfaceChooser(CreateSurfaceChooser chooser) { Chooser() = std::move(chooser); }

// Replaces the layer's objects by those of the import scene and restarts their numbering. Without
// item counts the layer ends up empty.
void CLayer3DWnd::ImportObjects(const glemmar::CImportScene& r, int y, int n, int s) {
    RemoveObjects(0);
    ObjectNameCounter = 0;
    if (r.ItemCounts == nullptr) return;
    const int count = r.ItemCounts->GetVal(y, n, s);
    // Declared outside the loop, so an unrecognised word keeps the kind of the item before it. For
    // "", "CURVE", "?" the first item is skipped and the other two become curves.
    int kind = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string word = r.ItemKinds ? r.ItemKinds->GetVal(i, y, n, s) : std::string();
        if (word == "CURVE") kind = kCurve3DObject;
        else if (word == "SURF") kind = kSurfaceObject;
        else if (word == "CROSS") kind = kCrossSectionObject;
        if (kind == 0) continue;
        if (AddObject(kind, r.ItemNames ? r.ItemNames->GetVal(i, y, n, s) : std::string(), 0) == 0) continue;
        objects_.back().object->ImportSurface(r, ItemPosition{i, y, n, s});
    }
}

bool CLayer3DWnd::HoldsItem(HTREEITEM item) const {
    // Entries without a tree item can hold null, so a null item must be turned away before the
    // comparisons.
    if (item == nullptr) return false;
    if (item == TreeItem) return true;
    for (const AxisEntry& e : axes_)
        if (e.item == item) return true;
    for (const ObjectEntry& e : objects_)
        if (e.item == item || e.object->OwnsItem(item)) return true;
    return false;
}

int CLayer3DWnd::CanDropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) {
    if (target != nullptr && target == TreeItem) return 1;
    for (ObjectEntry& e : objects_)
        if (e.item == target || e.object->OwnsItem(target)) return e.object->CanDropOnItem(owner, dragged, target);
    return 0;
}

// A drop on an object's item goes to that object. A drop on the layer's own item asks the chooser
// what to create, adds it and passes the drop on; without a chooser, or when it declines, nothing
// is added.
int CLayer3DWnd::DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) {
    for (ObjectEntry& e : objects_)
        if (target != nullptr && (e.item == target || e.object->OwnsItem(target))) return e.object->DropOnItem(owner, dragged, target);
    if (target == nullptr || target != TreeItem || !Chooser()) return 0;
    CreateSurfaceChoice choice;
    if (!Chooser()(kind_, choice)) return 0;
    if (AddObject(choice.kind, "", 1) == 0) return 0;
    CSurfaceWnd& made = *objects_.back().object;
    made.CrossSectionValue = choice.f0;
    // Must follow AddObject, whose placement step would otherwise overwrite the chosen codes with
    // the defaults.
    made.LayerMapping = choice.codes;
    return made.DropOnItem(owner, dragged, target);
}

// Collects the data points of the objects as values on the three axes, lets AutoscaleAxes work out
// new scales and writes them back. Returns false with the axes unchanged if there are fewer than
// three, the user declines or no scale is found.
bool CLayer3DWnd::AdjustAxesToData(bool ask) {
    if (AxisCount() < 3) return false;
    if (ask && platform::ask("Adjust layer axis with the new data?", platform::PromptKind::yes_no,
                             platform::PromptSeverity::question) != platform::PromptAnswer::yes)
        return false;
    std::vector<std::array<double, 3>> points;
    for (const ObjectEntry& e : objects_) {
        const CSurfaceWnd& o = *e.object;
        if (!o.has_array(kArgumentRole) || !o.has_array(kFunctionRole)) continue;
        const ColumnNumbers& x = o.array(kArgumentRole);
        const ColumnNumbers& f = o.array(kFunctionRole);
        const auto& c = o.LayerMapping;
        // last_row is an index, so the loop includes it, and the shorter of the two arrays sets
        // the limit.
        for (int r = 0; r <= std::min(x.last_row, f.last_row); ++r) {
            if (e.kind == kCrossSectionObject) {
                if (x.width < 3) break;
                points.push_back(ValuesOnAxes(x.at(r, 0), x.at(r, 1), x.at(r, 2), c[0], c[1], c[2]));
            } else {
                if (x.width < 2) break;
                // Each function column is a surface over the same two argument columns: 10 rows
                // and 2 function columns give 20 points. A cross-section takes its three
                // coordinates from the argument array instead.
                for (int s = 0; s < f.width; ++s)
                    points.push_back(ValuesOnAxes(f.at(r, s), x.at(r, 0), x.at(r, 1), c[0], c[1], c[2]));
            }
        }
    }
    std::array<AxisScale, 3> scales{};
    for (int k = 0; k < 3; ++k) {
        const CAxis3DWnd& a = *AxisAt(k + 1).axis;
        // The scales are worked on as copies, so a failed autoscale leaves the axes as they were.
        scales[static_cast<std::size_t>(k)] = {a.From, a.To, a.Step, a.FirstTick, a.LastTick, a.MajorCount};
    }
    if (!AutoscaleAxes(kind_, points, scales)) return false;
    for (int k = 0; k < 3; ++k) {
        CAxis3DWnd& a = *AxisAt(k + 1).axis;
        const AxisScale& s = scales[static_cast<std::size_t>(k)];
        a.From = s.from;
        a.To = s.to;
        a.Step = s.step;
        a.FirstTick = s.first;
        a.LastTick = s.last;
        a.MajorCount = s.major;
        a.UpdateObject(nullptr, -1, 1);
    }
    return true;
}

std::string CLayer3DWnd::LayerInfo() const {
    const char* system = kind_ == kPolarLayer ? "polar" : kind_ == kCylinderLayer ? "cylindric" : "cartesian";
    return Name + ".\nCoordinate system used: " + system;
}

}  // namespace trevik
