/*
 * Keeps the settings, column bindings, decoration shapes and display lists that surface-like 3D
 * data objects share. A dropped table column is bound by its role and read, then UpdateObject
 * rebuilds the surface and marks the lists as out of date. Six consecutive lists starting at
 * lists_ hold the surface, the symbols and the vectors, a lit and an unlit one of each, and they
 * are drawn only while lists_current_ is set. Store and Load must keep the same field order; Load
 * leaves out some items for records before version 3. The version, the table directory and the
 * column finder are process-wide state set from outside the object.
 */
#include "trevik/graphs3d/surface_wnd.h"

#include <GL/gl.h>

#include "lorvex/paths.h"
#include "platform/archive.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/marker_export.h"
#include "trevik/graphs3d/symbol_faces.h"
#include "trevik/graphs3d/vector_markers.h"
#include "trevik/scenes/texture.h"

namespace trevik {

namespace {

double g_record_version = 3.0;

// Stands in as the directory when no tables are known, so callers of Tables() get a usable
// reference and need no null check.
class NoTables : public TableDirectory {
public:
    int TableCount() const override { return 0; }
    DataTable* TableAt(int) const override { return nullptr; }
    std::string TableName(int) const override { return {}; }
};

// No count is written, so LoadFunctions must read back exactly four.
void StoreFunctions(platform::Archive& a, const std::array<CTimeFun, 4>& f) {
    for (const CTimeFun& x : f) x.Store(a);
}
void LoadFunctions(platform::Archive& a, std::array<CTimeFun, 4>& f) {
    for (CTimeFun& x : f) x.Load(a);
}
void CopyFunctions(const std::array<CTimeFun, 4>& from, std::array<CTimeFun, 4>& to) {
    for (std::size_t i = 0; i < 4; ++i) from[i].CopyTo(&to[i]);
}
// A component without a value at time 0 falls back to 0, the alpha to 1, which gives opaque black.
Colour AtZero(const std::array<CTimeFun, 4>& f) {
    return {f[0].ValueOr(0, 0), f[1].ValueOr(0, 0), f[2].ValueOr(0, 0), f[3].ValueOr(0, 1)};
}

}  // namespace

// Sets the version for the lifetime of the object and remembers the former one, so nested scopes
// unwind correctly when they end in reverse order. Since the destructor restores it, an exception
// thrown by Load leaves no old version behind.
SurfaceRecordVersion::SurfaceRecordVersion(double version) : previous_(g_record_version) { g_record_version = version; }
SurfaceRecordVersion::~SurfaceRecordVersion() { g_record_version = previous_; }
double SurfaceRecordVersion::Current() { return g_record_version; }

CSurfaceWnd::CSurfaceWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer, int kind)
    : CGlyphWnd(owner, parent, container), DataConnection(kind), layer_(layer) {
    LightingMode = 1;
}

CSurfaceWnd::~CSurfaceWnd() = default;

// Folder and file are appended without a separator of their own, hence the path check before each
// join. With "Polygons" and "Cube.pol" the result ends in "Scene Data/Polygons/Cube.pol".
std::string CSurfaceWnd::SceneDataFile(const std::string& folder, const std::string& file) const {
    std::string path = services() != nullptr ? services()->AppDir() : std::string();
    lorvex::CheckPathSyntax(path);
    path += "Scene Data/" + folder;
    lorvex::CheckPathSyntax(path);
    return path + file;
}

namespace {

std::function<const TableDirectory*()>& WorkbenchTables() {
    static std::function<const TableDirectory*()> tables;
    return tables;
}

ColumnFinder& Finder() {
    static ColumnFinder finder;
    return finder;
}

}  // namespace

// The function is kept, not its result: Tables() calls it anew, so a directory that changes later
// is picked up.
void SetWorkbenchTables(std::function<const TableDirectory*()> tables) { WorkbenchTables() = std::move(tables); }

// Without a finder CanDropOnItem refuses drops, and DropOnItem with it.
void SetColumnFinder(ColumnFinder finder) { Finder() = std::move(finder); }

namespace {

// The table columns' role codes of the connection's roles.
constexpr int kColumnRoleOf[3] = {kRoleArgument, kRoleFunction, kRoleErrorBar};
// Indexed by connection role, in the same order as kColumnRoleOf and role_items_.
constexpr const char* kRoleIcons[3] = {"TRV_ICON_ColumnX", "TRV_ICON_ColumnF", "TRV_ICON_ColumnE"};

}  // namespace

// Gives the role 0 to 2, or -1 for a foreign item. The null test matters because nodes not yet
// created are null too and would otherwise match a null item.
int CSurfaceWnd::RoleOfItem(HTREEITEM item) const {
    for (int role = 0; role < 3; ++role)
        if (item != nullptr && role_items_[static_cast<std::size_t>(role)] == item) return role;
    return -1;
}

// Renews the texts of the chosen role nodes from the present bindings. Without services, or for a
// node not yet created, nothing happens, so it may be called before PlaceInRect.
void CSurfaceWnd::UpdateTreeItems(bool x, bool f, bool e) {
    SceneServices* host = services();
    if (host == nullptr) return;
    const bool which[3] = {x, f, e};
    for (int role = 0; role < 3; ++role)
        if (which[role] && role_items_[static_cast<std::size_t>(role)] != nullptr)
            host->SetTreeItemText(role_items_[static_cast<std::size_t>(role)], RoleNodeText(role, Tables()));
}

// Returns false for a role outside 0 to 2 or one that is not bound. The binding goes first, so
// that the node text and the rebuilt surface reflect the object without that column.
bool CSurfaceWnd::DisconnectRole(int role) {
    if (role < 0 || role > 2 || !bound(role)) return false;
    Unbind(role);
    FreeArrays(role == kArgumentRole, role == kFunctionRole, role == kErrorBarRole);
    UpdateTreeItems(role == kArgumentRole, role == kFunctionRole, role == kErrorBarRole);
    UpdateObject(nullptr, 0, 1);
    return true;
}

int CSurfaceWnd::CanDropOnItem(void*, HTREEITEM dragged, HTREEITEM target) {
    DataTable* table = nullptr;
    int column = 0;
    if (target == nullptr || !Finder() || !Finder()(dragged, table, column)) return 0;
    // The node of the object or of its layer accepts the column whatever its role; DropOnItem then
    // chooses the role and returns 0 if the column has none of the three.
    if (target == TreeItem || (layer_ != nullptr && target == layer_->TreeItem)) return 1;
    const int role = RoleOfItem(target);
    // A role node takes only columns of its own role. The connection's role number is translated
    // to the table's role code first.
    return role >= 0 && table->column(column).role() == kColumnRoleOf[role] ? 1 : 0;
}

int CSurfaceWnd::DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) {
    DataTable* table = nullptr;
    int column = 0;
    // CanDropOnItem keeps the table and column it found to itself, so the finder is asked again to
    // fill the ones used below.
    if (CanDropOnItem(owner, dragged, target) == 0 || !Finder()(dragged, table, column)) return 0;
    // Binds one role and reads that column alone. The node text is renewed even when reading
    // fails, since the binding has been made by then.
    const auto connect = [this, table](int role, int index) {
        Bind(role, table, &table->column(index));
        const bool read = GetData(role == kArgumentRole, role == kFunctionRole, role == kErrorBarRole);
        UpdateTreeItems(role == kArgumentRole, role == kFunctionRole, role == kErrorBarRole);
        return read;
    };
    if (const int role = RoleOfItem(target); role >= 0) {
        if (!connect(role, column)) return 0;
    } else {
        switch (table->column(column).role()) {
        case kRoleArgument:
            if (!connect(kArgumentRole, column)) return 0;
            break;
        case kRoleFunction:
            if (!connect(kFunctionRole, column)) return 0;
            // A function needs an argument to be drawn over. If none is bound, the table's first
            // argument column is taken, counting from 1; an existing binding is left alone.
            if (!bound(kArgumentRole))
                for (int c = 1; c <= table->column_count(); ++c)
                    if (table->column(c).role() == kRoleArgument) {
                        if (!connect(kArgumentRole, c)) return 0;
                        break;
                    }
            break;
        case kRoleErrorBar:
            if (!connect(kErrorBarRole, column)) return 0;
            break;
        default: return 0;
        }
    }
    // The axes are fitted before the rebuild, so that the surface is built in the new ranges.
    if (layer_ != nullptr) layer_->AdjustAxesToData(true);
    UpdateObject(nullptr, 0, 1);
    return 1;
}

// The scene's own tables come before the workbench's, and the empty directory is the last resort.
// The cast gives null for absent services, so that case needs no test of its own.
const TableDirectory& CSurfaceWnd::Tables() const {
    static const NoTables none;
    if (const auto* tables = dynamic_cast<const SceneTables*>(services())) return tables->Tables();
    if (WorkbenchTables())
        if (const TableDirectory* tables = WorkbenchTables()()) return *tables;
    return none;
}

// The shape ends up either completely read or empty, with no message. A count of 0 or less means
// that the stored object had no shape, and the file is then not opened.
void CSurfaceWnd::ReadShape(PolygonData& shape, const std::string& path, std::int32_t faces) {
    shape = PolygonData{};
    if (!path.empty() && faces > 0 && ReadPolygonFile(path, shape) == 0) shape = PolygonData{};
}

// Sets up a new object: the role nodes are appended once, but the default cube and arrow are read
// again on each call. It therefore has to come before Load or ImportSurface, whose file names it
// would overwrite.
int CSurfaceWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr)
        for (int role = 0; role < 3; ++role)
            if (role_items_[static_cast<std::size_t>(role)] == nullptr)
                role_items_[static_cast<std::size_t>(role)] =
                    host->AppendTreeItem(TreeItem, RoleNodeText(role, Tables()), kRoleIcons[role]);
    SymbolFile = SceneDataFile("Polygons", "Cube.pol");
    ReadShape(SymbolShape, SymbolFile, 1);
    VectorFile = SceneDataFile("Vectors", "Arrow.pol");
    ReadShape(VectorShape, VectorFile, 1);
    lists_current_ = false;
    return 1;
}

void CSurfaceWnd::UpdateOwner(int, int) {
    UpdateObject(nullptr, 0, 1);
    if (SceneServices* host = services()) host->SetModified();
}

// The surface is rebuilt for a nonzero flag or when PageFlag(1) is 1. Otherwise only the lists
// become outdated, which is enough for changes that leave the geometry alone.
void CSurfaceWnd::UpdateObject(CSceneView* only, int page, int flag) {
    if (PageFlag(1) == 1 || flag != 0) BuildSurface();
    lists_current_ = false;
    CGlyphWnd::UpdateObject(only, page, 1);
}

int CSurfaceWnd::DeleteGLLists() {
    SceneServices* host = services();
    // glDeleteLists needs a current GL context, hence BeginGL first, and EndGL only after a
    // BeginGL that succeeded.
    if (lists_ != 0 && host != nullptr && host->BeginGL()) {
        glDeleteLists(lists_, list_count_);
        host->EndGL();
    }
    // Cleared with or without a context, so a second call does not delete the same list numbers
    // again.
    lists_ = 0;
    lists_current_ = false;
    for (HTREEITEM& item : role_items_) {
        if (host != nullptr && item != nullptr) host->DeleteTreeItem(item);
        // A nulled entry lets PlaceInRect append the node again.
        item = nullptr;
    }
    return CGlyphWnd::DeleteGLLists();
}

namespace {

// The faces of a decoration in its lit and unlit lists.
void CompileFaces(unsigned lit, unsigned unlit, const std::vector<PolygonData>& faces) {
    for (const unsigned list : {lit, unlit}) {
        // glNewList replaces what the number held before. With no faces the list is compiled
        // empty, so it can still be called.
        glNewList(list, GL_COMPILE);
        for (const PolygonData& d : faces) DrawPolygonData(d, list == lit);
        glEndList();
    }
}

// A decoration's lit list in its style and, without its default colours,
// in its own colour at t.
void CallDecoration(double t, unsigned list, std::int32_t style, std::int32_t default_colours, const std::array<CTimeFun, 4>& colour) {
    // The attribute push below covers polygon state but not the current colour, which glColor4d
    // and the called list can change; `kept` is there for the colour and the normal.
    const KeptColourAndNormal kept;
    glPushAttrib(GL_POLYGON_BIT);
    // Style 2 draws outlines, the others filled faces.
    glPolygonMode(GL_FRONT_AND_BACK, style == 2 ? GL_LINE : GL_FILL);
    if (default_colours == 0) glColor4d(colour[0].ValueOr(t, 0), colour[1].ValueOr(t, 0), colour[2].ValueOr(t, 0), colour[3].ValueOr(t, 1));
    glCallList(list);
    glPopAttrib();
}

}  // namespace

// When symbols are switched off both lists are still compiled, without faces, which clears symbols
// from an earlier build.
void CSurfaceWnd::CompileSymbolLists(unsigned lit, unsigned unlit, const MarkerPoints& points) const {
    std::vector<PolygonData> symbols;
    if (DrawSymbols != 0) AddSymbolFaces(SymbolShape, points, SymbolDefaultColours != 0, {-1, -1, -1, -1}, symbols);
    CompileFaces(lit, unlit, symbols);
}

// The symbols go in before the vectors, and callers may count on that order in the parts. A file
// holds no time, so the decorations' own colours are taken at t = 0.
void CSurfaceWnd::AddExportedMarkers(const MarkerPoints& symbols, const MarkerPoints& vectors,
                                     std::vector<PolygonData>& parts) const {
    const auto at_zero = [](const std::array<CTimeFun, 4>& c) {
        return Colour{c[0].ValueOr(0, 0), c[1].ValueOr(0, 0), c[2].ValueOr(0, 0), c[3].ValueOr(0, 1)};
    };
    if (DrawSymbols != 0)
        AddExportedSymbolFaces(SymbolShape, symbols, {SymbolDefaultColours != 0, ApplyToSymbols != 0, at_zero(SymbolColour)},
                               parts);
    if (DrawVectors != 0)
        AddExportedVectorFaces(VectorShape, vectors, Fatness,
                               {VectorDefaultColours != 0, ApplyToVectors != 0, at_zero(VectorColour)}, parts);
}

void CSurfaceWnd::CompileVectorLists(unsigned lit, unsigned unlit, const MarkerPoints& vectors) const {
    std::vector<PolygonData> arrows;
    // Faces get colours of their own only if default colours are on and the scale applies to
    // vectors; otherwise the colour is left to CallDecoration or the current state.
    if (DrawVectors != 0) AddVectorFaces(VectorShape, vectors, Fatness, VectorDefaultColours != 0 && ApplyToVectors != 0, arrows);
    CompileFaces(lit, unlit, arrows);
}

void CSurfaceWnd::DrawFaceLists(double t, CTextureObject& texture, int shade_model, bool smoothing) {
    if (!lists_current_) return;
    BeginAppearance(t, 1);
    glPushAttrib(GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT);
    texture.Apply2D(t);
    glFrontFace(static_cast<GLenum>(FrontFace));
    glPolygonMode(GL_FRONT, static_cast<GLenum>(FrontMode));
    glPolygonMode(GL_BACK, static_cast<GLenum>(BackMode));
    // 0 leaves the shade model as BeginAppearance left it.
    if (shade_model != 0) glShadeModel(static_cast<GLenum>(shade_model));
    // With smoothing false the present smoothing state is kept, neither enabled nor disabled.
    if (smoothing) {
        if (LineSmooth != 0) glEnable(GL_LINE_SMOOTH);
        else glDisable(GL_LINE_SMOOTH);
    }
    glLineWidth(static_cast<GLfloat>(LineWidth));
    if (smoothing) {
        if (PointSmooth != 0) glEnable(GL_POINT_SMOOTH);
        else glDisable(GL_POINT_SMOOTH);
    }
    glPointSize(static_cast<GLfloat>(PointSize));
    glCallList(lists_);
    // Popped before the decorations, so that the surface's texture, polygon modes, line width and
    // point size do not reach the symbols and vectors.
    glPopAttrib();
    if (DrawSymbols != 0) DrawSymbolList(t, lists_ + 2);
    if (DrawVectors != 0) DrawVectorList(t, lists_ + 4);
    EndAppearance(1);
}

// Uses the odd offsets, the unlit lists: 1 surface, 3 symbols, 5 vectors. The decoration colours
// are not set here, so the shadow keeps the colour of the unlit appearance.
void CSurfaceWnd::DrawShadowLists(double t) {
    if (!lists_current_) return;
    BeginUnlitAppearance(t, 1);
    glCallList(lists_ + 1);
    if (DrawSymbols != 0) glCallList(lists_ + 3);
    if (DrawVectors != 0) glCallList(lists_ + 5);
    EndUnlitAppearance(1);
}

void CSurfaceWnd::DrawSymbolList(double t, unsigned list) const {
    CallDecoration(t, list, SymbolStyle, SymbolDefaultColours, SymbolColour);
}

void CSurfaceWnd::DrawVectorList(double t, unsigned list) const {
    CallDecoration(t, list, VectorStyle, VectorDefaultColours, VectorColour);
}

// Both end colours are evaluated at t = 0, so a component such as "0.5+0.5*sin(t)" enters the
// scale as 0.5 and does not follow the time.
ColourScale CSurfaceWnd::ScaleAtZero() const {
    ColourScale s;
    s.surface = ApplyToSurface != 0;
    s.symbols = ApplyToSymbols != 0;
    s.vectors = ApplyToVectors != 0;
    s.min_value = MinValue;
    s.max_value = MaxValue;
    s.min_colour = AtZero(MinColour);
    s.max_colour = AtZero(MaxColour);
    return s;
}

MarkerRules CSurfaceWnd::VectorRules() const {
    MarkerRules r;
    r.shown = DrawVectors != 0;
    r.min_distance = VectorSkip;
    r.threshold = VectorMinimum;
    // Mode 1 is the constant length that ImportSurface sets for "CONSTANT"; with mode 0 the length
    // comes from the error bar, within the threshold and the cap.
    r.fixed = VectorLengthMode == 1;
    r.length = VectorLength;
    r.cap = VectorMaximum;
    r.direction = VectorOrientation;
    r.angle1 = Theta;
    r.angle2 = Phi;
    return r;
}

// Hands on both the fixed sizes and the factors; `fixed` tells which of them applies.
MarkerRules CSurfaceWnd::SymbolRules() const {
    MarkerRules r;
    r.shown = DrawSymbols != 0;
    r.min_distance = SymbolSkip;
    r.threshold = SymbolMinimum;
    r.fixed = SymbolSizeMode == 1;
    r.fixed_size = {SymbolSize[0], SymbolSize[1], SymbolSize[2]};
    r.factors = {SymbolFactors[0], SymbolFactors[1], SymbolFactors[2]};
    r.cap = SymbolMaximum;
    return r;
}

// A new setting has to be added here as well as in Store and Load, or copies will lose it. The
// shapes are copied from memory without reading their files, while list numbers and tree nodes
// stay with their own object.
void CSurfaceWnd::CopySurfaceTo(CSurfaceWnd& t) const {
    CGlyphWnd::CopyTo(&t);
    DataConnection::CopyTo(t);
    t.CrossSectionValue = CrossSectionValue;
    t.LayerMapping = LayerMapping;
    t.NormalsMethod = NormalsMethod;
    t.FrontFace = FrontFace;
    t.FrontMode = FrontMode;
    t.BackMode = BackMode;
    t.ShadeModel = ShadeModel;
    t.LineWidth = LineWidth;
    t.LineSmooth = LineSmooth;
    t.PointSize = PointSize;
    t.PointSmooth = PointSmooth;
    t.ColourAfterFunction = ColourAfterFunction;
    t.ColourAfterError = ColourAfterError;
    t.ApplyToSurface = ApplyToSurface;
    t.ApplyToSymbols = ApplyToSymbols;
    t.ApplyToVectors = ApplyToVectors;
    CopyFunctions(MinColour, t.MinColour);
    CopyFunctions(MaxColour, t.MaxColour);
    t.MinValue = MinValue;
    t.MaxValue = MaxValue;
    t.DrawSymbols = DrawSymbols;
    t.SymbolFile = SymbolFile;
    t.SymbolStyle = SymbolStyle;
    t.SymbolDefaultColours = SymbolDefaultColours;
    CopyFunctions(SymbolColour, t.SymbolColour);
    t.SymbolSizeMode = SymbolSizeMode;
    t.SymbolSize = SymbolSize;
    t.SymbolFactors = SymbolFactors;
    t.SymbolSkip = SymbolSkip;
    t.SymbolMinimum = SymbolMinimum;
    t.SymbolMaximum = SymbolMaximum;
    t.DrawVectors = DrawVectors;
    t.VectorFile = VectorFile;
    t.VectorStyle = VectorStyle;
    t.VectorDefaultColours = VectorDefaultColours;
    CopyFunctions(VectorColour, t.VectorColour);
    t.VectorLengthMode = VectorLengthMode;
    t.VectorOrientation = VectorOrientation;
    t.VectorLength = VectorLength;
    t.Theta = Theta;
    t.Phi = Phi;
    t.Fatness = Fatness;
    t.VectorSkip = VectorSkip;
    t.VectorMinimum = VectorMinimum;
    t.VectorMaximum = VectorMaximum;
    t.SymbolShape = SymbolShape;
    t.VectorShape = VectorShape;
    // The target still holds lists compiled from its former settings.
    t.lists_current_ = false;
}

// A target that is no CSurfaceWnd, or this object itself, gets the CGlyphWnd part alone.
void CSurfaceWnd::CopyTo(CPlot3DObject* other) const {
    if (auto* surface = dynamic_cast<CSurfaceWnd*>(other); surface != nullptr && surface != this) CopySurfaceTo(*surface);
    else CGlyphWnd::CopyTo(other);
}

// Writes the version 3 layout whatever SurfaceRecordVersion says. The installation folder goes in
// front of each shape file name, so that Load can adapt the name to another installation.
void CSurfaceWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    DataConnection::Store(a, Tables());
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    a << CrossSectionValue << LayerMapping[0] << LayerMapping[1] << LayerMapping[2] << NormalsMethod << FrontFace
      << FrontMode << BackMode << ShadeModel << LineWidth << LineSmooth << PointSize << PointSmooth << ColourAfterFunction
      << ColourAfterError << ApplyToSurface << ApplyToSymbols << ApplyToVectors;
    StoreFunctions(a, MinColour);
    StoreFunctions(a, MaxColour);
    a << MinValue << MaxValue << DrawSymbols << app_dir << SymbolFile << SymbolStyle << SymbolDefaultColours;
    StoreFunctions(a, SymbolColour);
    // The shapes are not stored, just their counts: the number of faces tells Load whether there
    // is a file to read.
    a << SymbolSizeMode << SymbolSize[0] << SymbolSize[1] << SymbolSize[2] << SymbolFactors[0] << SymbolFactors[1]
      << SymbolFactors[2] << SymbolSkip << SymbolMinimum << SymbolMaximum << static_cast<std::int32_t>(SymbolShape.faces)
      << static_cast<std::int32_t>(SymbolShape.largest);
    a << DrawVectors << app_dir << VectorFile << VectorStyle << VectorDefaultColours;
    StoreFunctions(a, VectorColour);
    a << VectorLengthMode << VectorOrientation << VectorLength << Theta << Phi << Fatness << VectorSkip << VectorMinimum
      << VectorMaximum << static_cast<std::int32_t>(VectorShape.faces) << static_cast<std::int32_t>(VectorShape.largest);
}

void CSurfaceWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    DataConnection::Load(a, Tables(), "the data object \"" + Name + "\"");
    const bool v3 = SurfaceRecordVersion::Current() >= 3.0;
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    a >> CrossSectionValue >> LayerMapping[0] >> LayerMapping[1] >> LayerMapping[2] >> NormalsMethod >> FrontFace >>
        FrontMode >> BackMode >> ShadeModel >> LineWidth >> LineSmooth >> PointSize >> PointSmooth >> ColourAfterFunction >>
        ColourAfterError;
    // Older records lack these three, so they keep the values the object had before, the defaults
    // in a fresh one.
    if (v3) a >> ApplyToSurface >> ApplyToSymbols >> ApplyToVectors;
    LoadFunctions(a, MinColour);
    LoadFunctions(a, MaxColour);
    a >> MinValue >> MaxValue >> DrawSymbols;
    std::string stored_dir = a.read_string();
    SymbolFile = a.read_string();
    a >> SymbolStyle >> SymbolDefaultColours;
    LoadFunctions(a, SymbolColour);
    a >> SymbolSizeMode >> SymbolSize[0] >> SymbolSize[1] >> SymbolSize[2] >> SymbolFactors[0] >> SymbolFactors[1] >>
        SymbolFactors[2];
    if (v3) a >> SymbolSkip >> SymbolMinimum >> SymbolMaximum;
    // Separate declarators are evaluated from left to right, so the two reads follow the stored
    // order. The second value is read just to move past it.
    std::int32_t faces = a.read_int32(), largest = a.read_int32();
    // The name is adapted before ReadShape opens the file, using the folder stored with it and the
    // present one.
    lorvex::CheckInstallationDir(SymbolFile, app_dir, stored_dir);
    ReadShape(SymbolShape, SymbolFile, faces);
    (void)largest;
    // Before version 3 the record ends here; the vector settings and shape then stay as they were.
    if (v3) {
        a >> DrawVectors;
        stored_dir = a.read_string();
        VectorFile = a.read_string();
        a >> VectorStyle >> VectorDefaultColours;
        LoadFunctions(a, VectorColour);
        a >> VectorLengthMode >> VectorOrientation >> VectorLength >> Theta >> Phi >> Fatness >> VectorSkip >>
            VectorMinimum >> VectorMaximum;
        faces = a.read_int32();
        largest = a.read_int32();
        lorvex::CheckInstallationDir(VectorFile, app_dir, stored_dir);
        ReadShape(VectorShape, VectorFile, faces);
    }
    // The bindings were replaced by DataConnection::Load, so the node texts have to be renewed.
    UpdateTreeItems(true, true, true);
    lists_current_ = false;
}

}  // namespace trevik
