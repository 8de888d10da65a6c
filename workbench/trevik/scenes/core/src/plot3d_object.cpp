/*
 * Keeps the settings of one 3D object, turns them into OpenGL state around its drawing, and turns
 * window rectangles back into settings. The begin and end methods share the GL stacks and a stack
 * of saved colours, so their calls have to nest. GetTrackerRect goes forward from the standard box
 * to window corners and leaves its results in Box and WindowPoints; SetFromWindowPoints goes back
 * and ends in new offsets and sizes. The way back takes its depths from Box, so a forward pass
 * comes first. Limits, eye position and view come from the owning scene.
 */
#include "trevik/scenes/plot3d_object.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace {

// The GL values of the stored indices.
constexpr GLenum kBlendFactors[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// Records hold positions in these tables, not GL values, so reordering entries would change the
// meaning of stored settings.
constexpr GLenum kFaces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
constexpr GLenum kParameters[] = {GL_AMBIENT_AND_DIFFUSE, GL_AMBIENT, GL_EMISSION, GL_DIFFUSE, GL_SPECULAR};
constexpr GLenum kFogEquations[] = {GL_LINEAR, GL_EXP, GL_EXP2};

// An index outside the table gives 0. The face, parameter and fog tables have no entry of that
// value, so callers can test for it. In the blend table GL_ZERO is itself 0, so a caller there has
// to check the index instead.
template <std::size_t N>
unsigned Pick(const GLenum (&table)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : 0;
}

// A zoom value by which view units are divided; 0 or a non-number is 1.
double SafeZoom(double zoom) { return std::isfinite(zoom) && std::fabs(zoom) > 1e-12 ? zoom : 1.0; }

// Corner k (0-based) of a box with the given sides; see BoxCorners.
Vec3 Corner(int k, double left, double right, double top, double bottom, double near, double far) {
    // Corners 0 to 3 run round the near face: left top, left bottom, right bottom, right top.
    // Corners 4 to 7 repeat this on the far face. So corner 6 is right, bottom, far, diagonally
    // opposite corner 0, and k and k + 4 share a depth edge. MakeBox and DrawBoxOutline depend on
    // this order.
    const bool back = k >= 4;
    const int face = k % 4;
    const double x = face < 2 ? left : right;
    const double y = face == 0 || face == 3 ? top : bottom;
    return {x, y, back ? far : near};
}

// The smallest and largest x and y of the corners.
void Bounds(const WindowCorners& points, double& lo_x, double& hi_x, double& lo_y, double& hi_y) {
    // Starting from a real corner rather than 0 keeps the origin out of the result: x values from
    // 10 to 20 give 10 and 20, not 0 and 20.
    lo_x = hi_x = points[0].x;
    lo_y = hi_y = points[0].y;
    for (const WindowPoint& p : points) {
        lo_x = std::min(lo_x, p.x);
        hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y);
        hi_y = std::max(hi_y, p.y);
    }
}

double Length(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

unsigned BlendFactor(int index) { return Pick(kBlendFactors, index); }
unsigned MaterialFace(int index) { return Pick(kFaces, index); }
unsigned MaterialParameter(int index) { return Pick(kParameters, index); }
unsigned FogEquation(int kind) { return Pick(kFogEquations, kind); }

CPlot3DObject::CPlot3DObject(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : owner_(owner), parent_(parent), container_(container) {}

CPlot3DObject::~CPlot3DObject() = default;

// The scene control is itself a CPlot3DObject, so an object that is its own owner is the scene.
// The cast brings both pointers to the same base before they are compared.
bool CPlot3DObject::IsSceneEditor() const noexcept {
    return owner_ != nullptr && static_cast<const CPlot3DObject*>(owner_) == this;
}

SceneServices* CPlot3DObject::services() const { return owner_ != nullptr ? owner_->GetServices() : nullptr; }

CSceneView* CPlot3DObject::GetSceneView() const { return owner_ != nullptr ? owner_->GetSceneView() : nullptr; }

// CopyTo pairs the functions of two objects by their position in this list, so a function missing
// here would not be copied. The record order is separate and is set in Store and Load.
std::vector<CTimeFun*> CPlot3DObject::Functions() {
    return {&DataScale, &ShiftX,  &ShiftY,  &ShiftZ,  &ScaleX, &ScaleY, &ScaleZ, &RotateX, &RotateY,
            &RotateZ,   &ColorFactorR, &ColorFactorG, &ColorFactorB, &ColorFactorA, &SizeX, &SizeY, &SizeZ,
            &OffsetX,   &OffsetY, &OffsetZ, &OffsetW, &AngleX,  &AngleY, &AngleZ, &ColorR, &ColorG, &ColorB,
            &ColorA,    &AlphaReference, &ShadowColorR, &ShadowColorG, &ShadowColorB, &ShadowColorA,
            &FogStart,  &FogEnd,  &FogColorR, &FogColorG, &FogColorB, &FogColorA};
}

// ---- page flags and redraws ------------------------------------------------

int CPlot3DObject::SetPageModified(int page, int flag) {
    // Pages count from 1. A number out of range changes nothing, yet is still returned like a
    // valid one.
    if (page >= 1 && page <= kPageFlags) page_flags_[static_cast<std::size_t>(page)] = flag;
    return page;
}

int CPlot3DObject::ClearModifiedPages() {
    page_flags_.fill(0);
    return 1;
}

int CPlot3DObject::PageFlag(int page) const {
    return page >= 1 && page <= kPageFlags ? page_flags_[static_cast<std::size_t>(page)] : 0;
}

// With a page number, the call passes only if that page is the highest one whose flag is 1. If
// pages 2 and 5 are flagged, the call for 2 returns and the call for 5 goes on, so applying
// several pages causes one update. Page 0 skips the test.
void CPlot3DObject::UpdateObject(CSceneView* only, int page, int flag) {
    if (page != 0) {
        int highest = 0;
        for (int k = kPageFlags; k >= 1 && highest == 0; --k)
            if (page_flags_[static_cast<std::size_t>(k)] == 1) highest = k;
        if (highest != page) return;
    }
    // The owner gets page 0, so the page test is not applied to its own flags. An object that owns
    // itself stops here instead of handing the call back to itself.
    if (owner_ != nullptr && static_cast<CPlot3DObject*>(owner_) != this) owner_->UpdateObject(only, 0, flag);
}

int CPlot3DObject::EditProperties() { return ClearModifiedPages(); }

// ---- records ---------------------------------------------------------------

void CPlot3DObject::CopyTo(CPlot3DObject* other) const {
    if (other == nullptr || other == this) return;
    // Functions() is not const because it hands out writable pointers; here they serve only as
    // sources. The target keeps its own owner, parent, container and page flags.
    auto* self = const_cast<CPlot3DObject*>(this);
    const std::vector<CTimeFun*> mine = self->Functions(), theirs = other->Functions();
    for (std::size_t k = 0; k < mine.size(); ++k) mine[k]->CopyTo(theirs[k]);
    other->BoundTo = BoundTo;
    other->TimeFileName = TimeFileName;
    other->ColorMode = ColorMode;
    other->ColorMaterialMode = ColorMaterialMode;
    other->ColorMaterialFace = ColorMaterialFace;
    other->ColorMaterialParameter = ColorMaterialParameter;
    other->BlendMode = BlendMode;
    other->BlendSource = BlendSource;
    other->BlendDest = BlendDest;
    other->AlphaTestMode = AlphaTestMode;
    other->AlphaFunc = AlphaFunc;
    other->LightingMode = LightingMode;
    other->ShadowEnabled = ShadowEnabled;
    other->ShadowColorMaterialMode = ShadowColorMaterialMode;
    other->ShadowColorMaterialFace = ShadowColorMaterialFace;
    other->ShadowColorMaterialParameter = ShadowColorMaterialParameter;
    other->ShadowBlendMode = ShadowBlendMode;
    other->ShadowBlendSource = ShadowBlendSource;
    other->ShadowBlendDest = ShadowBlendDest;
    other->ShadowColorMode = ShadowColorMode;
    other->FogMode = FogMode;
    other->FogKind = FogKind;
    other->FogDensity = FogDensity;
    other->FogColorMode = FogColorMode;
    other->Box = Box;
    other->WindowPoints = WindowPoints;
    other->GridDivisions = GridDivisions;
}

// The order of the writes is the record layout, and Load repeats it step by step. A field added or
// moved in one of them alone would shift everything read after it.
void CPlot3DObject::Store(platform::Archive& a) {
    a << BoundTo << TimeFileName;
    DataScale.Store(a);
    for (const CTimeFun* f : {&ShiftX, &ShiftY, &ShiftZ, &ScaleX, &ScaleY, &ScaleZ, &RotateX, &RotateY, &RotateZ,
                              &ColorFactorR, &ColorFactorG, &ColorFactorB, &ColorFactorA, &SizeX, &SizeY, &SizeZ,
                              &OffsetX, &OffsetY, &OffsetZ, &OffsetW, &AngleX, &AngleY, &AngleZ})
        f->Store(a);
    a << ColorMode;
    for (const CTimeFun* f : {&ColorR, &ColorG, &ColorB, &ColorA}) f->Store(a);
    a << ColorMaterialMode << ColorMaterialFace << ColorMaterialParameter << BlendMode << BlendSource << BlendDest
      << AlphaTestMode << AlphaFunc;
    AlphaReference.Store(a);
    a << LightingMode << ShadowEnabled << ShadowColorMaterialMode << ShadowColorMaterialFace
      << ShadowColorMaterialParameter << ShadowBlendMode << ShadowBlendSource << ShadowBlendDest << ShadowColorMode;
    for (const CTimeFun* f : {&ShadowColorR, &ShadowColorG, &ShadowColorB, &ShadowColorA}) f->Store(a);
    a << FogMode << FogKind << FogDensity << FogColorMode;
    for (const CTimeFun* f : {&FogStart, &FogEnd, &FogColorR, &FogColorG, &FogColorB, &FogColorA}) f->Store(a);
    // The arrays element by element, the component outermost.
    for (int c = 0; c < 3; ++c)
        for (const Vec3& p : Box) a << (c == 0 ? p.x : c == 1 ? p.y : p.z);
    for (int c = 0; c < 2; ++c)
        for (const WindowPoint& p : WindowPoints) a << (c == 0 ? p.x : p.y);
    for (std::int32_t n : GridDivisions) a << n;
}

void CPlot3DObject::Load(platform::Archive& a) {
    a >> BoundTo >> TimeFileName;
    DataScale.Load(a);
    for (CTimeFun* f : {&ShiftX, &ShiftY, &ShiftZ, &ScaleX, &ScaleY, &ScaleZ, &RotateX, &RotateY, &RotateZ,
                        &ColorFactorR, &ColorFactorG, &ColorFactorB, &ColorFactorA, &SizeX, &SizeY, &SizeZ,
                        &OffsetX, &OffsetY, &OffsetZ, &OffsetW, &AngleX, &AngleY, &AngleZ})
        f->Load(a);
    a >> ColorMode;
    for (CTimeFun* f : {&ColorR, &ColorG, &ColorB, &ColorA}) f->Load(a);
    a >> ColorMaterialMode >> ColorMaterialFace >> ColorMaterialParameter >> BlendMode >> BlendSource >> BlendDest >>
        AlphaTestMode >> AlphaFunc;
    AlphaReference.Load(a);
    a >> LightingMode >> ShadowEnabled >> ShadowColorMaterialMode >> ShadowColorMaterialFace >>
        ShadowColorMaterialParameter >> ShadowBlendMode >> ShadowBlendSource >> ShadowBlendDest >> ShadowColorMode;
    for (CTimeFun* f : {&ShadowColorR, &ShadowColorG, &ShadowColorB, &ShadowColorA}) f->Load(a);
    a >> FogMode >> FogKind >> FogDensity >> FogColorMode;
    for (CTimeFun* f : {&FogStart, &FogEnd, &FogColorR, &FogColorG, &FogColorB, &FogColorA}) f->Load(a);
    // All eight x values come first, then the eight y, then the eight z, so the ninth number read
    // is the y of corner 0. The window points follow in the same way with two components.
    for (int c = 0; c < 3; ++c)
        for (Vec3& p : Box) a >> (c == 0 ? p.x : c == 1 ? p.y : p.z);
    for (int c = 0; c < 2; ++c)
        for (WindowPoint& p : WindowPoints) a >> (c == 0 ? p.x : p.y);
    for (std::int32_t& n : GridDivisions) a >> n;
}

// ---- passes ----------------------------------------------------------------

Placement CPlot3DObject::PlacementAt(double t) const {
    // Size, angle and offset are the static part and are taken at time 0; the others are taken at
    // t. Scales multiply and the rest add: SizeX 2 with ScaleX 3 gives 6, OffsetX 1 with ShiftX
    // 0.5 gives 1.5. The fallbacks 1 and 0 are neutral for these operations.
    Placement p;
    p.scale = {SizeX.ValueOr(0, 1) * ScaleX.ValueOr(t, 1), SizeY.ValueOr(0, 1) * ScaleY.ValueOr(t, 1),
               SizeZ.ValueOr(0, 1) * ScaleZ.ValueOr(t, 1)};
    p.angle = {RotateX.ValueOr(t, 0) + AngleX.ValueOr(0, 0), RotateY.ValueOr(t, 0) + AngleY.ValueOr(0, 0),
               RotateZ.ValueOr(t, 0) + AngleZ.ValueOr(0, 0)};
    p.shift = {ShiftX.ValueOr(t, 0) + OffsetX.ValueOr(0, 0), ShiftY.ValueOr(t, 0) + OffsetY.ValueOr(0, 0),
               ShiftZ.ValueOr(t, 0) + OffsetZ.ValueOr(0, 0)};
    return p;
}

void CPlot3DObject::ApplyPlacement(double t) {
    const Placement p = PlacementAt(t);
    // GL applies the last call to a vertex first: points are scaled, turned about z, y and x, and
    // then shifted. In another order the shift would be scaled or turned as well.
    glTranslated(p.shift.x, p.shift.y, p.shift.z);
    glRotated(p.angle.x, 1, 0, 0);
    glRotated(p.angle.y, 0, 1, 0);
    glRotated(p.angle.z, 0, 0, 1);
    glScaled(p.scale.x, p.scale.y, p.scale.z);
}

void CPlot3DObject::ApplyPosition(double t, int push) {
    glMatrixMode(GL_MODELVIEW);
    if (push != 0) glPushMatrix();
    // An object bound this way drops whatever transform is current, the scene's included, and
    // starts from the identity.
    if (BoundTo == 2) glLoadIdentity();
    ApplyPlacement(t);
}

// Works like ApplyPosition, but the matrix stands in for the identity when BoundTo is 2. For other
// bindings it is ignored, and the current matrix is kept.
void CPlot3DObject::ApplyPositionWithMatrix(double t, int push, const double matrix[16]) {
    glMatrixMode(GL_MODELVIEW);
    if (push != 0) glPushMatrix();
    if (BoundTo == 2) {
        glLoadIdentity();
        if (matrix != nullptr) glMultMatrixd(matrix);
    }
    ApplyPlacement(t);
}

// Needs the same push value as the call that began the position, or the matrix stack goes out of
// step. The mode is set again because drawing in between may have changed it.
void CPlot3DObject::EndPosition(int push) {
    glMatrixMode(GL_MODELVIEW);
    if (push != 0) glPopMatrix();
}

void CPlot3DObject::ApplyAppearanceState(double t, int material, int face, int parameter, int blend, int source,
                                         int dest) {
    (void)t;
    if (material == 1) {
        glEnable(GL_COLOR_MATERIAL);
        // An unknown face or parameter index looks up as 0, which GL would reject, so the pair
        // last set stays in force.
        if (MaterialFace(face) != 0 && MaterialParameter(parameter) != 0)
            glColorMaterial(MaterialFace(face), MaterialParameter(parameter));
    } else if (material == 0) {
        glDisable(GL_COLOR_MATERIAL);
    }
    if (blend == 1) {
        glEnable(GL_BLEND);
        // The indices themselves are tested, since a factor of 0 is valid here: source 1 with dest
        // 0 means GL_ONE and GL_ZERO.
        if (source >= 0 && source < 8 && dest >= 0 && dest < 8) glBlendFunc(BlendFactor(source), BlendFactor(dest));
    } else if (blend == 0) {
        glDisable(GL_BLEND);
    }
}

// Each call adds one entry to appearance_stack_, even without a view, so that the matching
// EndAppearance removes its own entry and not that of an enclosing call.
void CPlot3DObject::BeginAppearance(double t, int push) {
    Pushed pushed;
    CSceneView* view = GetSceneView();
    if (view == nullptr) {
        // Nothing is set, and the end takes nothing back.
        appearance_stack_.push_back(pushed);
        return;
    }
    if (push != 0) {
        // Two pushes need two pops, and pushed.attributes tells EndAppearance to make them. The
        // bits cover the enable switches and the blend and alpha test functions.
        glPushAttrib(GL_ENABLE_BIT);
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        pushed.attributes = true;
    }
    // In these modes 1 switches on, 0 switches off, and any other value, such as -1, leaves the
    // state that surrounding code has set.
    if (DepthTestMode == 0) {
        glDisable(GL_DEPTH_TEST);
    } else if (DepthTestMode == 1) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(static_cast<GLenum>(DepthFunc));
    }
    if (AlphaTestMode == 1) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(static_cast<GLenum>(AlphaFunc), static_cast<GLclampf>(AlphaReference.ValueOr(t, 0)));
    } else if (AlphaTestMode == 0) {
        glDisable(GL_ALPHA_TEST);
    }
    if (LightingMode == 1) glEnable(GL_LIGHTING);
    else if (LightingMode == 0) glDisable(GL_LIGHTING);
    ApplyAppearanceState(t, ColorMaterialMode, ColorMaterialFace, ColorMaterialParameter, BlendMode, BlendSource,
                         BlendDest);
    if (FogMode == 0) {
        glDisable(GL_FOG);
    } else if (FogMode == 1) {
        glEnable(GL_FOG);
        if (FogEquation(FogKind) != 0) glFogi(GL_FOG_MODE, static_cast<GLint>(FogEquation(FogKind)));
        if (FogColorMode == 1) {
            const GLfloat colour[4] = {static_cast<GLfloat>(FogColorR.ValueOr(t, 0)), static_cast<GLfloat>(FogColorG.ValueOr(t, 0)),
                                       static_cast<GLfloat>(FogColorB.ValueOr(t, 0)), static_cast<GLfloat>(FogColorA.ValueOr(t, 1))};
            glFogfv(GL_FOG_COLOR, colour);
        }
        if (std::isfinite(FogDensity)) glFogf(GL_FOG_DENSITY, static_cast<GLfloat>(FogDensity));
        // The distances shrink with the depth zoom just as the scene limits do in DrawBoxOutline:
        // an end of 1 at zoom 2 becomes 0.5.
        const double zoom = SafeZoom(view->Zoom(2));
        glFogf(GL_FOG_START, static_cast<GLfloat>(FogStart.ValueOr(t, 0)) / static_cast<GLfloat>(zoom));
        glFogf(GL_FOG_END, static_cast<GLfloat>(FogEnd.ValueOr(t, 1)) / static_cast<GLfloat>(zoom));
    }
    // The current colour belongs to neither attribute group pushed above, so it is saved by hand.
    // It has to be read before glColor4d below replaces it.
    glGetDoublev(GL_CURRENT_COLOR, pushed.colour.data());
    pushed.active = true;
    appearance_stack_.push_back(pushed);
    if (ColorMode == 1)
        glColor4d(ColorR.ValueOr(t, 0) * ColorFactorR.ValueOr(t, 1), ColorG.ValueOr(t, 0) * ColorFactorG.ValueOr(t, 1),
                  ColorB.ValueOr(t, 0) * ColorFactorB.ValueOr(t, 1), ColorA.ValueOr(t, 1) * ColorFactorA.ValueOr(t, 1));
}

// Takes its settings from the shadow fields and switches lighting off whatever LightingMode says.
// It needs no view, and its entry goes on the same stack as those of BeginAppearance, so the two
// kinds may nest but must end in reverse order.
void CPlot3DObject::BeginUnlitAppearance(double t, int push) {
    Pushed pushed;
    if (push != 0) {
        glPushAttrib(GL_ENABLE_BIT);
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        pushed.attributes = true;
    }
    glDisable(GL_LIGHTING);
    ApplyAppearanceState(t, ShadowColorMaterialMode, ShadowColorMaterialFace, ShadowColorMaterialParameter,
                         ShadowBlendMode, ShadowBlendSource, ShadowBlendDest);
    glGetDoublev(GL_CURRENT_COLOR, pushed.colour.data());
    pushed.active = true;
    appearance_stack_.push_back(pushed);
    if (ShadowColorMode == 1)
        glColor4d(ShadowColorR.ValueOr(t, 0), ShadowColorG.ValueOr(t, 0), ShadowColorB.ValueOr(t, 0),
                  ShadowColorA.ValueOr(t, 1));
}

// What has to be undone is read from the saved entry, not from the argument, so a differing push
// value does no harm. A call without a matching begin does nothing.
void CPlot3DObject::EndAppearance(int /*push*/) {
    if (appearance_stack_.empty()) return;
    const Pushed pushed = appearance_stack_.back();
    appearance_stack_.pop_back();
    if (pushed.attributes) {
        glPopAttrib();
        glPopAttrib();
    }
    // An entry made without a view is not active; its colour was never read from GL and must not
    // be set.
    if (pushed.active) glColor4dv(pushed.colour.data());
}

void CPlot3DObject::EndUnlitAppearance(int push) { EndAppearance(push); }

// ---- geometry --------------------------------------------------------------

void CPlot3DObject::MakeBox(BoxCorners& box, double t, int fit) {
    (void)t;
    const CSceneCtrl* scene = owner_;
    // Without an owner there are no limits to build from, and the box is left untouched.
    if (scene == nullptr) return;
    const double k = DefaultBoxFactor();
    const double xl = scene->LimitLeft.ValueOr(0, -1), xr = scene->LimitRight.ValueOr(0, 1);
    const double yb = scene->LimitBottom.ValueOr(0, -1), yt = scene->LimitTop.ValueOr(0, 1);
    const double zf = scene->LimitFar.ValueOr(0, -1), zn = scene->LimitNear.ValueOr(0, 1);
    const double cx = (xl + xr) / 2, hx = std::fabs(xl - xr) / 2 * k;
    const double cy = (yb + yt) / 2, hy = std::fabs(yb - yt) / 2 * k;
    // The depth comes from the x and y limits, not the z limits: it is the mean of the two half
    // sides. With x from -1 to 1 and y from -2 to 2, this is (2 + 4) / 4 = 1.5, times the factor.
    // The z limits only give the centre.
    const double cz = (zf + zn) / 2, hz = (std::fabs(xr - xl) + std::fabs(yt - yb)) / 4 * k;
    // Limits given in reverse keep their direction. From 3 to -1 with a factor of 0.5, the centre
    // is 1 and the half side 1, so left is 2 and right is 0.
    const double left = xl <= xr ? cx - hx : cx + hx, right = xl <= xr ? cx + hx : cx - hx;
    const double bottom = yb <= yt ? cy - hy : cy + hy, top = yb <= yt ? cy + hy : cy - hy;
    const double far = zf <= zn ? cz - hz : cz + hz, near = zf <= zn ? cz + hz : cz - hz;
    BoxCorners standard;
    for (int c = 0; c < 8; ++c) standard[static_cast<std::size_t>(c)] = Corner(c, left, right, top, bottom, near, far);
    if (fit == 0) {
        box = standard;
        return;
    }
    // The static placement follows the given box.
    const auto centre = [](const BoxCorners& b) {
        return Vec3{(b[0].x + b[6].x) / 2, (b[0].y + b[6].y) / 2, (b[0].z + b[6].z) / 2};
    };
    // Corners 0 and 6 are diagonal, so their midpoint is the centre of the box. The distance
    // between the two centres becomes the new static offset, replacing the old one.
    const Vec3 given = centre(box), own = centre(standard);
    const Vec3 offset{given.x - own.x, given.y - own.y, given.z - own.z};
    OffsetX.SetValue(offset.x);
    OffsetY.SetValue(offset.y);
    OffsetZ.SetValue(offset.z);
    // The caller's box is changed too: it loses the offset and ends up centred on the standard
    // box. Edge lengths stay the same, so the sizes below are not affected.
    for (Vec3& p : box) p = {p.x - offset.x, p.y - offset.y, p.z - offset.z};
    const int ends[3] = {3, 1, 4};  // edges 1-4, 1-2, 1-5
    CTimeFun* sizes[3] = {&SizeX, &SizeY, &SizeZ};
    for (int e = 0; e < 3; ++e) {
        // Each size is the given edge over the standard edge: 3 against 2 gives 1.5. Limits that
        // coincide make a standard edge of length 0, and that size then keeps its value instead of
        // being divided by zero.
        const double standard_length = Length(standard[0], standard[static_cast<std::size_t>(ends[e])]);
        if (standard_length != 0) sizes[e]->SetValue(Length(box[0], box[static_cast<std::size_t>(ends[e])]) / standard_length);
    }
}

// Forward applies the object's placement first and the scene's second. The inverse takes back only
// the scene's part, because the fit in MakeBox then reads the object's own offset and size from
// the resulting box.
void CPlot3DObject::TransformPoints(std::vector<Vec3>& points, double t, int inverse) const {
    // The scene's placement counts only for an object bound to it. The scene itself is left out,
    // since its own placement would otherwise be applied twice.
    const bool scene_bound = BoundTo == 1 && owner_ != nullptr && !IsSceneEditor();
    if (inverse == 0) {
        const Placement own = PlacementAt(t);
        for (Vec3& p : points) p = own.Forward(p);
        if (scene_bound) {
            const Placement scene = static_cast<const CPlot3DObject*>(owner_)->PlacementAt(t);
            for (Vec3& p : points) p = scene.Forward(p);
        }
    } else if (scene_bound) {
        const Placement scene = static_cast<const CPlot3DObject*>(owner_)->PlacementAt(t);
        for (Vec3& p : points) p = scene.Inverse(p);
    }
}

void CPlot3DObject::TransformPoints(BoxCorners& points, double t, int inverse) const {
    std::vector<Vec3> list(points.begin(), points.end());
    TransformPoints(list, t, inverse);
    std::copy(list.begin(), list.end(), points.begin());
}

void CPlot3DObject::ProjectPoints(const BoxCorners& points3, WindowCorners& points2, double t) const {
    (void)t;
    const CSceneView* view = GetSceneView();
    // In any other projection, or without a view, x and y pass through unchanged and depth is
    // dropped.
    const bool perspective = owner_ != nullptr && owner_->ProjectionType == 2 && view != nullptr;
    for (std::size_t k = 0; k < 8; ++k) {
        Vec3 p = points3[k];
        if (perspective) {
            // Eye and near limit are divided by the depth zoom, as they are when the projection
            // matrix is set up in DrawBoxOutline, so the corners match what is drawn.
            const double zz = SafeZoom(view->Zoom(2));
            p = ProjectPerspective(p, owner_->EyeZ.ValueOr(0, 8) / zz, owner_->LimitNear.ValueOr(0, 1) / zz);
        }
        points2[k] = {p.x, p.y};
    }
}

void CPlot3DObject::UnprojectPoints(const WindowCorners& points2, BoxCorners& points3, double t) const {
    (void)t;
    const CSceneView* view = GetSceneView();
    const bool perspective = owner_ != nullptr && owner_->ProjectionType == 2 && view != nullptr;
    for (std::size_t k = 0; k < 8; ++k) {
        // A window point has no depth, so each corner takes the z that Box holds for it. Box must
        // therefore be current, and changing its z beforehand is how MoveInDepth moves an object.
        const double z = Box[k].z;
        if (perspective) {
            const double zz = SafeZoom(view->Zoom(2));
            points3[k] = UnprojectPerspective(points2[k].x, points2[k].y, z, owner_->EyeZ.ValueOr(0, 8) / zz,
                                              owner_->LimitNear.ValueOr(0, 1) / zz);
        } else {
            points3[k] = {points2[k].x, points2[k].y, z};
        }
    }
}

void CPlot3DObject::SceneToWindow(WindowCorners& points, double t, int back) const {
    (void)t;
    CSceneView* view = GetSceneView();
    // The points stay in their old units when there is no view or owner.
    if (view == nullptr || owner_ == nullptr) return;
    WindowMapping map;
    // Dividing the limits by the zoom narrows the visible range: limits -1 and 1 at zoom 2 become
    // -0.5 and 0.5, so the same object covers twice as much of the window.
    const double zx = SafeZoom(view->Zoom(0)), zy = SafeZoom(view->Zoom(1));
    map.xl = owner_->LimitLeft.ValueOr(0, -1) / zx;
    map.xr = owner_->LimitRight.ValueOr(0, 1) / zx;
    map.yt = owner_->LimitTop.ValueOr(0, 1) / zy;
    map.yb = owner_->LimitBottom.ValueOr(0, -1) / zy;
    map.square = view->ViewportSquare();
    map.height = view->ClientHeight();
    for (WindowPoint& p : points) {
        double x = 0, y = 0;
        if (back == 0) map.ToWindow(p.x, p.y, x, y);
        else map.FromWindow(p.x, p.y, x, y);
        p = {x, y};
    }
}

// Overwrites Box and WindowPoints on its way to the rectangle, and other methods call it just for
// that. Each step works on the result of the one before, so their order is fixed.
CRect CPlot3DObject::GetTrackerRect(double t) {
    CSceneView* view = GetSceneView();
    if (view == nullptr) return {0, 0, 5, 5};
    MakeBox(Box, t, 0);
    TransformPoints(Box, t, 0);
    ProjectPoints(Box, WindowPoints, t);
    SceneToWindow(WindowPoints, t, 0);
    double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    Bounds(WindowPoints, lo_x, hi_x, lo_y, hi_y);
    const int h = view->ClientHeight();
    // Window points have y going up, the rectangle has y going down, so the highest point gives
    // the top. At height 100, y from 20 to 70 gives top 30 and bottom 80.
    return {fenwic::NINT(lo_x), fenwic::NINT(h - hi_y), fenwic::NINT(hi_x), fenwic::NINT(h - lo_y)};
}

void CPlot3DObject::SetFromWindowPoints(const WindowCorners& points) {
    if (GetSceneView() == nullptr) return;
    // Works on a copy that is turned from window into view units, so the caller's points stay as
    // they are.
    WindowCorners view_points = points;
    SceneToWindow(view_points, 0, 1);
    BoxCorners box;
    UnprojectPoints(view_points, box, 0);
    TransformPoints(box, 0, 1);
    // The fit writes the offset and size functions and also shifts box, so it has to run before
    // box is stored below.
    MakeBox(box, 0, 1);
    // From here on WindowPoints holds view units, not pixels. Code that needs pixels has to call
    // GetTrackerRect again first.
    WindowPoints = view_points;
    Box = box;
}

void CPlot3DObject::ApplyTracker(CRect rect) {
    CSceneView* view = GetSceneView();
    if (view == nullptr) return;
    // The corners as the view shows them now (a fit leaves them in view units).
    GetTrackerRect(view->GetFrameTime());
    const int h = view->ClientHeight();
    double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    Bounds(WindowPoints, lo_x, hi_x, lo_y, hi_y);
    // Flipping y puts the lower edge in the place of the top, so the sides have to be put in order
    // before the two rectangles are compared.
    const CRect from = NormalizedRect({fenwic::NINT(lo_x), h - fenwic::NINT(lo_y), fenwic::NINT(hi_x), h - fenwic::NINT(hi_y)});
    const CRect to = NormalizedRect(rect);
    WindowCorners moved;
    for (std::size_t k = 0; k < 8; ++k) {
        // The move is worked out with y going down, like the rectangles, and flipped back
        // afterwards. At height 100 a corner at y 30 goes in as 70; if it comes back as 60, it is
        // stored as 40.
        const CPoint down{fenwic::NINT(WindowPoints[k].x), h - fenwic::NINT(WindowPoints[k].y)};
        const CPoint p = fenwic::MovePointAccordingToTracker(down, from, to);
        moved[k] = {static_cast<double>(p.x), static_cast<double>(h - p.y)};
    }
    SetFromWindowPoints(moved);
}

void CPlot3DObject::MoveInDepth(int kind) {
    if (GetSceneView() == nullptr || owner_ == nullptr) return;
    // Refreshes Box and WindowPoints for the current frame; both are used below.
    GetTrackerRect(GetSceneView()->GetFrameTime());
    const double c = (Box[0].z + Box[6].z) / 2;
    // One step is a tenth of the mean of the scene's width and height. With limits from -1 to 1
    // both ways it is (0.5 + 0.5) / 5 = 0.2.
    const double step = (std::fabs(owner_->LimitTop.ValueOr(0, 1) - owner_->LimitBottom.ValueOr(0, -1)) / 4 +
                         std::fabs(owner_->LimitRight.ValueOr(0, 1) - owner_->LimitLeft.ValueOr(0, -1)) / 4) / 5;
    double d = 0;
    switch (kind) {
        // Kinds 1 and 2 bring the centre of the box to the near or far limit, 3 and 4 move it one
        // step. An unknown kind returns before anything is changed.
        case 1: d = owner_->LimitNear.ValueOr(0, 1) - c; break;
        case 2: d = owner_->LimitFar.ValueOr(0, -1) - c; break;
        case 3: d = step; break;
        case 4: d = -step; break;
        default: return;
    }
    // The corners keep their place in the window while their depth changes. In perspective the fit
    // therefore alters the object's size along with its depth.
    const WindowCorners copy = WindowPoints;
    for (Vec3& p : Box) p.z += d;
    SetFromWindowPoints(copy);
}

int CPlot3DObject::PlaceInRect(CRect rect, int /*hint*/) {
    // Gives the old rectangle for the ratios below and also fills Box, whose depths are scaled and
    // then used by SetFromWindowPoints.
    const CRect old = GetTrackerRect(0);
    CSceneView* view = GetSceneView();
    if (!IsSceneEditor()) {
        AngleX.SetValue(10);
        AngleY.SetValue(-10);
        AngleZ.SetValue(0);
        if (view != nullptr) {
            // The back face is drawn offset by a fifth of the longer side: for a rectangle of 100
            // by 50 this is 20 pixels.
            const int e = std::max(std::abs(rect.bottom - rect.top), std::abs(rect.right - rect.left)) / 5;
            // The tracker rectangle comes from the object's projected box,
            // whose corners can sit at the ends of the int range: its sides
            // are taken in double.
            const auto ratio = [](int side, double old_side) {
                return old_side != 0 ? static_cast<double>(side) / old_side : 1.0;
            };
            const double old_width = static_cast<double>(old.right) - old.left;
            const double old_height = static_cast<double>(old.bottom) - old.top;
            // Depth follows the mean change of width and height. From 200 by 50 to 100 by 50 the
            // ratios are 0.5 and 1, so f is 0.75. An old side of 0 counts as ratio 1.
            const double f = std::fabs(ratio(rect.right - rect.left, old_width) + ratio(rect.bottom - rect.top, old_height)) / 2;
            SizeZ.SetValue(f);
            for (std::size_t k = 0; k < 4; ++k) {
                // Scales each depth edge about its own middle: ends at 1 and -1 with f 0.75 move
                // to 0.75 and -0.75.
                const double c = (Box[k].z + Box[k + 4].z) / 2, h = (Box[k].z - Box[k + 4].z) / 2;
                Box[k].z = c + f * h;
                Box[k + 4].z = c - f * h;
            }
            const double H = view->ClientHeight();
            const double l = rect.left, r = rect.right, top = H - rect.top, bottom = H - rect.bottom;
            WindowCorners points{{{r, top}, {r, bottom}, {l, bottom}, {l, top}, {}, {}, {}, {}}};
            for (std::size_t k = 0; k < 4; ++k) points[k + 4] = {points[k].x + e, points[k].y + e};
            SetFromWindowPoints(points);
        }
    }
    // The scene itself skips the fitting above but still gets the default time functions.
    TimeFileName = DefaultTimeFile("Static.tim");
    ReadTimeFile(TimeFileName, TimeFunctionsInFileOrder());
    return 1;
}

// The order is that of the functions in a time file, with scales before shifts, unlike in
// Functions(). Changing it would load values into the wrong functions.
TimeFileFunctions CPlot3DObject::TimeFunctionsInFileOrder() {
    return {&ScaleX, &ScaleY, &ScaleZ, &ShiftX, &ShiftY, &ShiftZ, &RotateX, &RotateY, &RotateZ,
            &ColorFactorR, &ColorFactorG, &ColorFactorB, &ColorFactorA};
}

// Folder and file name are appended without a separator, so the string that each CheckPathSyntax
// call leaves has to end in one already.
std::string CPlot3DObject::DefaultTimeFile(const std::string& file) const {
    SceneServices* host = services();
    std::string directory = host != nullptr ? host->AppDir() : std::string();
    lorvex::CheckPathSyntax(directory);
    directory += "Scene Data/Time Functions";
    lorvex::CheckPathSyntax(directory);
    return directory + file;
}

// Flat corners get depth 0 and go through the other overload with two rows.
void CPlot3DObject::DrawBoxOutline(const WindowCorners& corners, int scene_projection, int square_viewport) {
    BoxCorners box;
    for (std::size_t k = 0; k < 8; ++k) box[k] = {corners[k].x, corners[k].y, 0};
    DrawBoxOutline(box, 2, scene_projection, square_viewport);
}

void CPlot3DObject::DrawBoxOutline(const BoxCorners& corners, int rows, int scene_projection, int square_viewport) {
    CSceneView* view = GetSceneView();
    if (view == nullptr || owner_ == nullptr) return;
    const int width = view->ClientWidth(), height = view->ClientHeight();
    // Viewport and both matrices are saved here and taken back at the end, so the outline can be
    // drawn in the middle of other drawing.
    glPushAttrib(GL_VIEWPORT_BIT);
    if (square_viewport != 0) {
        const CRect s = view->ViewportSquare();
        // GL counts the viewport from the bottom of the window: at height 100 a square whose
        // bottom is at 90 starts at 10.
        glViewport(s.left, height - s.bottom, s.Width(), s.Height());
    } else {
        glViewport(0, 0, width, height);
    }
    const double zx = SafeZoom(view->Zoom(0)), zy = SafeZoom(view->Zoom(1)), zz = SafeZoom(view->Zoom(2));
    const double xl = owner_->LimitLeft.ValueOr(0, -1) / zx, xr = owner_->LimitRight.ValueOr(0, 1) / zx;
    const double yb = owner_->LimitBottom.ValueOr(0, -1) / zy, yt = owner_->LimitTop.ValueOr(0, 1) / zy;
    const double zn = owner_->LimitNear.ValueOr(0, 1) / zz, zf = owner_->LimitFar.ValueOr(0, -1) / zz;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (scene_projection != 0 && owner_->ProjectionType == 1) {
        // GL looks along negative z, so a plane at z has the distance -z. Limits 1 and -1 become
        // distances -1 and 1.
        glOrtho(xl, xr, yb, yt, -zn, -zf);
    } else if (scene_projection != 0 && owner_->ProjectionType == 2) {
        const double d = owner_->EyeZ.ValueOr(0, 8) / zz;
        // Distances are measured from the eye at d: with d 8 and limits 1 and -1 they are 7 and 9.
        // The shift by -d then moves the eye from the origin to that place.
        glFrustum(xl, xr, yb, yt, d - zn, d - zf);
        glTranslated(0, 0, -d);
    } else {
        // One unit is one pixel here, with y going up, which suits corners as GetTrackerRect
        // leaves them.
        glOrtho(0, width, 0, height, -1, 1);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4d(0.5, 0.5, 0.5, 1);
    const auto vertex = [&](int k) {
        const Vec3& p = corners[static_cast<std::size_t>(k)];
        glVertex3d(p.x, p.y, rows == 2 ? 0.0 : p.z);
    };
    // Two loops draw the near and far faces, and four lines join corner k to k + 4, which makes
    // the twelve edges. Corners in another order would give crossed faces.
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 4; ++k) vertex(k);
    glEnd();
    glBegin(GL_LINE_LOOP);
    for (int k = 4; k < 8; ++k) vertex(k);
    glEnd();
    glBegin(GL_LINES);
    for (int k = 0; k < 4; ++k) {
        vertex(k);
        vertex(k + 4);
    }
    glEnd();
    // The modelview matrix is popped while its mode is still current, then the projection; the
    // mode is left at modelview for the code that follows.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace trevik
