/*
 * Draws data columns as curves in space, as lines, tubes or both, with optional symbols and
 * vectors. BuildSurface turns the argument and function arrays into curves_, Style gathers the
 * drawing settings, and CompileLists combines the two into display lists. Draw calls the lit lists
 * and DrawUnlit the unlit ones, both compiling first if lists_current_ is false. The settings are
 * baked into the lists, so a changed setting shows only after lists_current_ has been cleared.
 */
#include "trevik/graphs3d/curve3d_wnd.h"

#include <GL/gl.h>

#include <filesystem>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/layer3d_wnd.h"

namespace trevik {

namespace {

// Passes the strips of EmitCurveLines straight to OpenGL. CompileLists uses it between glNewList
// and glEndList, so the calls are recorded rather than drawn.
class GLStripSink : public CurveLineSink {
public:
    void BeginStrip() override { glBegin(GL_LINE_STRIP); }
    void SetColour(const Colour& c) override { glColor4dv(c.data()); }
    void Vertex(const P3& p) override { glVertex3dv(p.data()); }
    void EndStrip() override { glEnd(); }
};

}  // namespace

CCurve3DWnd::CCurve3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer)
    : CSurfaceWnd(owner, parent, container, layer, kCurve3DObject), CTextureObject(1) {}

CCurve3DWnd::~CCurve3DWnd() = default;

// Checks only the argument array: widths 1 and 2 pass, while 0 or 3 brings a message and the
// result 0.
int CCurve3DWnd::CheckArgument() {
    if (!has_array(kArgumentRole)) {
        platform::ask("No pointer to argument column", platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    }
    const int width = array(kArgumentRole).width;
    if (width < 1 || width > 2) {
        platform::ask("# of data in argument column should be 2", platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    }
    return 1;
}

// Snapshot of the settings for one compilation; the integer switches become bools, with any
// nonzero value counting as on.
CurveStyle CCurve3DWnd::Style() const {
    CurveStyle s;
    s.lines = Lines != 0;
    s.pairwise = Pairwise != 0;
    s.tubes = Tubes != 0;
    s.stacks = TubeStacks;
    s.radius = TubeRadius;
    s.distortion = Distortion;
    s.scale = ScaleAtZero();
    s.coloured = ColourAfterError != 0;
    return s;
}

void CCurve3DWnd::BuildSurface() {
    lists_current_ = false;
    if (layer() == nullptr || !has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    // When the build fails, or an input is absent above, CurveCount and RowCount keep their
    // values, for instance those just read by Load.
    if (!BuildCurves(array(kArgumentRole), array(kFunctionRole), has_array(kErrorBarRole) ? &array(kErrorBarRole) : nullptr,
                     layer()->Frame(), LayerMapping, curves_))
        return;
    CurveCount = static_cast<std::int32_t>(curves_.size());
    // last_row is an index counted from 0: a last row of 9 gives 10 rows.
    RowCount = array(kArgumentRole).last_row + 1;
}

int CCurve3DWnd::PlaceInRect(CRect rect, int hint) {
    const int kind = layer() != nullptr ? layer()->Kind() : kCartesianLayer;
    // The axis order depends on the layer's kind, and a curve without a layer is treated as
    // Cartesian. The mapping must be set before BuildSurface uses it.
    LayerMapping = kind == kCartesianLayer ? std::array<int, 3>{2, 1, 3} : std::array<int, 3>{3, 1, 2};
    curves_.clear();
    return CSurfaceWnd::PlaceInRect(rect, hint);
}

// Without curves the result is an empty string and no file is written. The path "run" becomes
// "run.lin"; an extension already given stays.
std::string CCurve3DWnd::ExportAsObject(const std::string& path) {
    std::string target = path;
    if (std::filesystem::path(target).extension().empty()) target += ".lin";
    if (curves_.empty()) return {};
    return WriteLineStripFile(target, CurveLineStrips(curves_, RowCount), false, false);
}

// Lines and tubes share the pair at offsets 0 and 1, symbols take 2 and 3, vectors 4 and 5; the
// even offset is the lit one. lists_current_ turns true only when all six are recorded.
void CCurve3DWnd::CompileLists() {
    if (lists_current_ || !HasCurrentContext()) return;
    if (lists_ == 0 || !glIsList(lists_)) lists_ = glGenLists(list_count_);
    if (lists_ == 0) return;
    const CurveStyle style = Style();
    for (int lit = 1; lit >= 0; --lit) {
        glNewList(lists_ + (lit != 0 ? 0u : 1u), GL_COMPILE);
        GLStripSink strips;
        EmitCurveLines(curves_, style, lit != 0, strips);
        GLPolygonSink tubes;
        EmitCurveTubes(curves_, style, lit != 0, tubes);
        glEndList();
    }
    CompileSymbolLists(lists_ + 2, lists_ + 3, DrawSymbols != 0 ? CurveSymbols(curves_, SymbolRules(), style.scale) : MarkerPoints{});
    CompileVectorLists(lists_ + 4, lists_ + 5, DrawVectors != 0 ? VectorMarkers(CurveVectorCandidates(curves_), VectorRules(), style.scale) : MarkerPoints{});
    lists_current_ = true;
}

void CCurve3DWnd::Draw(double t, CSceneView*) {
    if (!has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    // Compiling may have failed for want of a context or list numbers; then there are no lists to
    // call.
    if (!lists_current_) return;
    BeginAppearance(t, 1);
    // Keeps the texture, line width and smoothing to the curve itself; they are popped before
    // symbols and vectors are drawn.
    glPushAttrib(GL_TEXTURE_BIT | GL_LINE_BIT);
    Apply1D(t);
    if (CurveLineSmooth != 0) glEnable(GL_LINE_SMOOTH);
    else glDisable(GL_LINE_SMOOTH);
    glLineWidth(static_cast<GLfloat>(CurveLineWidth));
    // With lines and tubes both off the list exists but is not called, while symbols and vectors
    // can still appear.
    if (Lines != 0 || Tubes != 0) glCallList(lists_);
    glPopAttrib();
    if (DrawSymbols != 0) DrawSymbolList(t, lists_ + 2);
    if (DrawVectors != 0) DrawVectorList(t, lists_ + 4);
    EndAppearance(1);
}

// Calls the odd offsets and applies no texture or line width; nothing is drawn when ShadowEnabled
// is 0.
void CCurve3DWnd::DrawUnlit(double t, CSceneView*) {
    if (ShadowEnabled == 0 || !has_array(kArgumentRole) || !has_array(kFunctionRole)) return;
    CompileLists();
    if (!lists_current_) return;
    BeginUnlitAppearance(t, 1);
    if (Lines != 0 || Tubes != 0) glCallList(lists_ + 1);
    if (DrawSymbols != 0) glCallList(lists_ + 3);
    if (DrawVectors != 0) glCallList(lists_ + 5);
    EndUnlitAppearance(1);
}

void CCurve3DWnd::CopySurfaceTo(CSurfaceWnd& target) const {
    CSurfaceWnd::CopySurfaceTo(target);
    auto* t = dynamic_cast<CCurve3DWnd*>(&target);
    if (t == nullptr) return;
    CTextureObject::CopyTo(t);
    t->CurveCount = CurveCount;
    t->RowCount = RowCount;
    t->Reserved = Reserved;
    t->CurveLineSmooth = CurveLineSmooth;
    t->CurveLineWidth = CurveLineWidth;
    t->Lines = Lines;
    t->Pairwise = Pairwise;
    t->Tubes = Tubes;
    t->TubeStacks = TubeStacks;
    t->TubeRadius = TubeRadius;
    t->Distortion = Distortion;
    // Comes last: it marks the target's lists as stale, so the copied settings are recorded, and a
    // successful build replaces the copied counts.
    t->BuildSurface();
}

void CCurve3DWnd::Store(platform::Archive& a) {
    CSurfaceWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    // The field order is the archive format and must match Load value for value.
    a << CurveCount << RowCount << Reserved << CurveLineSmooth << CurveLineWidth << Lines << Pairwise << Tubes
      << TubeStacks << TubeRadius << Distortion[0] << Distortion[1] << Distortion[2];
}

void CCurve3DWnd::Load(platform::Archive& a) {
    CSurfaceWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    a >> CurveCount >> RowCount >> Reserved >> CurveLineSmooth >> CurveLineWidth >> Lines >> Pairwise >> Tubes >>
        TubeStacks >> TubeRadius >> Distortion[0] >> Distortion[1] >> Distortion[2];
    // Runs after all fields are read, so counts computed from the data win over the archived ones.
    BuildSurface();
}

void CCurve3DWnd::ImportSurface(const glemmar::CImportScene& r, const ItemPosition& at) {
    CSurfaceWnd::ImportSurface(r, at);
    ImportItemTexture(*this, r, at);
    // Reads the line and tube keys; CheckImportedItems has refused beforehand any curve with fewer
    // than nine ItemShading values.
    ImportCurveKeys(*this, r, at);
    BuildSurface();
}

}  // namespace trevik
