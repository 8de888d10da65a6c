/*
 * Turns gridded data into surfaces and shows them through compiled OpenGL display lists. The grid
 * found by CheckArgument and the data arrays feed BuildSurface, which fills the surface sets;
 * CompileLists turns these into lists when drawing needs them, and ExportFaces turns the same sets
 * into polygons. lists_current_ ties the steps together: BuildSurface clears it and the next draw
 * compiles again. Each set has display flags that are kept apart from it, so they can outlast a
 * rebuild.
 */
#include "trevik/graphs3d/surf3d_wnd.h"

#include <GL/gl.h>

#include <filesystem>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/symbol_faces.h"
#include "trevik/graphs3d/vector_markers.h"

namespace trevik {

CSurf3DWnd::CSurf3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer)
    : CSurfaceWnd(owner, parent, container, layer, kSurfaceObject), CTextureObject(2) {}

CSurf3DWnd::~CSurf3DWnd() = default;

// Recognises the grid in the argument array and leaves it in grid_, which BuildSurface reads
// later. A missing array is passed on as null, and a message is shown to the user only if
// recognition returns one.
int CSurf3DWnd::CheckArgument() {
    const GridRecognition r = RecognizeGrid2D(has_array(kArgumentRole) ? &array(kArgumentRole) : nullptr, grid_);
    if (!r.message.empty()) platform::ask(r.message, platform::PromptKind::ok, platform::PromptSeverity::error);
    analysis_counts = {grid_.nx, grid_.ny, 0, grid_.order};
    analysis_ranges = {grid_.xmin, grid_.xmax, grid_.ymin, grid_.ymax, 0, 0};
    return r.result;
}

GridColouring CSurf3DWnd::Colouring() const {
    GridColouring c;
    c.colour_mode = ColorMode;
    c.after_function = ColourAfterFunction != 0;
    c.after_error = ColourAfterError != 0;
    c.scale = ScaleAtZero();
    return c;
}

// Rebuilds the sets from the current grid, arrays and layer frame. Without a layer, an argument or
// a function array, the sets stay empty.
void CSurf3DWnd::BuildSurface() {
    sets_.clear();
    lists_current_ = false;
    if (layer() != nullptr && has_array(kArgumentRole) && has_array(kFunctionRole))
        BuildGridSurfaces(grid_, array(kArgumentRole), array(kFunctionRole),
                          has_array(kErrorBarRole) ? &array(kErrorBarRole) : nullptr, layer()->Frame(), LayerMapping,
                          Triangulation, sets_);
    // The switches stay while the number of sets does.
    if (flags_.size() != sets_.size()) flags_.assign(sets_.size(), SetFlags{});
}

// Sets the default column mapping for the layer's kind, so it overrides an earlier mapping; a
// wanted mapping has to be assigned after placement. Sets built with the old mapping are dropped
// before the base class goes on.
int CSurf3DWnd::PlaceInRect(CRect rect, int hint) {
    const int kind = layer() != nullptr ? layer()->Kind() : kCartesianLayer;
    if (kind == kCartesianLayer) LayerMapping = {2, 1, 3};
    else if (kind == kPolarLayer || kind == kCylinderLayer) LayerMapping = {3, 1, 2};
    sets_.clear();
    return CSurfaceWnd::PlaceInRect(rect, hint);
}

// Uses the same sets, flags and colouring as CompileLists, so the export follows what is drawn.
PolygonData CSurf3DWnd::ExportFaces() const {
    const Colour own{ColorR.ValueOr(0, 0), ColorG.ValueOr(0, 0), ColorB.ValueOr(0, 0), ColorA.ValueOr(0, 1)};
    const GridColouring colouring = Colouring();
    std::vector<PolygonData> parts;
    parts.push_back(GridSurfaceFaces(sets_, flags_, Triangulation, NormalsMethod, colouring, own));
    // The symbols and vectors as they are drawn, after the triangles.
    AddExportedMarkers(DrawSymbols != 0 ? GridSurfaceSymbols(sets_, flags_, SymbolRules(), colouring.scale) : MarkerPoints{},
                       DrawVectors != 0 ? VectorMarkers(GridSurfaceVectorCandidates(sets_, flags_, NormalsMethod, Triangulation),
                                                        VectorRules(), colouring.scale)
                                        : MarkerPoints{},
                       parts);
    return JoinFaces(parts);
}

std::string CSurf3DWnd::ExportAsObject(const std::string& path) {
    std::string target = path;
    // Added only when the path has no extension: "mesh" becomes "mesh.pol", while "mesh.obj"
    // stays.
    if (std::filesystem::path(target).extension().empty()) target += ".pol";
    const PolygonData d = ExportFaces();
    // With no faces no file is written and the result is empty.
    if (d.faces == 0) return {};
    return WritePolygonFile(target, d, true, true, false);
}

// Does nothing while the lists are current or no OpenGL context is, so calling it before each draw
// costs little. lists_current_ is set only at the very end, so an early return is tried again with
// the next draw.
void CSurf3DWnd::CompileLists() {
    if (lists_current_ || !HasCurrentContext()) return;
    // The block is reused while its name is still a list in this context; otherwise a new one is
    // made. Offsets 0 to 5 are used below, so list_count_ must be at least 6.
    if (lists_ == 0 || !glIsList(lists_)) lists_ = glGenLists(list_count_);
    if (lists_ == 0) return;
    // Draw reads this after compiling and applies ShadingModel only when it is 0, so a new model
    // takes effect with the new lists.
    ShadingPending = 0;
    const GridColouring colouring = Colouring();
    for (int lit = 1; lit >= 0; --lit) {
        // The lit faces go to offset 0 and the unlit ones to offset 1.
        glNewList(lists_ + (lit != 0 ? 0u : 1u), GL_COMPILE);
        GLPolygonSink sink;
        EmitGridSurfaces(sets_, flags_, Triangulation, NormalsMethod, colouring, lit != 0, sink);
        glEndList();
    }
    // Follows the loop because OpenGL does not allow one list to be opened inside another.
    CompileSymbolLists(lists_ + 2, lists_ + 3,
                       DrawSymbols != 0 ? GridSurfaceSymbols(sets_, flags_, SymbolRules(), colouring.scale) : MarkerPoints{});
    CompileVectorLists(lists_ + 4, lists_ + 5,
                       DrawVectors != 0 ? VectorMarkers(GridSurfaceVectorCandidates(sets_, flags_, NormalsMethod, Triangulation),
                                                        VectorRules(), colouring.scale)
                                        : MarkerPoints{});
    lists_current_ = true;
}

void CSurf3DWnd::Draw(double t, CSceneView*) {
    if (!has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    DrawFaceLists(t, *this, ShadingPending == 0 ? ShadingModel : 0, false);
}

// Draws only while shadows are enabled, and compiles first because it may run before Draw has.
void CSurf3DWnd::DrawUnlit(double t, CSceneView*) {
    if (ShadowEnabled == 0 || !has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    DrawShadowLists(t);
}

void CSurf3DWnd::CopySurfaceTo(CSurfaceWnd& target) const {
    CSurfaceWnd::CopySurfaceTo(target);
    auto* t = dynamic_cast<CSurf3DWnd*>(&target);
    if (t == nullptr) return;
    CTextureObject::CopyTo(t);
    t->Triangulation = Triangulation;
    // Comes after Triangulation, which it uses, and before the flags are copied, because it gives
    // the target's flags_ their size.
    t->BuildSurface();
    t->ShadingModel = ShadingModel;
    t->ShadingPending = ShadingPending;
    for (std::size_t s = 0; s < flags_.size() && s < t->flags_.size(); ++s) t->flags_[s] = flags_[s];
}

void CSurf3DWnd::Store(platform::Archive& a) {
    CSurfaceWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    // Writes the index of the last set, not the count: three sets give 2 and none gives -1. Each
    // set then starts with its number of flag columns, which is 1 here.
    a << ShadingModel << ShadingPending << static_cast<std::int32_t>(flags_.size()) - 1;
    for (const SetFlags& f : flags_) a << std::int32_t{1} << f.show << f.swap_normal << f.swap_faces << f.reserved;
}

void CSurf3DWnd::Load(platform::Archive& a) {
    CSurfaceWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    // Runs before the flags are read, so that flags_ already has an entry for each set that they
    // can go into.
    BuildSurface();
    a >> ShadingModel >> ShadingPending;
    const std::int32_t last = a.read_int32();
    const std::string what = "the surface \"" + Name + "\"";
    if (last < -1 || static_cast<std::uint64_t>(last + 1) * 4 > a.remaining())
        throw platform::ArchiveError(what + ": the flag sets up to " + std::to_string(last) + " do not fit the data that follow");
    for (std::int32_t s = 0; s <= last; ++s) {
        const std::int32_t n = a.read_int32();
        if (n < 0 || static_cast<std::uint64_t>(n) * 16 > a.remaining())
            throw platform::ArchiveError(what + ": the " + std::to_string(n) + " flag columns of set " + std::to_string(s) +
                                         " do not fit the data that follow");
        for (std::int32_t k = 0; k < n; ++k) {
            SetFlags f;
            a >> f.show >> f.swap_normal >> f.swap_faces >> f.reserved;
            // Only the first column of a set that exists is kept; the others are still read so
            // that the archive stays in step. With four stored sets and three built, the fourth is
            // read and dropped.
            if (k == 0 && static_cast<std::size_t>(s) < flags_.size()) flags_[static_cast<std::size_t>(s)] = f;
        }
    }
    lists_current_ = false;
}

void CSurf3DWnd::ImportSurface(const glemmar::CImportScene& r, const ItemPosition& at) {
    CSurfaceWnd::ImportSurface(r, at);
    ImportItemTexture(*this, r, at);
    // Comes last, so the sets are built from the data and settings just imported.
    BuildSurface();
}

}  // namespace trevik
