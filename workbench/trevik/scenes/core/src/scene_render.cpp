// The scene editor's drawing pass: the projection of the view box, the
// scene's own placement and appearance, the light bulbs, up to eight lights,
// the objects in list order and their shadows on the walls.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <vector>

#include "trevik/scenes/light.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace {
void LineLoop(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    glBegin(GL_LINE_LOOP);
    for (const Vec3* p : {&a, &b, &c, &d}) glVertex3d(p->x, p->y, p->z);
    glEnd();
}
// The result is used as a divisor, so a missing, negative or nearly zero zoom counts as 1.
double Zoom(const CSceneView* view, int axis) {
    const double zoom = view->Zoom(axis);
    return IsValue(zoom) && zoom > 1e-12 ? zoom : 1.0;
}
}  // namespace

// True when some shown object wants lighting but no light is shown. A shown light anywhere in the
// list settles the answer at once, even after a lit object has been found.
bool CSceneCtrl::LacksLight() const {
    bool lit = false;
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) == 1) continue;
        if (Kind(i) == kLightKind) return false;
        // An object's own switch, or the scene's for the default (-1).
        const int mode = Object(i)->LightingMode;
        lit = lit || mode == 1 || (mode == -1 && LightingMode == 1);
    }
    return lit;
}

// Maps 1 to 8 onto GL_LIGHT0 to GL_LIGHT7, so 3 gives GL_LIGHT2. Other numbers pass through
// unchanged.
unsigned CSceneCtrl::LightId(int n) { return n >= 1 && n <= 8 ? GL_LIGHT0 + static_cast<unsigned>(n - 1) : static_cast<unsigned>(n); }

int CSceneCtrl::DrawScene(CSceneView* view) {
    if (SetCurrentView(view) == 0) return 0;
    const double t = view->GetFrameTime();
    const double zx = Zoom(view, 0), zy = Zoom(view, 1), zz = Zoom(view, 2);
    // Dividing the limits by the zoom narrows the visible box: a zoom of 2 turns -1..1 into
    // -0.5..0.5, and the scene appears twice as large.
    const double l = Limit(LimitLeft, -1) / zx, r = Limit(LimitRight, 1) / zx;
    const double b = Limit(LimitBottom, -1) / zy, top = Limit(LimitTop, 1) / zy;
    const double n = Limit(LimitNear, 1) / zz, f = Limit(LimitFar, -1) / zz;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (ProjectionType == 1) {
        // OpenGL rejects a box with equal opposite limits, so such a box leaves the identity
        // projection. The z limits change sign because glOrtho takes distances along the negative
        // z axis.
        if (l != r && b != top && n != f) glOrtho(l, r, b, top, -n, -f);
    } else if (ProjectionType == 2) {
        const double e = Limit(EyeZ, 8) / zz;
        // Near and far are distances from the eye and the near one must be positive. At zoom 1
        // with the fallback limits, the eye at 8 gives 7 and 9.
        if (l != r && b != top && e - n > 0 && e - f > e - n) {
            glFrustum(l, r, b, top, e - n, e - f);
            glTranslated(0, 0, -e);
        }
    }
    glMatrixMode(GL_MODELVIEW);

    // The first pass draws frame, grid and bulbs before this method enables any light. Each pass
    // brackets its drawing with its own position and appearance calls, closed in reverse order.
    ApplyPosition(t, 1);
    BeginAppearance(t, 1);
    if (ShowSceneFrame != 0) DrawSceneFrame();
    if (ShowGrid != 0) DrawGrid();
    int bulbs = 0;
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) == 1 || Kind(i) != kLightKind) continue;
        if (++bulbs <= 8 && ShowLightBulbs != 0) Object(i)->RenderDefault(t, nullptr, view);
    }
    EndAppearance(1);
    EndPosition(1);

    ApplyPosition(t, 1);
    BeginAppearance(t, 1);
    std::vector<std::pair<CLightWnd*, int>> lit;
    // Fixed-function OpenGL guarantees just eight lights, so the search stops there. Lights are
    // set up before any object is drawn, wherever they stand in the list.
    for (int i = 1; i <= Count() && lit.size() < 8; ++i) {
        if (State(i) == 1 || Kind(i) != kLightKind) continue;
        auto* light = dynamic_cast<CLightWnd*>(Object(i));
        if (light == nullptr) continue;
        const int number = static_cast<int>(lit.size()) + 1;
        glEnable(LightId(number));
        light->ApplyLight(LightId(number), t);
        lit.emplace_back(light, number);
    }
    for (int i = 1; i <= Count(); ++i)
        if (State(i) != 1 && Kind(i) != kLightKind) Object(i)->RenderDefault(t, nullptr, view);
    // Lights are ended in the reverse of their starting order and disabled so that they do not
    // carry over into the shadow pass.
    for (auto it = lit.rbegin(); it != lit.rend(); ++it) {
        it->first->EndLight(LightId(it->second));
        glDisable(LightId(it->second));
    }
    EndAppearance(1);
    EndPosition(1);

    if (ShadowEnabled != 0) {
        // One matrix per shown light and wall, in the order the objects'
        // shadows are drawn; a wall without a face casts nothing.
        std::vector<std::array<double, 16>> shadows;
        for (int light = 1; light <= Count(); ++light) {
            if (State(light) == 1 || Kind(light) != kLightKind) continue;
            for (int wall = 1; wall <= Count(); ++wall) {
                if (State(wall) == 1 || Kind(wall) != kWallKind) continue;
                std::array<double, 16> matrix;
                if (Object(wall)->GetShadowMatrix(*Object(light), matrix.data(), t)) shadows.push_back(matrix);
            }
        }
        // Each remaining object is drawn once per matrix, so two lights and three walls with faces
        // give six shadows. Lights and walls cast none themselves.
        for (int m = 1; m <= Count(); ++m) {
            if (State(m) == 1 || Kind(m) == kLightKind || Kind(m) == kWallKind) continue;
            for (const std::array<double, 16>& matrix : shadows) {
                ApplyPositionWithMatrix(t, 1, matrix.data());
                BeginUnlitAppearance(t, 1);
                Object(m)->RenderDefault(t, matrix.data(), view);
                EndUnlitAppearance(1);
                EndPosition(1);
            }
        }
    }
    SetCurrentView(nullptr);
    return 1;
}

int CSceneCtrl::UpdateTrackers(CSceneView* view) {
    // During playback the work is skipped when there is neither an object tracker nor a selection
    // tracker to show.
    if (IsPlaying() && ShowObjectTrackers == 0 && !tracker_) return 0;
    if (SetCurrentView(view) == 0) return 0;
    const double t = view->GetFrameTime();
    Entry(0).rect = GetTrackerRect(t);
    for (int i = 1; i <= Count(); ++i) Object(i)->UpdateTracker(t, ShowObjectTrackers);
    SetCurrentView(nullptr);
    return 1;
}

void CSceneCtrl::DrawSceneFrame() {
    const double l = Limit(LimitLeft, -1), r = Limit(LimitRight, 1), t = Limit(LimitTop, 1);
    const double b = Limit(LimitBottom, -1), n = Limit(LimitNear, 1), f = Limit(LimitFar, -1);
    glColor3d(0.3, 0.5, 0.7);
    // Front and back faces come first, then left and right; together they already contain all
    // twelve edges of the box.
    for (double z : {n, f}) LineLoop({l, t, z}, {r, t, z}, {r, b, z}, {l, b, z});
    for (double x : {l, r}) LineLoop({x, t, n}, {x, t, f}, {x, b, f}, {x, b, n});
}

void CSceneCtrl::DrawGrid() {
    const double l = Limit(LimitLeft, -1), r = Limit(LimitRight, 1), t = Limit(LimitTop, 1);
    const double b = Limit(LimitBottom, -1), n = Limit(LimitNear, 1), f = Limit(LimitFar, -1);
    glColor3d(0.2, 0.4, 0.5);
    // A typed division count beyond any screen's lines is drawn as 1000.
    const auto divisions = [this](int axis) { return std::min(GridDivisions[static_cast<std::size_t>(axis)], 1000); };
    const int nx = divisions(0), ny = divisions(1), nz = divisions(2);
    // A count of n gives n - 1 inner loops, as the frame covers the ends: 4 divisions of -1..1
    // draw at -0.5, 0 and 0.5. Counts of 1 or less skip the loop and so the division too.
    for (int i = 1; i < nx; ++i) {
        const double x = r + i * (l - r) / nx;
        LineLoop({x, t, n}, {x, t, f}, {x, b, f}, {x, b, n});
    }
    for (int i = 1; i < ny; ++i) {
        const double y = b + i * (t - b) / ny;
        LineLoop({l, y, n}, {r, y, n}, {r, y, f}, {l, y, f});
    }
    for (int i = 1; i < nz; ++i) {
        const double z = n + i * (f - n) / nz;
        LineLoop({l, t, z}, {r, t, z}, {r, b, z}, {l, b, z});
    }
}

}  // namespace trevik
