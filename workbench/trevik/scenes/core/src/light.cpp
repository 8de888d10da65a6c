/*
 * Represents a light source both as OpenGL light parameters and as a visible symbol made of a wire
 * sphere and a filled cylinder. Position and direction are evaluated from time functions in one
 * place, so that the light and its symbol agree at each time t. The symbol's quadrics are created
 * when the light is placed in a rectangle, and until then the symbol is not drawn. Copying,
 * storing and loading share one ordered list of the light's functions.
 */
#include "trevik/scenes/light.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace {
// Facet counts as a record may hold them, drawn within what a symbol needs.
int Facets(int count) { return std::clamp(count, 1, 256); }
}  // namespace

// Starts from neutral sizes, scales, angles and shifts, so these change nothing until edited.
// These assignments follow the base constructor and replace whatever it set in the same fields.
CLightWnd::CLightWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container) : CGlyphWnd(owner, parent, container) {
    BoundTo = 1;
    for (CTimeFun* f : {&SizeX, &SizeY, &SizeZ, &ScaleX, &ScaleY, &ScaleZ}) f->SetValue(1.0);
    for (CTimeFun* f : {&AngleX, &AngleY, &AngleZ, &ShiftX, &ShiftY, &ShiftZ, &RotateX, &RotateY, &RotateZ}) f->SetValue(0.0);
    ColorMaterialMode = 1;
    ColorMaterialFace = 2;
    ColorMaterialParameter = 0;
    BlendMode = 0;
    ShadowBlendMode = 0;
    DepthTestMode = 1;
    DepthFunc = GL_LESS;
    AlphaTestMode = 0;
    AlphaFunc = GL_ALWAYS;
    AlphaReference.SetValue(0.0);
    LightingMode = 0;
    FogMode = 0;
}

// Each light owns its two quadrics, and CopyTo leaves them out; sharing the pointers would delete
// them twice.
CLightWnd::~CLightWnd() {
    if (sphere_ != nullptr) gluDeleteQuadric(sphere_);
    if (cylinder_ != nullptr) gluDeleteQuadric(cylinder_);
}

// The order of this list is the order of the fields in the record, as Store and Load both walk it.
// CopyTo pairs the entries of two lights by index. Moving or inserting an entry therefore makes
// existing records read wrongly.
std::vector<CTimeFun*> CLightWnd::LightFunctions() {
    std::vector<CTimeFun*> all;
    for (auto* group : {&Ambient, &Diffuse, &Specular})
        for (CTimeFun& f : *group) all.push_back(&f);
    for (CTimeFun& f : Direction) all.push_back(&f);
    for (CTimeFun* f : {&SpotExponent, &SpotCutoff, &ConstantAttenuation, &LinearAttenuation, &QuadraticAttenuation,
                        &LocalViewer, &TwoSide})
        all.push_back(f);
    for (CTimeFun& f : ModelAmbient) all.push_back(&f);
    return all;
}

void CLightWnd::PositionAt(double t, double p[4]) const {
    p[0] = OffsetX.ValueOr(t, 0);
    p[1] = OffsetY.ValueOr(t, 0);
    p[2] = OffsetZ.ValueOr(t, 0);
    // The fallback of 1 makes a positional light; OpenGL takes w = 0 as a directional one.
    p[3] = OffsetW.ValueOr(t, 1);
}

// Aiming at the centre takes precedence over the stored direction. If there is no view or scene to
// aim with, the Direction functions serve instead, with (0, 0, -1) where they have no value. The
// result of those functions is not normalized here.
void CLightWnd::DirectionAt(double t, double d[3]) const {
    double p[4];
    PositionAt(t, p);
    if (AimAtCenter == 1 && DirectionToSceneCenter(p[0], p[1], p[2], d[0], d[1], d[2])) return;
    for (int k = 0; k < 3; ++k) d[k] = Direction[static_cast<std::size_t>(k)].ValueOr(t, k == 2 ? -1.0 : 0.0);
}

bool CLightWnd::DirectionToSceneCenter(double x, double y, double z, double& dx, double& dy, double& dz) const {
    CSceneView* view = GetSceneView();
    const CSceneCtrl* scene = owner();
    if (view == nullptr || scene == nullptr) return false;
    // A zoom that is no number or almost 0 counts as 1, because the limits are divided by it.
    const auto zoom = [view](int axis) {
        const double v = view->Zoom(axis);
        return IsValue(v) && std::fabs(v) > 1e-12 ? v : 1.0;
    };
    // The centre is the middle of the limits at time 0 after division by the zoom: limits -1 and 3
    // with zoom 2 become -0.5 and 1.5, centre 0.5.
    const double cx = (scene->LimitLeft.ValueOr(0, -1) / zoom(0) + scene->LimitRight.ValueOr(0, 1) / zoom(0)) / 2;
    const double cy = (scene->LimitBottom.ValueOr(0, -1) / zoom(1) + scene->LimitTop.ValueOr(0, 1) / zoom(1)) / 2;
    const double cz = (scene->LimitFar.ValueOr(0, -1) / zoom(2) + scene->LimitNear.ValueOr(0, 1) / zoom(2)) / 2;
    dx = cx - x;
    dy = cy - y;
    dz = cz - z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 1e-5) {
        dx /= length;
        dy /= length;
        dz /= length;
    } else {
        // A light sitting on the centre has no direction to it, so it looks along -z.
        dx = dy = 0;
        dz = -1;
    }
    return true;
}

void CLightWnd::ApplyLight(unsigned light, double t) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL transforms the position and spot direction by the modelview matrix current at the
    // glLightfv call. With the identity loaded they count in eye coordinates and the light stays
    // fixed to the viewer; otherwise it follows the scene's transformation. The push and pop keep
    // this from the caller's matrix.
    if (BoundTo == 2) glLoadIdentity();
    const auto colour = [t](const std::array<CTimeFun, 4>& f, GLfloat out[4]) {
        // Negative components are raised to 0, values above 1 pass through, and a missing alpha
        // becomes 1.
        for (std::size_t k = 0; k < 4; ++k) out[k] = static_cast<GLfloat>(std::max(0.0, f[k].ValueOr(t, k == 3 ? 1.0 : 0.0)));
    };
    GLfloat ambient[4], diffuse[4], specular[4], model[4];
    colour(Ambient, ambient);
    colour(Diffuse, diffuse);
    colour(Specular, specular);
    colour(ModelAmbient, model);
    double p[4], d[3];
    PositionAt(t, p);
    DirectionAt(t, d);
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A direction too short to normalize becomes the unit vector along -z.
    if (length <= 1e-5) {
        d[0] = d[1] = 0;
        d[2] = -1;
        length = 1;
    }
    const GLfloat position[4] = {static_cast<GLfloat>(p[0]), static_cast<GLfloat>(p[1]), static_cast<GLfloat>(p[2]),
                                 static_cast<GLfloat>(p[3])};
    const GLfloat direction[3] = {static_cast<GLfloat>(d[0] / length), static_cast<GLfloat>(d[1] / length),
                                  static_cast<GLfloat>(d[2] / length)};
    const GLenum id = static_cast<GLenum>(light);
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    glLightfv(id, GL_POSITION, position);
    glLightfv(id, GL_SPOT_DIRECTION, direction);
    glLightf(id, GL_SPOT_EXPONENT, static_cast<GLfloat>(SpotExponent.ValueOr(t, 0)));
    glLightf(id, GL_SPOT_CUTOFF, static_cast<GLfloat>(SpotCutoff.ValueOr(t, 180)));
    glLightf(id, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(ConstantAttenuation.ValueOr(t, 1)));
    glLightf(id, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(LinearAttenuation.ValueOr(t, 0)));
    glLightf(id, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(QuadraticAttenuation.ValueOr(t, 0)));
    // The light model belongs to the OpenGL context and not to one light, so after several lights
    // have been applied the values of the last one hold.
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, static_cast<GLfloat>(LocalViewer.ValueOr(t, 0)));
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, static_cast<GLfloat>(TwoSide.ValueOr(t, 0)));
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
    glPopMatrix();
}

int CLightWnd::Render(double t, const double* shadow_matrix, CSceneView*) {
    if (shadow_matrix == nullptr) BeginAppearance(t, 1);
    double p[4], d[3];
    PositionAt(t, p);
    DirectionAt(t, d);
    const double g = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double cosine = length > 0 ? std::clamp(d[2] / length, -1.0, 1.0) : -1.0;
    // The symbol's own -z axis is turned onto the light's direction. For the direction (1, 0, 0)
    // the cosine is 0, the angle 90 - 180 = -90 and the axis (0, 1, 0), which carries -z to +x.
    // The cylinder grows along its +z and so extends behind the light.
    const double angle = std::acos(cosine) * 180.0 / 3.141592653589793 - 180.0;
    const auto place = [&] {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // The same choice as in ApplyLight, so that the symbol stands where the light is.
        if (BoundTo == 2) glLoadIdentity();
        glTranslated(p[0], p[1], p[2]);
        // With g = 0 the axis would be a division by zero.
        if (g > 0) glRotated(angle, -d[1] / g, d[0] / g, 0);
        glScaled(SymbolScale, SymbolScale, SymbolScale);
    };
    if (sphere_ != nullptr) {
        place();
        glColor3d(SphereColor[0].ValueOr(t, 0.8), SphereColor[1].ValueOr(t, 0.8), SphereColor[2].ValueOr(t, 0.2));
        gluQuadricDrawStyle(sphere_, GLU_LINE);
        gluSphere(sphere_, SphereRadius, Facets(SphereSlices), Facets(SphereStacks));
        glPopMatrix();
    }
    if (cylinder_ != nullptr) {
        place();
        glColor3d(CylinderColor[0].ValueOr(t, 0.2), CylinderColor[1].ValueOr(t, 0.2), CylinderColor[2].ValueOr(t, 0.8));
        gluQuadricDrawStyle(cylinder_, GLU_FILL);
        gluCylinder(cylinder_, CylinderBase, CylinderTop, CylinderHeight, Facets(CylinderSlices), Facets(CylinderStacks));
        glPopMatrix();
    }
    if (shadow_matrix == nullptr) EndAppearance(1);
    return 1;
}

int CLightWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    if (const CSceneCtrl* scene = owner()) {
        const double z1 = scene->LimitNear.ValueOr(0, 1), z0 = scene->LimitFar.ValueOr(0, -1);
        // The light goes to 80 % of half the scene's depth: limits 1 and -1 give 0.8.
        OffsetZ.SetValue((z1 - (z1 + z0) * 0.5) * 0.8);
    }
    // Past this point the symbol sizes are multiplied by the data scale. Returning early when the
    // quadrics exist keeps a second placing from scaling them again.
    if (sphere_ != nullptr && cylinder_ != nullptr) return 1;
    sphere_ = gluNewQuadric();
    cylinder_ = gluNewQuadric();
    if (sphere_ == nullptr || cylinder_ == nullptr) {
        platform::ask("Insufficient memory to create object.", platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    }
    const double s = DataScale.ValueOr(0, 1);
    SphereRadius *= s;
    CylinderBase *= s;
    CylinderTop *= s;
    CylinderHeight *= s;
    gluQuadricDrawStyle(sphere_, GLU_LINE);
    gluQuadricDrawStyle(cylinder_, GLU_FILL);
    return 1;
}

void CLightWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* light = dynamic_cast<CLightWnd*>(other);
    // The base settings are already copied here; a target that is no light, or this light itself,
    // needs nothing more.
    if (light == nullptr || light == this) return;
    // LightFunctions hands out modifiable pointers and is not const; the ones of this light are
    // only read below.
    auto* self = const_cast<CLightWnd*>(this);
    const std::vector<CTimeFun*> mine = self->LightFunctions(), theirs = light->LightFunctions();
    for (std::size_t k = 0; k < mine.size(); ++k) mine[k]->CopyTo(theirs[k]);
    light->AimAtCenter = AimAtCenter;
    light->SphereRadius = SphereRadius;
    light->CylinderBase = CylinderBase;
    light->CylinderTop = CylinderTop;
    light->CylinderHeight = CylinderHeight;
    light->SphereSlices = SphereSlices;
    light->SphereStacks = SphereStacks;
    light->CylinderSlices = CylinderSlices;
    light->CylinderStacks = CylinderStacks;
    light->SymbolScale = SymbolScale;
    light->SphereStyle = SphereStyle;
    light->CylinderStyle = CylinderStyle;
    for (std::size_t k = 0; k < 3; ++k) {
        SphereColor[k].CopyTo(&light->SphereColor[k]);
        CylinderColor[k].CopyTo(&light->CylinderColor[k]);
    }
}

void CLightWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    for (const CTimeFun* f : LightFunctions()) f->Store(a);
    // Load must read these fields in the same order and with the same types.
    a << AimAtCenter << SphereRadius << CylinderBase << CylinderTop << CylinderHeight << SphereSlices << SphereStacks
      << CylinderSlices << CylinderStacks << SymbolScale << SphereStyle << CylinderStyle;
    for (const CTimeFun& f : SphereColor) f.Store(a);
    for (const CTimeFun& f : CylinderColor) f.Store(a);
}

void CLightWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    for (CTimeFun* f : LightFunctions()) f->Load(a);
    a >> AimAtCenter >> SphereRadius >> CylinderBase >> CylinderTop >> CylinderHeight >> SphereSlices >> SphereStacks >>
        CylinderSlices >> CylinderStacks >> SymbolScale >> SphereStyle >> CylinderStyle;
    for (CTimeFun& f : SphereColor) f.Load(a);
    for (CTimeFun& f : CylinderColor) f.Load(a);
}

// Changes only the tree icon and passes result through; without a host or a tree item nothing
// happens.
int CLightWnd::MarkHidden(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_LIGHT_HIDDEN");
    return result;
}

int CLightWnd::MarkShown(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_LIGHT");
    return result;
}

}  // namespace trevik
