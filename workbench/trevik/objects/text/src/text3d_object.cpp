/*
 * Keeps three things in step: the lines, the layout made from them and one set of display lists
 * per run. SetLines and LayOut renew the layout and drop the lists, and the next draw with a
 * current context compiles them again. The lists have Extrusion and Format built in, so a change
 * of either shows only after LayOut has dropped the old ones.
 */
#include "trevik/objects/text3d_object.h"

#include <GL/gl.h>

#include <QGuiApplication>

#include <map>

#include "platform/archive.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/glyph_font.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace {

// The outline fonts of the runs, built once per face and style.
class OutlineFonts : public GlyphMetricsSource {
public:
    // Null without a graphical application. Otherwise the font is built on first use, and the
    // pointer stays valid as more are added, since a std::map doesn't move its elements.
    const GlyphFont* Font(const RunFont& f) {
        if (qGuiApp == nullptr) return nullptr;
        auto at = fonts_.find(Key(f));
        if (at == fonts_.end()) at = fonts_.emplace(Key(f), BuildGlyphFont(f.face, f.bold, f.italic)).first;
        return &at->second;
    }
    double LargestHeight(const RunFont& f) override {
        const GlyphFont* font = Font(f);
        return font != nullptr ? font->LargestHeight() : 0;
    }
    double Advance(const RunFont& f, const std::string& text) override {
        const GlyphFont* font = Font(f);
        return font != nullptr ? font->Advance(text) : 0;
    }

private:
    // The bar parts the face from the style: "Sans" in bold gives "Sans|b", which a plain face
    // named "Sansb" can't match, as that gives "Sansb|".
    static std::string Key(const RunFont& f) { return f.face + (f.bold ? "|b" : "|") + (f.italic ? "i" : ""); }
    std::map<std::string, GlyphFont> fonts_;
};

// One cache for all text objects, made at the first call.
OutlineFonts& Fonts() {
    static OutlineFonts fonts;
    return fonts;
}

}  // namespace

CText3DWnd::CText3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : CGlyphWnd(owner, parent, container), CTextureObject(2) {}

CText3DWnd::~CText3DWnd() = default;

void CText3DWnd::SetLines(std::vector<CCharLine> lines) {
    lines_ = std::move(lines);
    LayOut();
}

// The lists go first: the new layout may have as many runs as the old one, and DrawRuns would then
// take the old lists for current. Without an owner the view runs from -1 to 1.
void CText3DWnd::LayOut() {
    FreeLists();
    const CSceneCtrl* scene = owner();
    const double l = scene != nullptr ? scene->LimitLeft.ValueOr(0, -1) : -1;
    const double r = scene != nullptr ? scene->LimitRight.ValueOr(0, 1) : 1;
    const double t = scene != nullptr ? scene->LimitTop.ValueOr(0, 1) : 1;
    const double b = scene != nullptr ? scene->LimitBottom.ValueOr(0, -1) : -1;
    layout_ = LayoutText3D(lines_, l, r, t, b, Fonts());
}

// Deleting needs a current context, but the bases are forgotten either way, which makes DrawRuns
// compile anew.
void CText3DWnd::FreeLists() {
    if (HasCurrentContext())
        for (unsigned base : bases_) DeleteGlyphLists(base);
    bases_.clear();
}

void CText3DWnd::DrawRuns(bool plain) {
    if (bases_.size() != layout_.runs.size() && HasCurrentContext()) {
        FreeLists();
        for (const TextRun& run : layout_.runs) {
            const GlyphFont* font = Fonts().Font(run.font);
            // The lower bound keeps a run of height 0, whose scale is 0, from dividing by zero. A
            // missing font adds a 0, so the number of bases still matches the runs.
            bases_.push_back(font != nullptr ? CompileGlyphLists(*font, Extrusion / std::max(1e-12, run.scale), Format == 1) : 0);
        }
    }
    // Without a context nothing could be compiled, so there is nothing to draw yet.
    if (bases_.size() != layout_.runs.size()) return;
    glMatrixMode(GL_MODELVIEW);
    const KeptColourAndNormal kept;
    for (std::size_t i = 0; i < layout_.runs.size(); ++i) {
        const TextRun& run = layout_.runs[i];
        glPushMatrix();
        glTranslated(run.x, run.y, 0);
        glScaled(run.scale, run.scale, 1);
        if (TextColourMode == 1 && !plain) {
            // Maps 255 to exactly 1 and 128 to 0.5.
            const auto channel = [](std::uint32_t c) { return (c == 255 ? 256 : c) / 256.0; };
            glColor4d(channel(run.colour & 0xFF), channel((run.colour >> 8) & 0xFF), channel((run.colour >> 16) & 0xFF), 1);
        }
        // The base is added to each byte of the text, so byte 65 calls list base + 65.
        glListBase(bases_[i]);
        glCallLists(static_cast<GLsizei>(run.text.size()), GL_UNSIGNED_BYTE, run.text.data());
        glPopMatrix();
    }
}

void CText3DWnd::Draw(double t, CSceneView*) {
    // Saves the texture state, so that what Apply2D sets in it ends with this object.
    glPushAttrib(GL_TEXTURE_BIT);
    Apply2D(t);
    DrawRuns(false);
    glPopAttrib();
}

// The runs' own colours are left out here and no texture is applied.
void CText3DWnd::DrawUnlit(double, CSceneView*) {
    if (ShadowEnabled != 0) DrawRuns(true);
}

// Only the icon in the tree changes; the result is handed through, also when there is no host or
// tree item.
int CText3DWnd::MarkHidden(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_TEXT_HIDDEN");
    return result;
}

int CText3DWnd::MarkShown(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_TEXT");
    return result;
}

void CText3DWnd::UpdateObject(CSceneView* only, int page, int flag) {
    // The base class below is passed 1 whatever flag came in, but the layout is redone only for a
    // set page flag or a nonzero one.
    if (PageFlag(1) != 0 || flag != 0) LayOut();
    CGlyphWnd::UpdateObject(only, page, 1);
}

int CText3DWnd::PlaceInRect(CRect rect, int hint) {
    const CSceneCtrl* scene = owner();
    const double l = scene != nullptr ? scene->LimitLeft.ValueOr(0, -1) : -1;
    const double r = scene != nullptr ? scene->LimitRight.ValueOr(0, 1) : 1;
    const double t = scene != nullptr ? scene->LimitTop.ValueOr(0, 1) : 1;
    const double b = scene != nullptr ? scene->LimitBottom.ValueOr(0, -1) : -1;
    // One percent of the mean of the view's width and height: limits from -1 to 1 both ways give
    // (2 + 2) * 0.5 / 100 = 0.02.
    Extrusion = (std::abs(r - l) + std::abs(t - b)) * 0.5 / 100;
    layout_ = TextLayout{};
    layout_.left = layout_.right = (l + r) / 2;
    layout_.top = layout_.bottom = (t + b) / 2;
    CGlyphWnd::PlaceInRect(rect, hint);
    // Set after the base class has placed the object, so these values are the ones that stay.
    for (CTimeFun* f : {&ScaleX, &ScaleY, &ScaleZ}) f->SetValue(1);
    for (CTimeFun* f : {&RotateX, &RotateY, &RotateZ}) f->SetValue(0);
    return 1;
}

int CText3DWnd::DeleteGLLists() {
    SceneServices* host = services();
    // The host's context is made current so that FreeLists can really delete; EndGL must follow
    // each successful BeginGL.
    if (!bases_.empty() && host != nullptr && host->BeginGL()) {
        FreeLists();
        host->EndGL();
    }
    bases_.clear();
    return CGlyphWnd::DeleteGLLists();
}

void CText3DWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* text = dynamic_cast<CText3DWnd*>(other);
    // Another kind of object gets only the base part, and a copy onto itself stops here.
    if (text == nullptr || text == this) return;
    CTextureObject::CopyTo(text);
    text->Deviation = Deviation;
    text->Extrusion = Extrusion;
    text->Format = Format;
    text->TextColourMode = TextColourMode;
    text->TextAngle = TextAngle;
    // Comes last, because it drops the target's lists, which are then compiled with the copied
    // Extrusion and Format.
    text->SetLines(lines_);
}

void CText3DWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    // Stores the index of the last line, not the count: three lines give 2, none gives -1. Load
    // reads the values in this same order.
    a << Deviation << Extrusion << Format << TextColourMode << static_cast<std::int32_t>(lines_.size()) - 1 << TextAngle;
    for (const CCharLine& line : lines_) line.Store(a);
}

void CText3DWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    a >> Deviation >> Extrusion >> Format >> TextColourMode;
    const std::int32_t last = a.read_int32();
    a >> TextAngle;
    const std::string what = "the text \"" + Name + "\"";
    // Every line holds at least its count and one position.
    if (last < -1 || static_cast<std::uint64_t>(last + 1) * (4 + kLineRecordBytesPerPosition) > a.remaining())
        throw platform::ArchiveError(what + ": the lines up to " + std::to_string(last) + " do not fit the data that follow");
    // The stored index plus one is the count, so -1 gives an empty text.
    std::vector<CCharLine> lines(static_cast<std::size_t>(last + 1));
    for (CCharLine& line : lines) line.Load(a, what);
    SetLines(std::move(lines));
}

void CText3DWnd::Import(const glemmar::CImportScene& record, int s, int i) {
    CGlyphWnd::Import(record, s, i);
    ImportTexture(*this, record, s, i);
}

}  // namespace trevik

#include "trevik/scenes/object_kinds.h"

namespace trevik {

// The container is handed over twice, as the new object's parent and as its container.
void RegisterText3DKind() {
    RegisterObjectKind(kText3DKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<CText3DWnd>(owner, container, container);
    });
}

}  // namespace trevik
