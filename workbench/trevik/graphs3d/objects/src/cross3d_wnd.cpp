/*
 * Cuts cross-sections out of a three-dimensional grid and draws, exports and archives them.
 * CheckArgument recognises the grid and prepares the tetrahedra, BuildSurface turns grid and data
 * into sets_, and CompileLists records these in the display lists that Draw and DrawUnlit call.
 * flags_ runs parallel to sets_, by set and component, and goes into faces, symbols and vectors
 * alike. lists_current_ ties the lists to this state: BuildSurface clears it, and the next draw
 * with a current GL context records them again.
 */
#include "trevik/graphs3d/cross3d_wnd.h"

#include <GL/gl.h>

#include <filesystem>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/symbol_faces.h"

namespace trevik {

CCross3DWnd::CCross3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer)
    : CSurfaceWnd(owner, parent, container, layer, kCrossSectionObject), CTextureObject(2) {}

CCross3DWnd::~CCross3DWnd() = default;

// Fills grid_ and tetra_, which BuildSurface reads, so it has to run first. Message and result are
// tested apart: a message may be shown and the analysis still go on. The result is 0 for a refused
// grid, otherwise what AnalyzeGrid returns.
int CCross3DWnd::CheckArgument() {
    const GridRecognition r = RecognizeGrid3D(has_array(kArgumentRole) ? &array(kArgumentRole) : nullptr, grid_);
    if (!r.message.empty()) platform::ask(r.message, platform::PromptKind::ok, platform::PromptSeverity::error);
    // Counts and ranges are taken before the test of the result, so after a refusal they show what
    // recognition left in grid_.
    analysis_counts = {grid_.nx, grid_.ny, grid_.nz, grid_.order};
    analysis_ranges = {grid_.xmin, grid_.xmax, grid_.ymin, grid_.ymax, grid_.zmin, grid_.zmax};
    if (r.result == 0) return 0;
    return tetra_.AnalyzeGrid(grid_.nx, grid_.ny, grid_.nz);
}

void CCross3DWnd::BuildSurface() {
    sets_.clear();
    lists_current_ = false;
    if (layer() == nullptr || !has_array(kArgumentRole) || !has_array(kFunctionRole) || grid_.rows.empty()) {
        // UpdateSetFlags runs on this path too, so that flags_ is matched to the empty sets_.
        UpdateSetFlags(sets_, flags_);
        return;
    }
    CrossSectionBuild build;
    BuildCrossSections(tetra_, grid_, array(kArgumentRole), array(kFunctionRole),
                       has_array(kErrorBarRole) ? &array(kErrorBarRole) : nullptr, layer()->Frame(), LayerMapping,
                       CrossSectionValue, build);
    // Messages do not stop the build; the sets that came with them are still taken over below.
    for (const std::string& message : build.messages)
        platform::ask("Errors during generating cross-section detected. Returned message is\n" + message,
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
    sets_ = std::move(build.sets);
    UpdateSetFlags(sets_, flags_);
}

int CCross3DWnd::PlaceInRect(CRect rect, int hint) {
    LayerMapping = {1, 2, 3};
    sets_.clear();
    return CSurfaceWnd::PlaceInRect(rect, hint);
}

PolygonData CCross3DWnd::ExportFaces() const {
    const Colour own{ColorR.ValueOr(0, 0), ColorG.ValueOr(0, 0), ColorB.ValueOr(0, 0), ColorA.ValueOr(0, 1)};
    std::vector<PolygonData> parts;
    const ColourScale scale = ScaleAtZero();
    parts.push_back(CrossSectionFaces(sets_, flags_, NormalsMethod, ColorMode, own, scale));
    // The symbols and the vectors' arrows as they are drawn, after the polygons.
    AddExportedMarkers(DrawSymbols != 0 ? CrossSectionSymbols(sets_, flags_, SymbolRules(), scale) : MarkerPoints{},
                       DrawVectors != 0 ? VectorMarkers(CrossSectionVectorCandidates(sets_, flags_, NormalsMethod), VectorRules(), scale)
                                        : MarkerPoints{},
                       parts);
    return JoinFaces(parts);
}

// Returns an empty string and writes nothing when there are no faces. A path "cut" becomes
// "cut.pol", while "cut.txt" keeps its extension.
std::string CCross3DWnd::ExportAsObject(const std::string& path) {
    std::string target = path;
    if (std::filesystem::path(target).extension().empty()) target += ".pol";
    const PolygonData d = ExportFaces();
    if (d.faces == 0) return {};
    return WritePolygonFile(target, d, true, true, false);
}

// Records faces at offsets 0 and 1, symbols at 2 and 3, vectors at 4 and 5. Without a current
// context it returns with lists_current_ still false, so a later draw tries again.
void CCross3DWnd::CompileLists() {
    if (lists_current_ || !HasCurrentContext()) return;
    // The stored number may name no list in the current context; then a new block is taken.
    if (lists_ == 0 || !glIsList(lists_)) lists_ = glGenLists(list_count_);
    if (lists_ == 0) return;
    ShadingPending = 0;
    const ColourScale scale = ScaleAtZero();
    for (int lit = 1; lit >= 0; --lit) {
        // The lit pass goes to offset 0 and the unlit pass to offset 1.
        glNewList(lists_ + (lit != 0 ? 0u : 1u), GL_COMPILE);
        GLPolygonSink sink;
        EmitCrossSections(sets_, flags_, NormalsMethod, ColorMode, scale, lit != 0, sink);
        glEndList();
    }
    CompileSymbolLists(lists_ + 2, lists_ + 3, DrawSymbols != 0 ? CrossSectionSymbols(sets_, flags_, SymbolRules(), scale) : MarkerPoints{});
    CompileVectorLists(lists_ + 4, lists_ + 5, DrawVectors != 0 ? VectorMarkers(CrossSectionVectorCandidates(sets_, flags_, NormalsMethod), VectorRules(), scale) : MarkerPoints{});
    lists_current_ = true;
}

void CCross3DWnd::Draw(double t, CSceneView*) {
    if (!has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    // ShadingPending is looked at after CompileLists, which resets it when it records; while it is
    // nonzero, model 0 is passed instead of ShadingModel.
    DrawFaceLists(t, *this, ShadingPending == 0 ? ShadingModel : 0, true);
}

void CCross3DWnd::DrawUnlit(double t, CSceneView*) {
    if (ShadowEnabled == 0 || !has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    DrawShadowLists(t);
}

void CCross3DWnd::CopySurfaceTo(CSurfaceWnd& target) const {
    CSurfaceWnd::CopySurfaceTo(target);
    auto* t = dynamic_cast<CCross3DWnd*>(&target);
    if (t == nullptr) return;
    CTextureObject::CopyTo(t);
    // Gives the target its own sets and flags first; the flags copied below need those places to
    // exist, and both sizes bound the loops.
    t->BuildSurface();
    t->ShadingModel = ShadingModel;
    t->ShadingPending = ShadingPending;
    for (std::size_t s = 0; s < flags_.size() && s < t->flags_.size(); ++s)
        for (std::size_t k = 0; k < flags_[s].size() && k < t->flags_[s].size(); ++k) t->flags_[s][k] = flags_[s][k];
}

void CCross3DWnd::Store(platform::Archive& a) {
    CSurfaceWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    // The last set index is written, not the count: two sets give 1, no sets give -1. Load depends
    // on this and on the order of the fields.
    a << ShadingModel << ShadingPending << static_cast<std::int32_t>(flags_.size()) - 1;
    for (const auto& set : flags_) {
        a << static_cast<std::int32_t>(set.size());
        for (const SetFlags& f : set) a << f.show << f.swap_normal << f.swap_faces << f.reserved;
    }
}

void CCross3DWnd::Load(platform::Archive& a) {
    CSurfaceWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    // The build comes before the flags are read, since it settles which sets and components flags_
    // has room for.
    BuildSurface();
    a >> ShadingModel >> ShadingPending;
    const std::int32_t last = a.read_int32();
    const std::string what = "the cross-section \"" + Name + "\"";
    // Each set needs at least its 4-byte component count, so a last index of 2 asks for 12
    // remaining bytes.
    if (last < -1 || static_cast<std::uint64_t>(last + 1) * 4 > a.remaining())
        throw platform::ArchiveError(what + ": the flag sets up to " + std::to_string(last) + " do not fit the data that follow");
    for (std::int32_t s = 0; s <= last; ++s) {
        const std::int32_t n = a.read_int32();
        // A component holds four 4-byte flags, so 3 components ask for 48 bytes.
        if (n < 0 || static_cast<std::uint64_t>(n) * 16 > a.remaining())
            throw platform::ArchiveError(what + ": the " + std::to_string(n) + " components of set " + std::to_string(s) +
                                         " do not fit the data that follow");
        for (std::int32_t k = 0; k < n; ++k) {
            SetFlags f;
            a >> f.show >> f.swap_normal >> f.swap_faces >> f.reserved;
            const auto su = static_cast<std::size_t>(s), ku = static_cast<std::size_t>(k);
            // Flags for a component that the rebuilt sections do not have are read and dropped,
            // which keeps the archive position right.
            if (su < flags_.size() && ku < flags_[su].size()) flags_[su][ku] = f;
        }
    }
    // The flags changed after BuildSurface, so lists recorded in between would be stale.
    lists_current_ = false;
}

void CCross3DWnd::ImportSurface(const glemmar::CImportScene& r, const ItemPosition& at) {
    CSurfaceWnd::ImportSurface(r, at);
    ImportItemTexture(*this, r, at);
    BuildSurface();
}

}  // namespace trevik
