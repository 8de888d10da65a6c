/*
 * Draws spheres, cylinders and disks through a GLU quadric, and cones, cubes, tori and other
 * solids through GLUT, all from the same two dimensions. PlaceInRect creates the quadric, and
 * DrawShape draws nothing, GLUT shapes included, until it exists. GLUT shapes also need the
 * callback given to SetGlutReady to report true. ImportTexture serves the polygon objects as well.
 */
#include "trevik/objects/quadric.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <mutex>

#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "platform/prompt.h"

namespace trevik {

namespace {
// Guards the callback that GlutReady returns; take it before calling that function.
std::mutex g_glut_mutex;
std::function<bool()>& GlutReady() {
    static std::function<bool()> ready;
    return ready;
}
// The callback runs with the mutex held, so it must not call SetGlutReady. With no callback set
// the answer is false.
bool CanUseGlut() {
    std::lock_guard lock(g_glut_mutex);
    return GlutReady() && GlutReady()();
}
// Subdivisions as a record may hold them, drawn within reason.
int Facets(int count) { return std::clamp(count, 1, 512); }
}  // namespace

// An empty function is accepted and turns the GLUT shapes off.
void SetGlutReady(std::function<bool()> ready) {
    std::lock_guard lock(g_glut_mutex);
    GlutReady() = std::move(ready);
}

// Each setting changes only if the record carries it. Words are matched exactly, and an unknown
// one leaves the present value.
void ImportTexture(CTextureObject& texture, const glemmar::CImportScene& record, int s, int i) {
    if (record.ObjectTextureSwitch) {
        const std::string word = record.ObjectTextureSwitch->GetVal(i, s);
        if (word == "ENABLE") texture.Enabled = 1;
        else if (word == "DISABLE") texture.Enabled = 0;
    }
    if (record.ObjectTextureFile) texture.BitmapFile = record.ObjectTextureFile->GetVal(i, s);
    if (record.ObjectTextureMapping) {
        const std::string word = record.ObjectTextureMapping->GetVal(i, s);
        if (word == "OBJECT") texture.GenerationMode = GL_OBJECT_LINEAR;
        else if (word == "EYE") texture.GenerationMode = GL_EYE_LINEAR;
        else if (word == "SPHERE") texture.GenerationMode = GL_SPHERE_MAP;
    }
}

CQuadricWnd::CQuadricWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : CGlyphWnd(owner, parent, container), CTextureObject(3) {}

// The object owns its quadric and frees it here.
CQuadricWnd::~CQuadricWnd() {
    if (quadric_ != nullptr) gluDeleteQuadric(quadric_);
}

int CQuadricWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    // Placing the object again reuses the quadric but resets the shape settings below.
    if (quadric_ == nullptr) quadric_ = gluNewQuadric();
    if (quadric_ == nullptr) {
        platform::ask("Insufficient memory to create object.", platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    }
    const double v = DataScale.ValueOr(0, 1);
    Slices = 20;
    Stacks = 20;
    ShapeIndex = sphere;
    DrawStyle = GLU_FILL;
    // With a scale of 1 the dimensions are 0.667 and 0.5, so the first sphere has radius 0.5.
    SecondDimension = v / 1.5;
    FirstDimension = v * 0.5;
    gluQuadricDrawStyle(quadric_, GLU_FILL);
    return 1;
}

void CQuadricWnd::DrawShape() {
    if (quadric_ == nullptr) return;
    // The two dimensions mean different things by shape: end radii for a cylinder, base and height
    // for a cone, inner and outer radius for a disk or torus. A cylinder has no height of its own
    // and takes the larger radius, so 0.5 and 0.667 give 0.667.
    const double r1 = FirstDimension, r2 = SecondDimension, h = std::max(r1, r2);
    // Only the drawn counts are limited: 0 becomes 1 and 9000 becomes 512, while the members keep
    // their values for Store.
    const int slices = Facets(Slices), stacks = Facets(Stacks);
    const bool fill = DrawStyle == GLU_FILL, line = DrawStyle == GLU_LINE;
    gluQuadricDrawStyle(quadric_, static_cast<GLenum>(DrawStyle));
    switch (ShapeIndex) {
        case sphere: gluSphere(quadric_, r1, slices, stacks); return;
        case cylinder: gluCylinder(quadric_, r1, r2, h, slices, stacks); return;
        case disk: gluDisk(quadric_, r1, r2, slices, stacks); return;
        default: break;
    }
    // GLUT offers only solid and wire forms, so other styles draw nothing for these shapes. The
    // readiness check matters because freeglut ends the program if a shape is drawn before
    // glutInit.
    if ((!fill && !line) || !CanUseGlut()) return;
    switch (ShapeIndex) {
        case cone: fill ? glutSolidCone(r1, r2, slices, stacks) : glutWireCone(r1, r2, slices, stacks); break;
        case cube: fill ? glutSolidCube(r1) : glutWireCube(r1); break;
        // This and the next three solids have a fixed size in GLUT, so neither dimension affects
        // them.
        case dodecahedron: fill ? glutSolidDodecahedron() : glutWireDodecahedron(); break;
        case icosahedron: fill ? glutSolidIcosahedron() : glutWireIcosahedron(); break;
        case octahedron: fill ? glutSolidOctahedron() : glutWireOctahedron(); break;
        case tetrahedron: fill ? glutSolidTetrahedron() : glutWireTetrahedron(); break;
        case torus: fill ? glutSolidTorus(r1, r2, slices, stacks) : glutWireTorus(r1, r2, slices, stacks); break;
        case teapot: fill ? glutSolidTeapot(r1) : glutWireTeapot(r1); break;
        default: break;
    }
}

void CQuadricWnd::Draw(double t, CSceneView*) {
    glPushAttrib(GL_TEXTURE_BIT);
    Apply2D(t);
    DrawShape();
    glPopAttrib();
}

// Leaves out the texture setup, since a shadow needs only the shape.
void CQuadricWnd::DrawUnlit(double, CSceneView*) {
    if (ShadowEnabled != 0) DrawShape();
}

int CQuadricWnd::MarkHidden(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_POLYGON_HIDDEN");
    return result;
}

int CQuadricWnd::MarkShown(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_POLYGON");
    return result;
}

// quadric_ is not copied: each object deletes its own, and a shared pointer would be freed twice.
void CQuadricWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* quadric = dynamic_cast<CQuadricWnd*>(other);
    if (quadric == nullptr || quadric == this) return;
    CTextureObject::CopyTo(quadric);
    quadric->FirstDimension = FirstDimension;
    quadric->SecondDimension = SecondDimension;
    quadric->Slices = Slices;
    quadric->Stacks = Stacks;
    quadric->ShapeIndex = ShapeIndex;
    quadric->DrawStyle = DrawStyle;
}

// Field order must match Load.
void CQuadricWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    CTextureObject::Store(a, services() != nullptr ? services()->AppDir() : std::string());
    a << FirstDimension << SecondDimension << Slices << Stacks << ShapeIndex << DrawStyle;
}

// Values are taken as they stand; DrawShape limits the subdivisions and ignores an unknown shape
// index.
void CQuadricWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    CTextureObject::Load(a, services() != nullptr ? services()->AppDir() : std::string());
    a >> FirstDimension >> SecondDimension >> Slices >> Stacks >> ShapeIndex >> DrawStyle;
}

void CQuadricWnd::Import(const glemmar::CImportScene& record, int s, int i) {
    CGlyphWnd::Import(record, s, i);
    ImportTexture(*this, record, s, i);
}

}  // namespace trevik
