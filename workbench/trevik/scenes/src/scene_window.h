#pragma once
// The workbench window of one scene: a hidden widget titled "Scene" that
// owns the scene editor's model, its view frames (view 0, the hidden master
// view, keeps only its records), the scene's explorer items, and that
// answers the scene's commands and the objects' requests (tree items,
// repaints, property sheets, context menus, status texts).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

class QMenu;

namespace trevik {

class CTrevikFrame;
class CPlot3DFrm;
class CPlot3DView;
class SceneMouse;

// Command ids of the scene.
inline constexpr int ID_SCENE_ADD_VIEW = 38158;
inline constexpr int ID_SCENE_ACTIVATE = 38037;
inline constexpr int ID_SCENE_MINIMIZE = 38038;
inline constexpr int ID_SCENE_RENAME = 38040;
inline constexpr int ID_SCENE_DELETE = 38041;
inline constexpr int ID_SCENE_PROPERTIES = 38036;
inline constexpr int ID_SCENE_PROPERTIES_MENU = 38001;
inline constexpr int ID_SCENE_CUSTOMIZE = 38201;
inline constexpr int ID_SCENE_SAVE_AS_OBJECT = 38159;
inline constexpr int ID_AUTOSELECT_OBJECTS = 38129;
inline constexpr int ID_SCENE_FRAME = 38143;
inline constexpr int ID_SCENE_GRID = 38142;
inline constexpr int ID_LIGHT_BULBS = 38136;
inline constexpr int ID_OBJECT_TRACKERS = 38140;
// Commands on the selection of one view: edit, order, layout, rotation.
inline constexpr int ID_SCENE_UNDO = 57643;
inline constexpr int ID_SCENE_CUT = 57635;
inline constexpr int ID_SCENE_COPY = 57634;
inline constexpr int ID_SCENE_PASTE = 57637;
inline constexpr int ID_SCENE_CLEAR = 35001;
inline constexpr int ID_DEPTH_ON_TOP = 38017;
inline constexpr int ID_DEPTH_BELOW_ALL = 38016;
inline constexpr int ID_DEPTH_LEVEL_UP = 38118;
inline constexpr int ID_DEPTH_LEVEL_DOWN = 38116;
inline constexpr int ID_STACK_ON_TOP = 38154;
inline constexpr int ID_STACK_BELOW_ALL = 38153;
inline constexpr int ID_STACK_LEVEL_UP = 38156;
inline constexpr int ID_STACK_LEVEL_DOWN = 38155;
inline constexpr int ID_SCENE_ALIGN_LEFT = 38115;
inline constexpr int ID_SCENE_ALIGN_RIGHT = 38117;
inline constexpr int ID_SCENE_ALIGN_TOP = 38119;
inline constexpr int ID_SCENE_ALIGN_BOTTOM = 38120;
inline constexpr int ID_SCENE_SAME_WIDTH = 38121;
inline constexpr int ID_SCENE_SAME_HEIGHT = 38122;
inline constexpr int ID_SCENE_SAME_SIZE = 38123;
inline constexpr int ID_SCENE_CENTER_HORIZONTALLY = 38124;
inline constexpr int ID_SCENE_CENTER_VERTICALLY = 38125;
inline constexpr int ID_VIEW_FRONT = 38144;  // then back, top, bottom, left, right
inline constexpr int ID_VIEW_RIGHT = 38149;
inline constexpr int ID_ROTATE_ON_MOUSE = 38139;
inline constexpr int ID_ROTATE_AFTER = 38141;
inline constexpr int ID_OBJECT_PROPERTIES = 38029;

class CSceneWindow : public QWidget, public SceneServices {
    Q_OBJECT
public:
    CSceneWindow(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, SceneObjectBuffer* clipboard);
    ~CSceneWindow() override;

    CSceneCtrl& scene() { return *scene_; }
    CTrevikFrame& workbench() { return workbench_; }
    const std::string& name() const { return scene_->SceneName; }
    void Rename(const std::string& name);

    // ---- views -------------------------------------------------------------
    // Opens the next user view (an empty title gives "<name>::View nn").
    CPlot3DFrm* NewSceneView(const std::string& title);
    int ViewCount() const { return static_cast<int>(frames_.size()); }
    CPlot3DFrm* Frame(int i) const;  // 1-based
    CPlot3DView* View(int i) const;
    const std::string& ViewTitle(int i) const;
    // Closes the one frame's view (after its own question), or every view.
    void CloseView(CPlot3DFrm* frame);
    void CloseAllViews();
    // Whether a worker plays or records in any frame of the scene.
    bool IsPlaying() const;
    // The records of the hidden master view.
    StoredView& MasterView() { return master_; }

    // ---- commands ----------------------------------------------------------
    bool OnCommand(int id);
    bool CommandEnabled(int id) const;
    bool CommandChecked(int id) const;
    // The "Scene Properties" sheet; 1 when it closed with OK.
    int EditSceneProperties();
    void SaveAsObject();
    // A command on the selection, for the view it was given in (the
    // scene's active view when none); false when it is not one of them.
    bool OnViewCommand(CPlot3DView* view, int id);
    bool ViewCommandEnabled(int id) const;

    // ---- explorer ----------------------------------------------------------
    int TreeEvent(int code, HTREEITEM item, HTREEITEM other);

    // ---- SceneServices -----------------------------------------------------
    std::string AppDir() const override;
    std::string UserDataDir() const override;
    CSceneView* ActiveView() override;
    void RedrawViews(CSceneView* only) override;
    void SetModified() override;
    HTREEITEM InsertTreeItem(HTREEITEM parent, const std::string& name, const char* icon) override;
    HTREEITEM AppendTreeItem(HTREEITEM parent, const std::string& name, const char* icon) override;
    void DeleteTreeItem(HTREEITEM item) override;
    void SetTreeItemText(HTREEITEM item, const std::string& text) override;
    void SetTreeItemIcon(HTREEITEM item, const char* icon) override;
    std::string TreeItemText(HTREEITEM item) const override;
    HTREEITEM TreeItemParent(HTREEITEM item) const override;
    void BeginStatusMessage(const std::string& text) override;
    void EndStatusMessage(const std::string& text) override;
    bool BeginGL() override;
    void EndGL() override;
    void RefreshConnectionLists() override;
    int EditProperties(CGlyphWnd& object) override;
    int ShowContextMenu(CGlyphWnd& object) override;
    void StoreViews(platform::Archive& archive, CSceneCtrl& scene) override;
    void LoadViews(platform::Archive& archive, CSceneCtrl& scene) override;

    // The mouse of the scene's views (tools, selection, tracker).
    SceneMouse& mouse() { return *mouse_; }
    // Menus of the view's context and of the scene's explorer item.
    void ShowViewMenu(CPlot3DView* view, const QPoint& global);
    void ShowSceneMenu(const QPoint& global);
    // Pieces of menus the view's context menu and the main window's scene
    // menus share; `add` makes one entry of a command id.
    using AddCommand = std::function<void(QMenu*, const char*, int)>;
    // The tools as the view's and the tree's menus name them, or as the
    // main window's "&Scene" menu does.
    QMenu* ToolMenu(QMenu* parent, bool with_wall, bool main_menu = false);
    void AddOrderMenus(QMenu* menu, const AddCommand& add);
    void AddStandardViews(QMenu* menu, const AddCommand& add);
    void AddSceneSwitches(QMenu* menu);

    HTREEITEM item() const { return item_; }
    // An object's command of its context menu (38030..38035: show, hide,
    // properties, select, delete, rename), also for the menus of later
    // folders' kinds.
    void RunObjectCommand(CGlyphWnd& object, int id);

private:
    bool TreeHolds(HTREEITEM item) const;

    CTrevikFrame& workbench_;
    HTREEITEM item_;
    std::unique_ptr<CSceneCtrl> scene_;
    std::unique_ptr<SceneMouse> mouse_;
    std::vector<QPointer<CPlot3DFrm>> frames_;
    std::vector<std::string> titles_;
    StoredView master_;
    int view_number_ = -1;
    CPlot3DView* gl_view_ = nullptr;
    bool closing_ = false;
    bool tree_gone_ = false;
};

}  // namespace trevik
