#pragma once
// The editor of one scene, without its windows: the scene's object list
// (it is a container), its view box and projection, background, display
// switches, current tool, selection with its tracker, clipboard and undo,
// the rendering pass that its views call, the layout commands and the
// scene record.  Its host (the workbench's scene window, or a plain host)
// supplies views, explorer items and the shared OpenGL context.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fenwic/handles.h"
#include "trevik/scenes/glyph_tracker.h"
#include "trevik/scenes/object_buffer.h"
#include "trevik/scenes/scene_container.h"
#include "trevik/scenes/view_records.h"

namespace trevik {

// Object states of the editor beyond hidden (1) and normal (2).
inline constexpr int kSelected = 3;
inline constexpr int kGroupMember = 4;
inline constexpr int kDominant = 5;
inline constexpr int kRotating = 7;

// The tools of the editor and the object kind each makes (0: none).
enum SceneTool : int {
    kArrowTool = 1,
    kGraphTool,
    kPolarGraphTool,
    kCylinderGraphTool,
    kTextTool,
    kLineStripTool,
    kPolygonTool,
    kQuadricTool,
    kSceneTool,
    kLightTool,
    kWallTool,
};
int ToolObjectKind(int tool);

// Colours of a new scene (Windows colour values, 0x00BBGGRR).
struct SceneColours {
    fenwic::COLORREF background = 0xFFFFFF;
    fenwic::COLORREF object = 0x808080;
    fenwic::COLORREF shadow = 0x404040;
};
// A colour byte as a component: b / 256, and 255 exactly 1.
double ColourComponent(int byte);
// A component as a byte: min(NINT(256 c), 255), at least 0.
int ComponentByte(double component);

class CSceneCtrl : public CSceneWnd {
public:
    CSceneCtrl(SceneServices* services, const SceneColours& colours = {});
    ~CSceneCtrl() override;

    SceneServices* GetServices() const noexcept { return services_; }
    void SetServices(SceneServices* services) noexcept { services_ = services; }

    // ---- settings ----------------------------------------------------------
    CTimeFun EyeZ{" 8.0"};
    std::int32_t ProjectionType = 1;  // 1 orthographic, 2 perspective
    CTimeFun LimitLeft{"-1.0"}, LimitRight{" 1.0"}, LimitTop{" 1.0"}, LimitBottom{"-1.0"};
    CTimeFun LimitNear{" 1.0"}, LimitFar{"-1.0"};
    std::array<CTimeFun, 4> BackgroundColor;
    std::int32_t ShowSceneFrame = 1, ShowGrid = 0;
    std::int32_t AutoselectObjects = 1, AxisMouseRouting = 0, ObjectMouseRouting = 0;
    std::int32_t ShowLightBulbs = 1, ShowObjectTrackers = 0;
    int CurrentTool = kArrowTool;
    HTREEITEM SceneItem = nullptr, ObjectsItem = nullptr;
    std::string SceneName;
    int RotateOnMouse = 0, RotateAfter = 0;
    int PasteCount = 0;

    // ---- views -------------------------------------------------------------
    // The views 1..n that the host made (their order is the record's).
    void AddView(CSceneView* view);
    void RemoveView(CSceneView* view);
    const std::vector<CSceneView*>& Views() const noexcept { return views_; }
    // The current view, else the host's active view of this scene, else null.
    CSceneView* GetSceneView() const;
    int SetCurrentView(CSceneView* view);
    bool IsPlaying() const;

    // ---- object operations ---------------------------------------------------
    // Repaints the views (the one given, or all) and marks the scene changed.
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int PlaceInRect(CRect rect, int hint) override;
    int DeleteGLLists() override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    // The scene's settings of scene `index` of a handed-over record, then its
    // objects.
    void ImportScene(const glemmar::CImportScene& record, int index);
    // Fields 6 to 10 of the scene record.
    void StoreSettings(platform::Archive& archive) const;
    void LoadSettings(platform::Archive& archive);

    // ---- drawing (a context of the view is current) ------------------------
    int DrawScene(CSceneView* view);
    int UpdateTrackers(CSceneView* view);
    void DrawSceneFrame();
    void DrawGrid();
    static unsigned LightId(int n);
    // Whether shown objects are drawn with lighting on while no light of
    // the scene shines: they then get only the ambient part, nearly black.
    bool LacksLight() const;

    // ---- selection ---------------------------------------------------------
    int HitTest(CPoint point) const;
    int SelectInRect(CRect rect);
    int CountStates(int low, int high) const;
    // The first object in list order in a state from low to high, 0 when none.
    int FirstInStates(int low, int high) const;
    void ClearSelection();
    void ClearGroup();
    void SelectObject(int index);
    // Ctrl-click at a point: the hit object becomes the dominant of a group.
    void GroupClick(CPoint point);
    const std::optional<CGlyphTracker>& Tracker() const noexcept { return tracker_; }
    // The tracker around every selected object, or none (the object's own
    // tracker update stays callable beside it).
    using CSceneWnd::UpdateTracker;
    void UpdateTracker();
    void RemoveTracker() { tracker_.reset(); }
    // The selected objects follow the tracker from `from` to `to`.
    void TrackSelection(CRect from, CRect to);
    // A rectangle carried from one tracker rectangle to another, text
    // objects keeping their aspect.
    static CRect MapByTracker(CRect rect, CRect from, CRect to, int kind);

    // ---- rotation with the mouse ---------------------------------------------
    // mode 1 "Rotate on Mouse", 2 "Rotate After".
    void StartRotation(int mode);
    // The rotation target: an object index, or 0 for the scene itself.
    int RotationTarget() const;
    void DragRotation(int dx, int dy, int width, int height);
    void EndRotation();

    // ---- layout --------------------------------------------------------------
    void ZOrder(int kind);         // MoveInDepth kinds 1..4
    void StackOrder(int where);    // MoveObjectInList where 1..4
    void Align(int side);          // 1 left, 2 right, 3 top, 4 bottom
    void MakeSameSize(int which);  // 1 width, 2 height, 3 both
    void Center(bool horizontally);
    // 0 front, 1 back, 2 top, 3 bottom, 4 left, 5 right.
    void StandardView(int view);
    // Sets an object's rectangle and hands it to the object.
    void MoveObjectTo(int index, CRect rect);

    // ---- creation, clipboard, undo -----------------------------------------
    // The object of the tool in a rectangle (client coordinates); the arrow
    // tool becomes current.  0 when the kind is not available (reported).
    int CreateObject(int tool, CRect rect);
    // The text tool's click: a text object around the point, its editor, and
    // its box fitted to the text with the bottom-left corner at the point.
    int CreateText(CPoint point);
    void SetClipboard(SceneObjectBuffer* clipboard) noexcept { clipboard_ = clipboard; }
    SceneObjectBuffer* Clipboard() const noexcept { return clipboard_; }
    SceneObjectBuffer& UndoBuffer() noexcept { return undo_; }
    bool HasSelection() const { return CountStates(kSelected, kDominant) > 0; }
    void Copy();
    void Cut();
    void Delete();
    void Paste();
    void Undo();

private:
    void FillBuffer(SceneObjectBuffer& buffer);
    void RemoveSelection();
    void InsertFrom(const SceneObjectBuffer& buffer);
    double Limit(const CTimeFun& f, double fallback) const { return f.ValueOr(0, fallback); }

    SceneServices* services_;
    std::vector<CSceneView*> views_;
    CSceneView* current_view_ = nullptr;
    std::optional<CGlyphTracker> tracker_;
    SceneObjectBuffer* clipboard_ = nullptr;
    SceneObjectBuffer undo_;
};

}  // namespace trevik
