#pragma once
// The base of everything that stands in a 3D scene: the scene editor, the
// scene object container, lights, and the objects and graphs built on it.
// Nearly every property is a time function: the placement (a static part,
// evaluated at t = 0, and a time-dependent part), the colour and material,
// blending, the shadow appearance, fog, and the depth and alpha tests.  The
// position and appearance passes put them into the OpenGL state before the
// object draws and take them back afterwards; the object record writes them
// all; the geometry helpers keep the object's box in scene and window
// coordinates for the editor's trackers.
//
// Tri-state settings are -1 "Default" (leave the state as the scene set
// it), 1 "Enable", 0 "Disable"; -1 issues no OpenGL call.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trevik/scenes/geometry.h"
#include "trevik/scenes/scene_services.h"
#include "trevik/scenes/time_file.h"
#include "trevik/scenes/time_fun.h"

namespace platform {
class Archive;
}
namespace glemmar {
class CImportScene;
}

namespace trevik {

class CSceneCtrl;
class CSceneWnd;

struct WindowPoint {
    double x = 0, y = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};
using WindowCorners = std::array<WindowPoint, 8>;

inline constexpr int kPageFlags = 20;

class CPlot3DObject {
public:
    // owner: the scene editor the object belongs to (null: the object is
    // the editor itself); parent: its container or layer; container: the
    // scene container whose list holds it (null: itself).
    CPlot3DObject(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    virtual ~CPlot3DObject();
    CPlot3DObject(const CPlot3DObject&) = delete;
    CPlot3DObject& operator=(const CPlot3DObject&) = delete;

    CSceneCtrl* owner() const noexcept { return owner_; }
    CPlot3DObject* parent() const noexcept { return parent_; }
    CSceneWnd* container() const noexcept { return container_; }
    bool IsSceneEditor() const noexcept;
    // The owner's host; null when the object has no owner yet.
    SceneServices* services() const;
    // The view the owner draws into (Part of the editor); null when none.
    CSceneView* GetSceneView() const;

    // ---- the object's operations ------------------------------------------
    // A redraw request: with page 0, or page equal to the highest page whose
    // flag is set, the owner repaints (a sheet whose pages apply one after
    // the other repaints once); otherwise nothing.
    virtual void UpdateObject(CSceneView* only, int page, int flag);
    virtual int PlaceInRect(CRect rect, int hint);
    virtual int DeleteGLLists() { return 1; }
    // Every setting into `other`, but the page flags, the saved colour, the
    // depth test and its function.
    virtual void CopyTo(CPlot3DObject* other) const;
    virtual void Store(platform::Archive& archive);
    // Settings of object i of scene s of a handed-over scene record.
    virtual void Import(const glemmar::CImportScene& record, int s, int i);
    // Overwrites the settings in place; the page flags, the depth test and
    // its function keep their values.
    virtual void Load(platform::Archive& archive);
    // The base clears the page flags and returns 1.
    virtual int EditProperties();
    int SetPageModified(int page, int flag);
    int ClearModifiedPages();
    int PageFlag(int page) const;

    // ---- passes (OpenGL; the caller made a context current) ---------------
    void ApplyPosition(double t, int push);
    void ApplyPositionWithMatrix(double t, int push, const double matrix[16]);
    void EndPosition(int push);
    void BeginAppearance(double t, int push);
    void EndAppearance(int push);
    void BeginUnlitAppearance(double t, int push);
    void EndUnlitAppearance(int push);

    // ---- geometry ----------------------------------------------------------
    // fit 0: the default box (the scene's view box, half of it for an object
    // other than the editor) into `box`; fit 1: the static offset and size
    // follow the given box.
    virtual void MakeBox(BoxCorners& box, double t, int fit);
    // The object's and (bound to the scene) the scene's placement at t, or
    // with inverse the scene's placement undone.
    void TransformPoints(std::vector<Vec3>& points, double t, int inverse) const;
    void TransformPoints(BoxCorners& points, double t, int inverse) const;
    // 3D to window plane (back 0) and back (back 1, depth from Box).
    void ProjectPoints(const BoxCorners& points3, WindowCorners& points2, double t) const;
    void UnprojectPoints(const WindowCorners& points2, BoxCorners& points3, double t) const;
    // View units to window pixels (back 0) and back, in place.
    void SceneToWindow(WindowCorners& points, double t, int back) const;
    // Client rectangle (y downwards) around the object at t; (0, 0, 5, 5)
    // without a view.
    CRect GetTrackerRect(double t);
    // The object follows a tracker rectangle (client coordinates).
    void ApplyTracker(CRect rect);
    void SetFromWindowPoints(const WindowCorners& points);
    // 1 front, 2 back, 3 a step forward, 4 a step back.
    void MoveInDepth(int kind);
    // The box outline through 2 or 3 rows of corners.
    void DrawBoxOutline(const BoxCorners& corners, int rows, int scene_projection, int square_viewport);
    void DrawBoxOutline(const WindowCorners& corners, int scene_projection, int square_viewport);
    // The placement of this object at t (static and time parts).
    Placement PlacementAt(double t) const;

    // The thirteen time-transformation functions in the lines' order of a
    // time-function file.
    TimeFileFunctions TimeFunctionsInFileOrder();
    // The path "Scene Data/Time Functions/<file>" under the installation.
    std::string DefaultTimeFile(const std::string& file) const;

    // ---- settings (the order of the object record) ------------------------
    std::int32_t BoundTo = 1;  // 1 scene, 2 screen
    std::string TimeFileName;
    CTimeFun DataScale{"1.0"};
    CTimeFun ShiftX{"0.0"}, ShiftY{"0.0"}, ShiftZ{"0.0"};
    CTimeFun ScaleX{"1.0"}, ScaleY{"1.0"}, ScaleZ{"1.0"};
    CTimeFun RotateX{"0.0"}, RotateY{"0.0"}, RotateZ{"0.0"};
    CTimeFun ColorFactorR{"1.0"}, ColorFactorG{"1.0"}, ColorFactorB{"1.0"}, ColorFactorA{"1.0"};
    CTimeFun SizeX{"1.0"}, SizeY{"1.0"}, SizeZ{"1.0"};
    CTimeFun OffsetX{"0.0"}, OffsetY{"0.0"}, OffsetZ{"0.0"};
    // The time function after the offsets: the w of a light's position.
    CTimeFun OffsetW{"1.0"};
    CTimeFun AngleX{"0.0"}, AngleY{"0.0"}, AngleZ{"0.0"};
    std::int32_t ColorMode = -1;  // 1: own colour
    CTimeFun ColorR{"0.0"}, ColorG{"0.0"}, ColorB{"0.0"}, ColorA{"1.0"};
    std::int32_t ColorMaterialMode = -1;
    std::int32_t ColorMaterialFace = 2;       // 0 front, 1 back, 2 both
    std::int32_t ColorMaterialParameter = 0;  // 0 amb.+diff., 1 amb., 2 emission, 3 diffuse, 4 specular
    std::int32_t BlendMode = -1;
    std::int32_t BlendSource = 4, BlendDest = 5;
    std::int32_t AlphaTestMode = -1;
    std::int32_t AlphaFunc = 0x0207;  // GL_ALWAYS
    CTimeFun AlphaReference{"0.0"};
    std::int32_t LightingMode = -1;
    std::int32_t ShadowEnabled = 1;
    std::int32_t ShadowColorMaterialMode = -1, ShadowColorMaterialFace = 2, ShadowColorMaterialParameter = 0;
    std::int32_t ShadowBlendMode = -1, ShadowBlendSource = 4, ShadowBlendDest = 5;
    std::int32_t ShadowColorMode = -1;
    CTimeFun ShadowColorR{"0.0"}, ShadowColorG{"0.0"}, ShadowColorB{"0.0"}, ShadowColorA{"1.0"};
    std::int32_t FogMode = -1;
    std::int32_t FogKind = 0;  // 0 linear, 1 exp, 2 exp2
    double FogDensity = 1.0;
    std::int32_t FogColorMode = -1;
    CTimeFun FogStart{"0.0"}, FogEnd{"1.0"};
    CTimeFun FogColorR{"0.0"}, FogColorG{"0.0"}, FogColorB{"0.0"}, FogColorA{"1.0"};
    BoxCorners Box{};
    WindowCorners WindowPoints{};
    std::array<std::int32_t, 3> GridDivisions{10, 10, 10};
    // Neither stored nor copied.
    std::int32_t DepthTestMode = -1;
    std::int32_t DepthFunc = 0x0201;  // GL_LESS

protected:
    // The factor 1 for the editor's own box, 0.5 for every other object.
    double DefaultBoxFactor() const { return IsSceneEditor() ? 1.0 : 0.5; }
    void set_owner(CSceneCtrl* owner) noexcept { owner_ = owner; }
    void set_container(CSceneWnd* container) noexcept { container_ = container; }
    void set_parent(CPlot3DObject* parent) noexcept { parent_ = parent; }
    friend class CSceneWnd;
    friend class SceneObjectBuffer;

private:
    std::vector<CTimeFun*> Functions();
    void ApplyPlacement(double t);
    void ApplyAppearanceState(double t, int material, int face, int parameter, int blend, int source, int dest);

    CSceneCtrl* owner_;
    CPlot3DObject* parent_;
    CSceneWnd* container_;
    std::array<std::int32_t, kPageFlags + 1> page_flags_{};
    // What each Begin pass pushed, so that its End takes back exactly that.
    struct Pushed {
        bool active = false;  // the pass set anything (it needs a view)
        bool attributes = false;
        std::array<double, 4> colour{};
    };
    std::vector<Pushed> appearance_stack_;
};

// OpenGL enums of the stored indices; an index out of range gives 0.
unsigned BlendFactor(int index);
unsigned MaterialFace(int index);
unsigned MaterialParameter(int index);
unsigned FogEquation(int kind);

}  // namespace trevik
