/*
 * Holds a graph's box and its layers: draws the frame, the faces and the visible layers, and
 * copies, archives and imports the whole. Layers are numbered from 1 and come into being through
 * AddLayer, whether by default, by copying, loading or import. CompileLists records the box in
 * seven display lists, which stay valid until lists_current_ is cleared. Tree events are offered
 * to the layers' objects first, then matched against layers, axes, objects and columns. Dialogs
 * and menus are supplied from outside through the Set functions near the end.
 */
#include "trevik/graphs3d/graph3d_wnd.h"

#include <GL/gl.h>

#include <cmath>

#include "fenwic/numeric.h"
#include "glemmar/import_objects.h"
#include "lorvex/notations.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/graph3d_import_items.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

// Corner numbers from 1 to 8, listed around the outline of each face so that they form a proper
// polygon. Corner c and corner c + 4 share an edge, which is why {1, 2, 6, 5} is a face and {1, 2,
// 5, 6} would cross itself. Face f of FaceShown and LitFaceNormal is row f - 1.
const int CGraph3DWnd::kFaceCorners[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                             {4, 3, 7, 8}, {1, 4, 8, 5}, {2, 3, 7, 6}};

namespace {

// Any kind that is neither polar nor cylindrical gets the Cartesian icon.
const char* LayerIcon(int kind, bool hidden) {
    if (kind == kPolarLayer) return hidden ? "TRV_ICON_PLAYER_HIDDEN" : "TRV_ICON_PLAYER";
    if (kind == kCylinderLayer) return hidden ? "TRV_ICON_ZLAYER_HIDDEN" : "TRV_ICON_ZLAYER";
    return hidden ? "TRV_ICON_CLAYER_HIDDEN" : "TRV_ICON_CLAYER";
}

// Maps a colour byte to 0 to 1 over 256, with 255 lifted to 256 so that full intensity is exactly
// 1: 128 gives 0.5 and 255 gives 1.0.
double Channel(int c) { return (c == 255 ? 256 : c) / 256.0; }

// (P - Q) x (Q - R), normalised; a zero vector stays zero.
P3 FaceNormal(const P3& p, const P3& q, const P3& r) {
    // With P = (0,0,0), Q = (1,0,0) and R = (1,1,0), a is (-1,0,0), b is (0,-1,0) and the normal
    // (0,0,1).
    const P3 a{p[0] - q[0], p[1] - q[1], p[2] - q[2]}, b{q[0] - r[0], q[1] - r[1], q[2] - r[2]};
    P3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Three corners on one line give length 0; dividing by 1 instead avoids NaN components.
    if (length == 0) length = 1;
    return {n[0] / length, n[1] / length, n[2] / length};
}

// The import keywords of layers, axis roles, orientations and axis kinds;
// 0 for a word that names none.
int LayerWord(const std::string& w) {
    if (w == "CARTESIAN") return kCartesianLayer;
    if (w == "POLAR") return kPolarLayer;
    if (w == "CYLINDER") return kCylinderLayer;
    return 0;
}

// Turns an orientation word into the code that AddAxis takes. The code is the word's place in its
// list, counted from 1 for Cartesian and polar layers and from 0 for the cylinder: "LTN_RTN" gives
// 3, "R" gives 2, "LBRT" gives 1. The order of the lists therefore must not change.
int OrientationWord(int layer_kind, const std::string& w) {
    static const char* const kCartesian[] = {"LBF_RBF", "LBN_RBN", "LTN_RTN", "LTF_RTF", "LBF_LBN", "RBF_RBN", "LTF_LTN",
                                             "RTF_RTN", "LBF_LTF", "LBN_LTN", "RBN_RTN", "RBF_RTF", "L_R",     "F_N",
                                             "B_T",     "B_T_L",   "B_T_R",   "B_T_N",   "B_T_F"};
    static const char* const kPolar[] = {"L", "R", "N", "F", "T", "B", "BL", "BR", "BN", "BF", "TL", "TR", "TN", "TF"};
    static const char* const kCylinder[] = {"LNRF", "LBRT", "NBFT", "B", "T"};
    if (layer_kind == kCartesianLayer) {
        // The bounds 19, 14 and 5 are the list lengths; a word added to a list needs its bound
        // raised as well.
        for (int i = 0; i < 19; ++i)
            if (w == kCartesian[i]) return i + 1;
    } else if (layer_kind == kPolarLayer) {
        for (int i = 0; i < 14; ++i)
            if (w == kPolar[i]) return i + 1;
    } else {
        for (int i = 0; i < 5; ++i)
            if (w == kCylinder[i]) return i;
    }
    return 0;
}

// The code is the place in the list, so Z comes before Y: "CARTESIAN_Z" gives 2 and "CARTESIAN_Y"
// gives 3. Import leaves out an axis whose word gives 0.
int AxisKindWord(const std::string& w) {
    static const char* const kWords[] = {"CARTESIAN_X", "CARTESIAN_Z", "CARTESIAN_Y", "RADIAL", "ANGULAR_PHI", "ANGULAR_TET"};
    for (int i = 0; i < 6; ++i)
        if (w == kWords[i]) return i + 1;
    return 0;
}

}  // namespace

CGraph3DWnd::CGraph3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, int kind)
    : CGlyphWnd(owner, parent, container), CTextureObject(2), graph_kind_(kind) {}

// The layers hold a pointer to this graph, so they are destroyed here while the graph's other
// members still exist.
CGraph3DWnd::~CGraph3DWnd() { layers_.clear(); }

// Element i holds corner i + 1 of the numbering in kFaceCorners.
std::array<P3, 8> CGraph3DWnd::DefaultCorners() {
    BoxCorners box{};
    MakeBox(box, 0, 0);
    std::array<P3, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) out[i] = {box[i].x, box[i].y, box[i].z};
    return out;
}

// A nonzero hint gives the new graph one layer of its own kind, with defaults; with hint 0 it is
// left without that layer.
int CGraph3DWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    corners_ = DefaultCorners();
    lists_current_ = false;
    if (hint != 0) AddLayer(graph_kind_, "", 1);
    return 1;
}

// Appends a layer, so callers find the new one in layers_.back(). A nonempty name is kept as it
// is. The value of defaults goes to InitLayer; copying, loading and import pass 0 because they
// fill the layer themselves.
int CGraph3DWnd::AddLayer(int kind, const std::string& name, int defaults) {
    LayerEntry e;
    e.layer = std::make_unique<CLayer3DWnd>(this, kind);
    e.kind = kind;
    e.name = name;
    // LayerNameCounter advances only for a layer without a name, so named layers use up no
    // numbers.
    if (e.name.empty()) lorvex::GetRegionTitle(e.name, ++LayerNameCounter, "Layer");
    e.layer->Name = e.name;
    // A tree item is made only if the graph has one itself; code that uses e.item therefore tests
    // it for null.
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) {
        e.item = host->InsertTreeItem(TreeItem, e.name, LayerIcon(kind, false));
        e.layer->TreeItem = e.item;
    }
    // The pointer is taken before the move, which leaves e.layer null. The layer object itself
    // stays where it is, and InitLayer runs once the graph already lists it.
    CLayer3DWnd* layer = e.layer.get();
    layers_.push_back(std::move(e));
    layer->InitLayer(defaults);
    return 1;
}

// 0 means all layers and any other number just that one, not the ones after it: with three layers,
// 0 covers 1 to 3 and 2 covers only 2. The contents of the affected layers are removed before the
// first tree item or entry goes.
void CGraph3DWnd::RemoveLayers(int from) {
    const int first = from == 0 ? 1 : from, last = from == 0 ? LayerCount() : from;
    for (int i = first; i <= last; ++i) LayerAt(i).layer->RemoveAll();
    SceneServices* host = services();
    // Goes backwards, because erasing entry i shifts the numbers of the entries after it.
    for (int i = last; i >= first; --i) {
        if (host != nullptr && LayerAt(i).item != nullptr) host->DeleteTreeItem(LayerAt(i).item);
        layers_.erase(layers_.begin() + (i - 1));
    }
}

// Reads from as RemoveLayers does. State 1 keeps the layer out of Draw and DrawUnlit; icon, layer
// and state are changed together so that they agree.
void CGraph3DWnd::MarkLayersHidden(int from) {
    const int first = from == 0 ? 1 : from, last = from == 0 ? LayerCount() : from;
    SceneServices* host = services();
    for (int i = first; i <= last; ++i) {
        LayerEntry& e = LayerAt(i);
        e.layer->MarkHidden();
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, LayerIcon(e.kind, true));
        e.state = 1;
    }
}

// The reverse of MarkLayersHidden: state 2 is the one that the drawing methods accept.
void CGraph3DWnd::MarkLayersShown(int from) {
    const int first = from == 0 ? 1 : from, last = from == 0 ? LayerCount() : from;
    SceneServices* host = services();
    for (int i = first; i <= last; ++i) {
        LayerEntry& e = LayerAt(i);
        e.layer->MarkShown();
        if (host != nullptr && e.item != nullptr) host->SetTreeItemIcon(e.item, LayerIcon(e.kind, false));
        e.state = 2;
    }
}

// Applies to all layers and hands the caller's result back unchanged.
int CGraph3DWnd::MarkHidden(int result, int) {
    MarkLayersHidden(0);
    return result;
}

int CGraph3DWnd::MarkShown(int result, int) {
    MarkLayersShown(0);
    return result;
}

void CGraph3DWnd::UpdateObject(CSceneView* only, int page, int flag) {
    // Cleared before the base class runs, so a redraw during that call would already record the
    // box anew.
    lists_current_ = false;
    CGlyphWnd::UpdateObject(only, page, flag);
}

// Records the frame in the first of seven lists and faces 1 to 6 in the six after it. Without a
// current context lists_current_ stays false and the next draw tries again.
void CGraph3DWnd::CompileLists() {
    if (lists_current_ || !HasCurrentContext()) return;
    if (frame_list_ == 0 || !glIsList(frame_list_)) frame_list_ = glGenLists(7);
    if (frame_list_ == 0) return;
    // Takes corner numbers from 1, as in kFaceCorners, and shifts them to the array's base of 0.
    const auto vertex = [&](int corner) {
        const P3& p = corners_[static_cast<std::size_t>(corner - 1)];
        glVertex3d(p[0], p[1], p[2]);
    };
    glNewList(frame_list_, GL_COMPILE);
    glBegin(GL_LINE_LOOP);
    for (int c : {1, 2, 3, 4}) vertex(c);
    glEnd();
    glBegin(GL_LINE_LOOP);
    for (int c : {5, 6, 7, 8}) vertex(c);
    glEnd();
    glBegin(GL_LINES);
    // The four edges between the two loops: 1-5, 2-6, 3-7 and 4-8.
    for (int c : {1, 2, 3, 4}) {
        vertex(c);
        vertex(c + 4);
    }
    glEnd();
    glEndList();
    static const double kTexture[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int f = 0; f < 6; ++f) {
        face_lists_[static_cast<std::size_t>(f)] = frame_list_ + 1 + static_cast<unsigned>(f);
        glNewList(face_lists_[static_cast<std::size_t>(f)], GL_COMPILE);
        glBegin(GL_POLYGON);
        for (int v = 0; v < 4; ++v) {
            // The decision is recorded in the list, so a change of Enabled or Generation shows
            // only after lists_current_ is cleared.
            if (Enabled != 0 && Generation == 0) glTexCoord2d(kTexture[v][0], kTexture[v][1]);
            vertex(kFaceCorners[f][v]);
        }
        glEnd();
        glEndList();
    }
    lists_current_ = true;
}

// Normal of face 1 to 6 from its first three corners, with its sign chosen so that it does not
// point to negative z once the object is turned at time t. It depends on t, which is why Draw sets
// it on each call instead of recording it in the face list.
P3 CGraph3DWnd::LitFaceNormal(int face, double t) const {
    const int* c = kFaceCorners[face - 1];
    const P3 n = FaceNormal(corners_[static_cast<std::size_t>(c[0] - 1)], corners_[static_cast<std::size_t>(c[1] - 1)],
                            corners_[static_cast<std::size_t>(c[2] - 1)]);
    // A direction turns with the object; the object's shift and size would
    // move or stretch a point, not a direction.
    Placement turn = PlacementAt(t);
    turn.scale = {1, 1, 1};
    turn.shift = {0, 0, 0};
    const Vec3 turned = turn.Forward({n[0], n[1], n[2]});
    // The turned copy only decides the sign; the result stays in the box's own axes, like the
    // corners. Without rotation (0,0,-1) comes back as (0,0,1), and a normal with z equal to 0 is
    // left as it is.
    return turned.z < 0 ? P3{-n[0], -n[1], -n[2]} : n;
}

// Draws the box, then the layers on state 2. Missing lists leave out the box only; the layers are
// drawn all the same.
void CGraph3DWnd::Draw(double t, CSceneView* view) {
    CompileLists();
    if (lists_current_) {
        if (FrameShown != 0) {
            const KeptColourAndNormal kept;
            // Red sits in the lowest byte, then green, then blue: 0x0000FF is pure red.
            glColor3d(Channel(FrameColour & 0xFF), Channel((FrameColour >> 8) & 0xFF), Channel((FrameColour >> 16) & 0xFF));
            glCallList(frame_list_);
        }
        // Confines the box's texture to the faces, so the layers drawn afterwards do not inherit
        // it.
        glPushAttrib(GL_TEXTURE_BIT);
        bool texture_applied = false;  // one texture for every face of the box
        for (int f = 1; f <= 6; ++f) {
            if (FaceShown[static_cast<std::size_t>(f)] == 0) continue;
            // Applied at the first visible face, so a box without visible faces never touches the
            // texture state.
            if (!texture_applied) Apply2D(t);
            texture_applied = true;
            const P3 n = LitFaceNormal(f, t);
            glNormal3d(n[0], n[1], n[2]);
            glCallList(face_lists_[static_cast<std::size_t>(f - 1)]);
        }
        glPopAttrib();
    }
    for (LayerEntry& e : layers_)
        if (e.state == 2) e.layer->Draw(t, view);
}

// Calls the same lists as Draw but sets no colour, normal or texture, leaving these to the caller.
// A ShadowEnabled of 0 leaves out the layers too.
void CGraph3DWnd::DrawUnlit(double t, CSceneView* view) {
    if (ShadowEnabled == 0) return;
    CompileLists();
    if (lists_current_) {
        if (FrameShown != 0) glCallList(frame_list_);
        for (int f = 1; f <= 6; ++f)
            if (FaceShown[static_cast<std::size_t>(f)] != 0) glCallList(face_lists_[static_cast<std::size_t>(f - 1)]);
    }
    for (LayerEntry& e : layers_)
        if (e.state == 2) e.layer->DrawUnlit(t, view);
}

int CGraph3DWnd::DeleteGLLists() {
    SceneServices* host = services();
    // Deleting lists needs a context, which the host has to provide. The numbers are forgotten in
    // either case, so the next compilation takes a new block.
    if (frame_list_ != 0 && host != nullptr && host->BeginGL()) {
        glDeleteLists(frame_list_, 7);
        host->EndGL();
    }
    frame_list_ = 0;
    face_lists_ = {};
    lists_current_ = false;
    // The layers go as well, so after this call the graph is empty until layers are added again.
    RemoveLayers(0);
    return CGlyphWnd::DeleteGLLists();
}

void CGraph3DWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* g = dynamic_cast<CGraph3DWnd*>(other);
    // A graph copied onto itself must stop here, as removing the target's layers would destroy the
    // source. Another kind of object gets only the base class part.
    if (g == nullptr || g == this) return;
    CTextureObject::CopyTo(g);
    g->FrameShown = FrameShown;
    g->FaceShown = FaceShown;
    g->FrameColour = FrameColour;
    g->corners_ = corners_;
    g->lists_current_ = false;
    g->graph_kind_ = graph_kind_;
    // The target's layers are replaced, not merged: each is made anew without defaults and then
    // filled from its counterpart.
    g->RemoveLayers(0);
    for (const LayerEntry& e : layers_) {
        g->AddLayer(e.kind, e.name, 0);
        LayerEntry& made = g->layers_.back();
        made.rect = e.rect;
        e.layer->CopyTo(*made.layer);
    }
    // Set last, because AddLayer may have advanced the target's counter.
    g->LayerNameCounter = LayerNameCounter;
}

// Writes the box settings, graph kind and layer count, then for each layer its rectangle, state,
// kind, name and contents, and the name counter at the end. Load reads in exactly this order.
void CGraph3DWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    a << FrameShown;
    for (std::int32_t f : FaceShown) a << f;
    a << FrameColour << static_cast<std::int32_t>(graph_kind_) << static_cast<std::int32_t>(layers_.size());
    for (LayerEntry& e : layers_) {
        a << static_cast<std::int32_t>(e.rect.left) << static_cast<std::int32_t>(e.rect.top)
          << static_cast<std::int32_t>(e.rect.right) << static_cast<std::int32_t>(e.rect.bottom) << e.state << e.kind << e.name;
        e.layer->Store(a);
    }
    a << LayerNameCounter;
}

// Reads what Store wrote and throws ArchiveError on a kind, count or state out of range. An
// exception within the layer loop leaves the layers read so far in the graph.
void CGraph3DWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    a >> FrameShown;
    for (std::int32_t& f : FaceShown) a >> f;
    a >> FrameColour;
    const std::int32_t kind = a.read_int32();
    const std::string what = "the graph \"" + Name + "\"";
    if (kind < 1 || kind > 3) throw platform::ArchiveError(what + ": the graph kind " + std::to_string(kind) + " is none");
    graph_kind_ = kind;
    corners_ = DefaultCorners();
    lists_current_ = false;
    const std::int32_t count = a.read_int32();
    // Asks for 28 bytes per layer, so a count of 10 needs 280 remaining bytes. An impossible count
    // is refused before the present layers are removed.
    if (count < 0 || static_cast<std::uint64_t>(count) * 28 > a.remaining())
        throw platform::ArchiveError(what + ": the layer count " + std::to_string(count) + " does not fit the data that follow");
    RemoveLayers(0);
    for (std::int32_t i = 0; i < count; ++i) {
        CRect rect;
        rect.left = a.read_int32();
        rect.top = a.read_int32();
        rect.right = a.read_int32();
        rect.bottom = a.read_int32();
        const std::int32_t state = a.read_int32(), layer_kind = a.read_int32();
        const std::string name = a.read_string();
        if (state != 1 && state != 2) throw platform::ArchiveError(what + ": the layer state " + std::to_string(state) + " is none");
        if (layer_kind < 1 || layer_kind > 3)
            throw platform::ArchiveError(what + ": the layer kind " + std::to_string(layer_kind) + " is none");
        // Added without defaults, since the layer's own Load supplies the contents.
        AddLayer(layer_kind, name, 0);
        LayerEntry& e = layers_.back();
        e.rect = rect;
        e.state = state;
        e.layer->Load(a);
        // AddLayer gave the layer the icon of a shown one, so a hidden layer also needs its icon
        // and its own mark changed. LayerCount() is the number of the layer just added.
        if (state == 1) MarkLayersHidden(LayerCount());
    }
    // Read last, so it overrides any advance that AddLayer made for layers without names.
    a >> LayerNameCounter;
}

// Replaces sizes, positions, angles and layers with those of graph n in scene s. The item check
// comes first, so a refused scene leaves the graph as it was.
void CGraph3DWnd::Import(const glemmar::CImportScene& r, int s, int n) {
    if (const std::string refused = CheckImportedItems(r, n, s); !refused.empty()) {
        platform::ask(refused, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // Sets three expressions from components 1 to 3 of one array; a missing array leaves the
    // present expressions alone.
    const auto set = [&](const std::unique_ptr<glemmar::CCharArr>& texts, std::array<CTimeFun*, 3> functions) {
        if (texts == nullptr) return;
        for (int c = 0; c < 3; ++c) functions[static_cast<std::size_t>(c)]->SetExpression(texts->GetVal(c + 1, n, s));
    };
    set(r.GraphSizes, {&SizeX, &SizeY, &SizeZ});
    set(r.GraphTimeFactors, {&ScaleX, &ScaleY, &ScaleZ});
    set(r.GraphPositions, {&OffsetX, &OffsetY, &OffsetZ});
    set(r.GraphTimeShifts, {&ShiftX, &ShiftY, &ShiftZ});
    set(r.GraphAngles, {&AngleX, &AngleY, &AngleZ});
    set(r.GraphTimeAngles, {&RotateX, &RotateY, &RotateZ});
    corners_ = DefaultCorners();
    lists_current_ = false;
    RemoveLayers(0);
    // Unnamed layers are numbered from 1 again, whatever the graph held before.
    LayerNameCounter = 0;
    if (r.LayerCounts3D == nullptr) return;
    const int layers = r.LayerCounts3D->GetVal(n, s);
    for (int y = 1; y <= layers; ++y) {
        // A layer of a system this build does not know is left out.
        const int kind = r.LayerSystems ? LayerWord(r.LayerSystems->GetVal(y, n, s)) : 0;
        if (kind == 0) continue;
        AddLayer(kind, r.LayerNames3D ? r.LayerNames3D->GetVal(y, n, s) : std::string(), 0);
        CLayer3DWnd& layer = *layers_.back().layer;
        const int axes = r.AxisCounts3D ? r.AxisCounts3D->GetVal(y, n, s) : 0;
        int role = 1;  // a first axis without a known role word is principal
        for (int x = 1; x <= axes; ++x) {
            const std::string role_word = r.AxisRoles3D ? r.AxisRoles3D->GetVal(x, y, n, s) : std::string();
            // An unknown word keeps the role of the axis before it: "AUXILARY" followed by ""
            // gives role 2 twice.
            if (role_word == "PRINCIPAL") role = 1;
            else if (role_word == "AUXILARY") role = 2;
            const int orientation = r.AxisPlacements3D ? OrientationWord(kind, r.AxisPlacements3D->GetVal(x, y, n, s)) : 0;
            const int axis_kind = r.AxisCoordinates3D ? AxisKindWord(r.AxisCoordinates3D->GetVal(x, y, n, s)) : 0;
            // A skipped axis has already set role, so its word still counts for the axes that
            // follow.
            if (axis_kind == 0) continue;
            layer.AddAxis(role, orientation, axis_kind, r.AxisNames3D ? r.AxisNames3D->GetVal(x, y, n, s) : std::string(), 1);
            // AddAxis appends, so the new axis is the one numbered AxisCount().
            CAxis3DWnd& axis = *layer.AxisAt(layer.AxisCount()).axis;
            if (r.AxisRanges3D) {
                axis.From = r.AxisRanges3D->GetVal(1, x, y, n, s);
                axis.To = r.AxisRanges3D->GetVal(2, x, y, n, s);
                fenwic::FindOptimalStep(axis.From, axis.To, axis.MajorCount, &axis.Step, &axis.FirstTick, &axis.LastTick);
                // Counts the steps that really fit the range: 0 to 10 with step 2 gives 5. A step
                // of 0 would divide by zero, so it counts as 0 and ends up as 1 below.
                const int major = axis.Step != 0 ? fenwic::NINT(std::abs((axis.From - axis.To) / axis.Step)) : 0;
                axis.MajorCount = std::max(1, major);
            }
            if (r.AxisFlags3D) {
                // The one flag governs ticks and labels of the first side; the second side is
                // switched off either way.
                const int shown = r.AxisFlags3D->GetVal(x, y, n, s) ? 1 : 0;
                axis.FirstMajor = axis.FirstMinor = axis.LabelsAtFirst = shown;
                axis.SecondMajor = axis.SecondMinor = axis.LabelsAtSecond = 0;
            }
            // Needed after range and flags, which were changed once the axis had already been
            // made.
            axis.Rebuild();
        }
        // The items come last, when the layer has all its axes.
        layer.ImportObjects(r, y, n, s);
    }
}

// The layer that holds the target item decides; a target outside all layers gives 0.
int CGraph3DWnd::CanDropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) {
    for (LayerEntry& e : layers_)
        if (e.layer->HoldsItem(target)) return e.layer->CanDropOnItem(owner, dragged, target);
    return 0;
}

int CGraph3DWnd::DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) {
    for (LayerEntry& e : layers_)
        if (e.layer->HoldsItem(target)) {
            const int made = e.layer->DropOnItem(owner, dragged, target);
            // The document counts as modified only if the drop made something.
            if (made != 0 && services() != nullptr) services()->SetModified();
            return made;
        }
    return 0;
}

namespace {

// The slot is a local static, made at the first call, so it can be set from other static
// initialisers too. It is empty until SetAxisSheet fills it, and callers test it before calling.
std::function<int(CAxis3DWnd&)>& AxisSheet() {
    static std::function<int(CAxis3DWnd&)> sheet;
    return sheet;
}

std::function<int(CSurfaceWnd&)>& SurfaceSheet() {
    static std::function<int(CSurfaceWnd&)> sheet;
    return sheet;
}

std::function<int(CSurfaceWnd&, int)>& ColumnChooser() {
    static std::function<int(CSurfaceWnd&, int)> chooser;
    return chooser;
}

std::function<int(CGraph3DWnd&, HTREEITEM)>& GraphMenu() {
    static std::function<int(CGraph3DWnd&, HTREEITEM)> menu;
    return menu;
}

}  // namespace

void SetGraphMenu(std::function<int(CGraph3DWnd& graph, HTREEITEM item)> menu) { GraphMenu() = std::move(menu); }

// Offers the event to the objects in layer order and stops at the first that takes it. Codes used
// here are 2 for the context menu, 3 for editing and 4 for renaming.
bool CGraph3DWnd::FitEvent(int code, HTREEITEM item) {
    if (item == nullptr) return false;
    for (LayerEntry& e : layers_)
        for (int o = 1; o <= e.layer->ObjectCount(); ++o)
            if (e.layer->ObjectAt(o).object->FitTreeEvent(code, item)) return true;
    return false;
}

// A fit goes first, then the installed menu, and the base class only if no menu is set.
int CGraph3DWnd::ShowContextMenu(HTREEITEM item) {
    if (FitEvent(2, item)) return 1;
    return GraphMenu() ? GraphMenu()(*this, item) : CGlyphWnd::ShowContextMenu(item);
}

void SetAxisSheet(std::function<int(CAxis3DWnd& axis)> sheet) { AxisSheet() = std::move(sheet); }

void SetSurfaceSheet(std::function<int(CSurfaceWnd& surface)> sheet) { SurfaceSheet() = std::move(sheet); }

void SetColumnChooser(std::function<int(CSurfaceWnd& surface, int role)> chooser) { ColumnChooser() = std::move(chooser); }

// Looks for the item among axes, objects and the objects' columns, and opens the matching dialog.
// An item found nowhere goes to the base class.
int CGraph3DWnd::EditItemProperties(HTREEITEM item) {
    if (FitEvent(3, item)) return 1;
    if (item != nullptr)
        for (LayerEntry& e : layers_) {
            // Without an axis sheet the match is passed over and the search runs on to the base
            // class.
            for (int a = 1; a <= e.layer->AxisCount(); ++a)
                if (e.layer->AxisAt(a).item == item && AxisSheet()) return AxisSheet()(*e.layer->AxisAt(a).axis);
            for (int o = 1; o <= e.layer->ObjectCount(); ++o) {
                CSurfaceWnd& object = *e.layer->ObjectAt(o).object;
                if (e.layer->ObjectAt(o).item == item && SurfaceSheet()) return SurfaceSheet()(object);
                // Roles start at 0 and a negative value means the item is no column. Unlike the
                // sheets, a missing chooser ends the search with 0.
                if (const int role = object.RoleOfItem(item); role >= 0) return ColumnChooser() ? ColumnChooser()(object, role) : 0;
            }
        }
    return CGlyphWnd::EditItemProperties(item);
}

// Returns 1 when the new name was taken and 0 when it was not; the graph's own item and a null
// item go to the base class.
int CGraph3DWnd::RenameItem(HTREEITEM item, const std::string& text) {
    if (item == nullptr || item == TreeItem) return CGlyphWnd::RenameItem(item, text);
    if (FitEvent(4, item)) return 1;
    for (LayerEntry& e : layers_) {
        CLayer3DWnd& layer = *e.layer;
        if (item == e.item) {
            // The name is held twice: Store writes the entry's copy, so both must change together.
            e.name = layer.Name = text;
            return 1;
        }
        for (int a = 1; a <= layer.AxisCount(); ++a)
            if (layer.AxisAt(a).item == item) {
                layer.AxisAt(a).name = text;
                return 1;
            }
        for (int o = 1; o <= layer.ObjectCount(); ++o) {
            CLayer3DWnd::ObjectEntry& object = layer.ObjectAt(o);
            if (object.item == item) {
                // Entry and object each hold the name, as with layers, and the connection lists
                // are refreshed after the change.
                object.name = object.object->Name = text;
                if (services() != nullptr) services()->RefreshConnectionLists();
                return 1;
            }
            if (object.object->RoleOfItem(item) >= 0) {
                // A column's item takes no new name: the object's tree items are updated and 0 is
                // returned.
                object.object->UpdateTreeItems(true, true, true);
                return 0;
            }
        }
    }
    return 0;
}

}  // namespace trevik
