/*
 * Runs one scene's hidden window, linking the scene model, its view frames, the explorer tree and
 * the workbench. The model receives this window as its services object, so object requests come
 * back here and are passed to the explorer, the views or the workbench. Menus are built from
 * command ids: ids acting on a selection go to OnViewCommand, which makes one view current while
 * the model works, and scene-wide ids go to OnCommand. Frames and titles sit in two parallel lists
 * that must change together. Teardown depends on order: views close first, then the model goes
 * while the lists and flags it may call back into still exist.
 */
#include "scene_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include "glemmar/explorer_tree.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "property_sheets.h"
#include "scene_bar.h"
#include "save_file.h"
#include "scene_frame.h"
#include "scene_mouse.h"
#include "scene_print.h"
#include "scene_view.h"
#include "trevik/scenes/object_kinds.h"
#include "trevik_frame.h"
#include "window_kinds.h"

#include <QStandardPaths>

namespace trevik {

namespace {

// Finds the tree colour for an icon name by walking the object kinds from 1 upwards. A kind's
// normal icon gives that kind's own colour, its hidden icon gives light grey, and a name no kind
// uses falls through to a darker grey.
unsigned IconColour(const char* icon) {
    const std::string name = icon;
    for (int kind = 1; kind <= kObjectKindCount; ++kind) {
        const ObjectKindInfo* info = FindObjectKind(kind);
        if (name == info->icon) return info->icon_colour;
        if (name == info->hidden_icon) return 0xC0C0C0;
    }
    return 0x808080;
}

// Shows a message with just an OK button. Severity defaults to error, so a caller with a milder
// message has to pass its own.
void Tell(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::error) {
    platform::ask(text, platform::PromptKind::ok, severity);
}

}  // namespace

// The item may be null, in which case the scene gets no "Objects" branch and the tree helpers do
// nothing for it. The scene model is created before the mouse handler, which takes this window as
// its argument.
CSceneWindow::CSceneWindow(CTrevikFrame& workbench, const std::string& name, HTREEITEM item, SceneObjectBuffer* clipboard)
    : QWidget(&workbench), workbench_(workbench), item_(item) {
    setObjectName(QStringLiteral("Scene"));
    setWindowTitle(QStringLiteral("Scene"));
    // An explicitly hidden child stays hidden when Qt shows its parent, so this widget does not
    // appear inside the workbench.
    hide();
    const CSceneCustom& custom = workbench.GetSceneCustom();
    scene_ = std::make_unique<CSceneCtrl>(this, SceneColours{custom.clrBkg, custom.clrObj, custom.clrShd});
    scene_->SceneName = name;
    scene_->SceneItem = item;
    scene_->SetClipboard(clipboard);
    if (glemmar::CExplorerTree* explorer = workbench.GetExplorer(); explorer != nullptr && item != nullptr) {
        const int image = workbench.TreeImage("TRV_ICON_Objects", 0x60A0A0);
        // The "Objects" branch goes in as the first child of the scene's item. TreeEvent later
        // uses this handle as one of the two places where its climb stops.
        scene_->ObjectsItem = explorer->InsertItem(QStringLiteral("Objects"), image, image, item, glemmar::TVI_FIRST);
    }
    mouse_ = std::make_unique<SceneMouse>(*this);
    // The hidden master view is view 0.
    view_number_ = 0;
    lorvex::GetRegionTitle(master_.title, view_number_, name + "::View");
    scene_->PlaceInRect({0, 0, 5, 5}, 0);
}

CSceneWindow::~CSceneWindow() {
    // Set before anything is closed, so a CloseView that runs during teardown does not mark the
    // workbench as modified.
    closing_ = true;
    // The shell may have taken the scene's branch out of the tree already.
    if (!TreeHolds(item_)) tree_gone_ = true;
    CloseAllViews();
    scene_->DeleteGLLists();
    // Destroyed by hand rather than left to member destruction. The frame list and both flags are
    // declared after scene_, so they would already be gone when the model's destructor called back
    // into this window.
    scene_.reset();
}

void CSceneWindow::Rename(const std::string& name) { scene_->SceneName = name; }

// ---- views -----------------------------------------------------------------

CPlot3DFrm* CSceneWindow::NewSceneView(const std::string& given) {
    // The counter goes up even when a title is given, and closing a view does not lower it. After
    // loading two user views into a new window, the next added view is number 3.
    ++view_number_;
    std::string title = given;
    if (title.empty()) lorvex::GetRegionTitle(title, view_number_, scene_->SceneName + "::View");
    auto* frame = new CPlot3DFrm(*this, title);
    frames_.push_back(frame);
    // Pushed together with the frame: index i of titles_ belongs to index i of frames_, and
    // StoreViews relies on that pairing.
    titles_.push_back(title);
    if (QMdiArea* area = workbench_.GetMdiArea()) area->addSubWindow(frame);
    frame->show();
    // The background components can vary with time, so the bar takes their values at time 0. A
    // component that yields no value counts as 0.
    const double t = 0;
    frame->scene_bar()->SetBackgroundColor(ComponentByte(scene_->BackgroundColor[0].ValueOr(t, 0)),
                                           ComponentByte(scene_->BackgroundColor[1].ValueOr(t, 0)),
                                           ComponentByte(scene_->BackgroundColor[2].ValueOr(t, 0)));
    return frame;
}

// View numbers start at 1, so Frame(1) is frames_[0]. For 0 the cast turns -1 into a huge index
// and at() throws std::out_of_range instead of reading outside the list.
CPlot3DFrm* CSceneWindow::Frame(int i) const { return frames_.at(static_cast<std::size_t>(i - 1)); }
// The stored pointer turns null if Qt has destroyed the frame some other way, so the result can be
// null even for a valid number.
CPlot3DView* CSceneWindow::View(int i) const { return Frame(i) != nullptr ? Frame(i)->view() : nullptr; }
const std::string& CSceneWindow::ViewTitle(int i) const { return titles_.at(static_cast<std::size_t>(i - 1)); }

// Removes one frame and its title, then takes the view apart. Views behind it move down by one:
// after closing view 2 of 3, the former view 3 answers to number 2. A frame that is not in the
// list changes nothing.
void CSceneWindow::CloseView(CPlot3DFrm* frame) {
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i] != frame) continue;
        frames_.erase(frames_.begin() + static_cast<long>(i));
        titles_.erase(titles_.begin() + static_cast<long>(i));
        if (frame != nullptr) {
            // The question is switched off because the decision to close has been made by the time
            // this runs. The worker is ended before the view is detached, so it does not go on
            // using a view that has left the scene.
            frame->ask_before_closing = false;
            frame->EndWorker();
            if (gl_view_ == frame->view()) gl_view_ = nullptr;
            scene_->RemoveView(frame->view());
            frame->view()->Detach();
            frame->hide();
            // Deletion waits for the event loop, so a call that comes from one of the frame's own
            // handlers can still return through a living object.
            frame->deleteLater();
        }
        if (!closing_) SetModified();
        return;
    }
}

// Unlike CloseView, this deletes each frame at once, so no frame outlives the window it refers to.
// It also leaves the modified mark alone.
void CSceneWindow::CloseAllViews() {
    while (!frames_.empty()) {
        QPointer<CPlot3DFrm> frame = frames_.back();
        // The entry leaves both lists before the frame is destroyed. Code that runs during the
        // deletion therefore finds no half-dead frame here, and a CloseView for it finds no match.
        frames_.pop_back();
        titles_.pop_back();
        // A frame already destroyed elsewhere leaves a null pointer; its list entries are gone by
        // now and there is nothing left to take apart.
        if (frame == nullptr) continue;
        frame->ask_before_closing = false;
        frame->EndWorker();
        scene_->RemoveView(frame->view());
        frame->view()->Detach();
        delete frame.data();
    }
    gl_view_ = nullptr;
}

bool CSceneWindow::IsPlaying() const {
    for (const auto& frame : frames_)
        if (frame != nullptr && frame->HasWorker()) return true;
    return false;
}

// Writes the master view first as title, frame record and view record, then the number of user
// views, then the same three parts for each. The count leaves out the master: with two open views
// it is 2, although three records are written.
void CSceneWindow::StoreViews(platform::Archive& archive, CSceneCtrl&) {
    archive << master_.title;
    master_.frame.Store(archive);
    master_.view.Store(archive);
    archive << static_cast<std::int32_t>(frames_.size());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        archive << titles_[i];
        frames_[i]->StoreRecord().Store(archive);
        frames_[i]->view()->view_record().Store(archive);
    }
}

// Restores what StoreViews wrote. Element 0 is taken as the master, so the reader must return at
// least one record; each later element opens a frame. Frames that are already open stay open, and
// the loaded ones are added behind them.
void CSceneWindow::LoadViews(platform::Archive& archive, CSceneCtrl&) {
    std::vector<StoredView> views = ReadStoredViews(archive);
    master_ = std::move(views[0]);
    for (std::size_t i = 1; i < views.size(); ++i) {
        CPlot3DFrm* frame = NewSceneView(views[i].title);
        // The frame must exist before its record can be applied. The camera functions are then
        // copied one by one into the view the new frame owns.
        frame->LoadRecord(views[i].frame);
        for (int k = 0; k < kCameraFunctions; ++k) views[i].view.camera[static_cast<std::size_t>(k)].CopyTo(&frame->view()->Camera(k));
    }
}

// ---- services --------------------------------------------------------------

std::string CSceneWindow::AppDir() const { return workbench_.GetAppDir(); }

std::string CSceneWindow::UserDataDir() const {
    std::string folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/Brask/Sorvane";
    lorvex::CheckPathSyntax(folder);
    return folder;
}

CSceneView* CSceneWindow::ActiveView() {
    QMdiArea* area = workbench_.GetMdiArea();
    // The cast gives null when there is no active sub-window or when it is of another kind, so
    // callers must be ready for a null view.
    auto* frame = area != nullptr ? qobject_cast<CPlot3DFrm*>(area->activeSubWindow()) : nullptr;
    return frame != nullptr ? frame->view() : nullptr;
}

// A null argument redraws every live frame of this scene; otherwise just the frame whose view
// matches is redrawn.
void CSceneWindow::RedrawViews(CSceneView* only) {
    for (const auto& frame : frames_)
        if (frame != nullptr && (only == nullptr || frame->view() == only)) frame->view()->Redraw();
}

void CSceneWindow::SetModified() { workbench_.SetModified(1); }

namespace {

// Shared by the sorted and the appending insert, which differ in the position they pass as the
// last argument. Returns null without an explorer or a parent, and the other tree helpers accept
// that null as an item.
HTREEITEM InsertItemAt(CTrevikFrame& workbench, HTREEITEM parent, const std::string& name, const char* icon, HTREEITEM after) {
    glemmar::CExplorerTree* explorer = workbench.GetExplorer();
    if (explorer == nullptr || parent == nullptr) return nullptr;
    const int image = workbench.TreeImage(icon, IconColour(icon));
    HTREEITEM item = explorer->InsertItem(QString::fromStdString(name), image, image, parent, after);
    // Opens the parent so that the new item can be seen straight away.
    explorer->Expand(parent);
    return item;
}

}  // namespace

HTREEITEM CSceneWindow::InsertTreeItem(HTREEITEM parent, const std::string& name, const char* icon) {
    return InsertItemAt(workbench_, parent, name, icon, glemmar::TVI_SORT);
}

HTREEITEM CSceneWindow::AppendTreeItem(HTREEITEM parent, const std::string& name, const char* icon) {
    return InsertItemAt(workbench_, parent, name, icon, glemmar::TVI_LAST);
}

// Does nothing once the scene's branch is known to be gone, because the handle would then point at
// a deleted item.
void CSceneWindow::SetTreeItemText(HTREEITEM item, const std::string& text) {
    if (tree_gone_) return;
    if (glemmar::CExplorerTree* explorer = workbench_.GetExplorer(); explorer != nullptr && item != nullptr)
        explorer->SetItemText(item, QString::fromStdString(text));
}

// Walks the whole tree, so the cost grows with the number of items. The destructor uses it to
// learn whether the handle is still good before anything passes it on.
bool CSceneWindow::TreeHolds(HTREEITEM item) const {
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    QTreeWidget* tree = explorer != nullptr ? explorer->GetTreeCtrl() : nullptr;
    if (tree == nullptr || item == nullptr) return false;
    // Compared by address only: a deleted item is never touched.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if (static_cast<void*>(*it) == item) return true;
    return false;
}

void CSceneWindow::DeleteTreeItem(HTREEITEM item) {
    if (tree_gone_) return;
    if (glemmar::CExplorerTree* explorer = workbench_.GetExplorer(); explorer != nullptr && item != nullptr) explorer->DeleteItem(item);
}

void CSceneWindow::SetTreeItemIcon(HTREEITEM item, const char* icon) {
    if (glemmar::CExplorerTree* explorer = workbench_.GetExplorer(); explorer != nullptr && item != nullptr) {
        const int image = workbench_.TreeImage(icon, IconColour(icon));
        explorer->SetItemImage(item, image, image);
    }
}

std::string CSceneWindow::TreeItemText(HTREEITEM item) const {
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    return explorer != nullptr && item != nullptr ? explorer->GetItemText(item).toStdString() : std::string();
}

HTREEITEM CSceneWindow::TreeItemParent(HTREEITEM item) const {
    glemmar::CExplorerTree* explorer = workbench_.GetExplorer();
    return explorer != nullptr && item != nullptr ? explorer->GetParentItem(item) : nullptr;
}

void CSceneWindow::BeginStatusMessage(const std::string& text) { workbench_.BeginStatusMessage(text); }
void CSceneWindow::EndStatusMessage(const std::string& text) { workbench_.EndStatusMessage(text); }

// Makes the first view that has a GL context current and takes the workbench's shared GL hold.
// False means nothing was taken, either because this scene already holds it, no view has a context
// yet, or the hold is in use. Call EndGL after true only: after a nested call that returned false,
// it would end the outer hold.
bool CSceneWindow::BeginGL() {
    if (gl_view_ != nullptr) return false;
    for (const auto& frame : frames_) {
        CPlot3DView* view = frame != nullptr ? frame->view() : nullptr;
        if (view == nullptr || view->context() == nullptr) continue;
        // Taken before makeCurrent, so a refused hold leaves the current context as it was.
        if (!workbench_.GLBusy().TryTake()) return false;
        view->makeCurrent();
        gl_view_ = view;
        return true;
    }
    return false;
}

// Undoes BeginGL in reverse order: the context is let go first, then the shared hold. Without a
// view held it does nothing.
void CSceneWindow::EndGL() {
    if (gl_view_ == nullptr) return;
    gl_view_->doneCurrent();
    gl_view_ = nullptr;
    workbench_.GLBusy().Release();
}

void CSceneWindow::RefreshConnectionLists() { workbench_.RefreshColumnLists(); }

int CSceneWindow::EditProperties(CGlyphWnd& object) {
    const int result = RunObjectSheet(*this, object);
    return result;
}

// ---- menus and commands ----------------------------------------------------

void CSceneWindow::RunObjectCommand(CGlyphWnd& object, int id) {
    const int i = object.IndexInScene();
    if (i == 0) return;
    switch (id) {
        case 38030:  // Show Object
            scene_->ShowObjects(i);
            scene_->UpdateObject(nullptr, 0, 1);
            break;
        case 38031:  // Hide Object
            scene_->HideObjects(i);
            scene_->UpdateObject(nullptr, 0, 1);
            break;
        case 38033:  // Select
            // Going back to the arrow tool and clearing both the selection and the group first
            // leaves this object as the one selected.
            scene_->CurrentTool = kArrowTool;
            scene_->ClearSelection();
            scene_->ClearGroup();
            scene_->SelectObject(i);
            RedrawViews(nullptr);
            break;
        case 38034:  // Delete
            scene_->HideObjects(i);
            // The state has to be read before the removal, because afterwards the index i may
            // belong to another object or to none.
            if (scene_->State(i) == kSelected) scene_->RemoveTracker();
            scene_->RemoveObjects(i);
            scene_->UpdateTracker();
            scene_->UpdateObject(nullptr, 0, 1);
            break;
        case 38035:  // Rename
            if (glemmar::CExplorerTree* explorer = workbench_.GetExplorer(); explorer != nullptr && object.TreeItem != nullptr)
                if (QTreeWidget* tree = explorer->GetTreeCtrl())
                    if (QTreeWidgetItem* current = tree->currentItem()) tree->editItem(current, 0);
            break;
        case 38032: object.EditProperties(); break;
        default: break;
    }
}

// Returns 0 when the object is not in the scene and 1 once the menu was shown, even if the user
// dismissed it.
int CSceneWindow::ShowContextMenu(CGlyphWnd& object) {
    const int i = object.IndexInScene();
    if (i == 0) return 0;
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("&Show Object"));
    QAction* hide = menu.addAction(QStringLiteral("&Hide Object"));
    // State 1 is the one in which an object can be shown. Exactly one of the two entries is
    // enabled, so an object in state 1 offers Show and one in any other state offers Hide.
    show->setEnabled(scene_->State(i) == 1);
    hide->setEnabled(scene_->State(i) != 1);
    menu.addSeparator();
    QAction* select = menu.addAction(QStringLiteral("S&elect"));
    QAction* remove = menu.addAction(QStringLiteral("&Delete"));
    QAction* rename = menu.addAction(QStringLiteral("&Rename"));
    menu.addSeparator();
    QAction* properties = menu.addAction(QStringLiteral("&Properties..."));
    // Gives null when the menu is dismissed. That equals none of the actions below, so no command
    // runs.
    QAction* chosen = menu.exec(QCursor::pos());
    const std::pair<QAction*, int> ids[] = {{show, 38030}, {hide, 38031}, {select, 38033}, {remove, 38034}, {rename, 38035}, {properties, 38032}};
    for (const auto& [action, id] : ids)
        if (chosen == action) RunObjectCommand(object, id);
    return 1;
}

// Builds the tool submenu and ticks the tool that is current at this moment. Choosing an entry
// just sets the model's current tool. Without with_wall the list ends at the light tool.
QMenu* CSceneWindow::ToolMenu(QMenu* parent, bool with_wall, bool main_menu) {
    QMenu* tools = parent->addMenu(QStringLiteral("Select &Tool"));
    const char* texts[] = {"&Arrow", "&Cartesian Graph", "&Polar Graph", "&Cylinder Graph", "&Text", "&Line Strip",
                           "&Polygon", "&Quadric", "&Scene", "&Light", "&Wall"};
    if (main_menu) {
        // Texts and prompts are indexed by tool number minus 1, so index 1 belongs to tool 2 and
        // index 9 to tool 10. A new tool needs its entry at the matching place in both arrays.
        texts[1] = "Cartesian &Graph";
        texts[9] = "Li&ght";
    }
    const char* prompts[] = {"Select arrow tool", "Plot Cartesian Graphs", "Plot Polar Graphs", "Plot Cylinder Graphs", "Draw Text",
                             "Draw Lines Strips and Loops", "Draw Polygons", "Draw Spheres, Cylinders, Disks", "Import Scene Objects",
                             "Add Light to the Scene", "Add walls to the scene to create shadows"};
    for (int tool = kArrowTool; tool <= (with_wall ? kWallTool : kLightTool); ++tool) {
        QAction* action = tools->addAction(QString::fromUtf8(texts[tool - 1]));
        action->setStatusTip(QString::fromUtf8(prompts[tool - 1]));
        action->setCheckable(true);
        action->setChecked(scene_->CurrentTool == tool);
        connect(action, &QAction::triggered, this, [this, tool] { scene_->CurrentTool = tool; });
    }
    return tools;
}

// Shows the context menu of one view. The view is captured in the actions, so a command chosen
// here acts on the view that was clicked, whichever sub-window is active.
void CSceneWindow::ShowViewMenu(CPlot3DView* view, const QPoint& global) {
    QMenu menu;
    ToolMenu(&menu, true);
    // Each entry is enabled from the selection as it stands while the menu is built. The same
    // function is handed to the helpers below, so their entries behave alike.
    const auto add = [&](QMenu* into, const char* text, int id) {
        QAction* action = into->addAction(QString::fromUtf8(text));
        action->setEnabled(ViewCommandEnabled(id));
        connect(action, &QAction::triggered, this, [this, view, id] { OnViewCommand(view, id); });
    };
    add(&menu, "Cu&t", ID_SCENE_CUT);
    add(&menu, "&Copy", ID_SCENE_COPY);
    add(&menu, "&Paste", ID_SCENE_PASTE);
    AddOrderMenus(&menu, add);
    add(&menu, "&Rotate on Mouse", ID_ROTATE_ON_MOUSE);
    add(&menu, "&Rotate After", ID_ROTATE_AFTER);
    AddStandardViews(menu.addMenu(QStringLiteral("View")), add);
    // The scene's own commands, as the scene frame's menu has them.
    QMenu* scene_menu = menu.addMenu(QStringLiteral("&Scene"));
    AddSceneSwitches(scene_menu);
    scene_menu->addSeparator();
    const auto run = [&](const char* text, std::function<void()> act) {
        connect(scene_menu->addAction(QString::fromUtf8(text)), &QAction::triggered, this, act);
    };
    run("Add &View", [this] { OnCommand(ID_SCENE_ADD_VIEW); });
    run("&Save As &Object...", [this] { OnCommand(ID_SCENE_SAVE_AS_OBJECT); });
    run("E&xport ...", [view] { ExportView(*view); });
    run("&Print...", [view] { PrintViewWithDialog(*view); });
    run("Page Set&up...", [view] { PageSetup(*view); });
    run("&Scene Properties...", [this] { EditSceneProperties(); });
    add(&menu, "&Properties...", ID_OBJECT_PROPERTIES);
    menu.exec(global);
}

void CSceneWindow::AddOrderMenus(QMenu* menu, const AddCommand& add) {
    QMenu* z = menu->addMenu(QStringLiteral("Z-Order"));
    add(z, "On &Top", ID_DEPTH_ON_TOP);
    add(z, "&Below All", ID_DEPTH_BELOW_ALL);
    add(z, "One Level &Up", ID_DEPTH_LEVEL_UP);
    add(z, "One Level &Down", ID_DEPTH_LEVEL_DOWN);
    QMenu* stack = menu->addMenu(QStringLiteral("Stack Order"));
    add(stack, "On &Top", ID_STACK_ON_TOP);
    add(stack, "&Below All", ID_STACK_BELOW_ALL);
    add(stack, "One Level &Up", ID_STACK_LEVEL_UP);
    add(stack, "One Level &Down", ID_STACK_LEVEL_DOWN);
}

void CSceneWindow::AddStandardViews(QMenu* menu, const AddCommand& add) {
    const char* names[] = {"&Front", "&Back", "&Top", "&Bottom", "&Left", "&Right"};
    // The six ids follow one another in the order of these names, so "&Left" at k = 4 becomes
    // 38144 + 4 = 38148. Changing the order of the names alone would attach them to the wrong
    // views.
    for (int k = 0; k < 6; ++k) add(menu, names[k], ID_VIEW_FRONT + k);
}

void CSceneWindow::AddSceneSwitches(QMenu* menu) {
    const std::pair<const char*, int> switches[] = {{"Autoselect &Objects", ID_AUTOSELECT_OBJECTS}, {"&Scene Frame", ID_SCENE_FRAME},
                                                    {"&3D Grid", ID_SCENE_GRID}, {"&Light Bulbs", ID_LIGHT_BULBS},
                                                    {"Object &Trackers", ID_OBJECT_TRACKERS}};
    for (const auto& [text, id] : switches) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        // Keeps the command id on the action, so code that holds this menu can find out which
        // switch an entry stands for.
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(CommandChecked(id));
        action->setEnabled(CommandEnabled(id));
        // The id is copied under its own name because before C++20 a lambda cannot capture a
        // structured binding directly.
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
}

// Decides from the number of selected and of grouped objects. With three grouped objects the align
// and size commands are enabled, while depth order and centring are not, since those want exactly
// one object. Ids outside the list are disabled, except for the six standard views.
bool CSceneWindow::ViewCommandEnabled(int id) const {
    const CSceneCtrl& s = *scene_;
    const int selected = s.CountStates(kSelected, kSelected), grouped = s.CountStates(kGroupMember, kDominant);
    const bool one = selected == 1 || grouped == 1;
    switch (id) {
        case ID_SCENE_CUT:
        case ID_SCENE_COPY:
        case ID_SCENE_CLEAR: return s.HasSelection();
        case ID_SCENE_PASTE: return s.Clipboard() != nullptr && s.Clipboard()->Count() > 0;
        case ID_SCENE_UNDO: return scene_->UndoBuffer().Count() > 0;
        case ID_DEPTH_ON_TOP:
        case ID_DEPTH_BELOW_ALL:
        case ID_DEPTH_LEVEL_UP:
        case ID_DEPTH_LEVEL_DOWN:
        case ID_SCENE_CENTER_HORIZONTALLY:
        case ID_SCENE_CENTER_VERTICALLY: return one;
        case ID_STACK_ON_TOP:
        case ID_STACK_BELOW_ALL:
        case ID_STACK_LEVEL_UP:
        // Stack order is a matter of objects relative to each other, so a lone object in the scene
        // has nothing to move past.
        case ID_STACK_LEVEL_DOWN: return one && s.Count() > 1;
        case ID_SCENE_ALIGN_LEFT:
        case ID_SCENE_ALIGN_RIGHT:
        case ID_SCENE_ALIGN_TOP:
        case ID_SCENE_ALIGN_BOTTOM:
        case ID_SCENE_SAME_WIDTH:
        case ID_SCENE_SAME_HEIGHT:
        case ID_SCENE_SAME_SIZE: return grouped > 1;
        case ID_ROTATE_ON_MOUSE:
        case ID_ROTATE_AFTER: return selected < 2;
        // Stays enabled with nothing selected, because OnViewCommand then opens the scene's own
        // property sheet.
        case ID_OBJECT_PROPERTIES: return selected < 2 || grouped == 1;
        default: return id >= ID_VIEW_FRONT && id <= ID_VIEW_RIGHT;
    }
}

// Runs a selection command with one view set as the model's current view and clears that view
// again afterwards. Returns false when no view can be found, the model does not accept the view,
// or the id is not one of these commands. A null view means the active one.
bool CSceneWindow::OnViewCommand(CPlot3DView* view, int id) {
    CSceneCtrl& s = *scene_;
    if (view == nullptr) view = dynamic_cast<CPlot3DView*>(ActiveView());
    if (view == nullptr || s.SetCurrentView(view) == 0) return false;
    bool known = true;
    switch (id) {
        case ID_SCENE_UNDO: s.Undo(); break;
        case ID_SCENE_CUT: s.Cut(); break;
        case ID_SCENE_COPY: s.Copy(); break;
        case ID_SCENE_PASTE: s.Paste(); break;
        case ID_SCENE_CLEAR: s.Delete(); break;
        case ID_DEPTH_ON_TOP: s.ZOrder(1); break;
        case ID_DEPTH_BELOW_ALL: s.ZOrder(2); break;
        case ID_DEPTH_LEVEL_UP: s.ZOrder(3); break;
        case ID_DEPTH_LEVEL_DOWN: s.ZOrder(4); break;
        // The stack codes for top and bottom are the reverse of those for depth: on top is 2 here
        // but 1 in ZOrder. The two level steps use 3 and 4 in both.
        case ID_STACK_ON_TOP: s.StackOrder(2); break;
        case ID_STACK_BELOW_ALL: s.StackOrder(1); break;
        case ID_STACK_LEVEL_UP: s.StackOrder(3); break;
        case ID_STACK_LEVEL_DOWN: s.StackOrder(4); break;
        case ID_SCENE_ALIGN_LEFT: s.Align(1); break;
        case ID_SCENE_ALIGN_RIGHT: s.Align(2); break;
        case ID_SCENE_ALIGN_TOP: s.Align(3); break;
        case ID_SCENE_ALIGN_BOTTOM: s.Align(4); break;
        case ID_SCENE_SAME_WIDTH: s.MakeSameSize(1); break;
        case ID_SCENE_SAME_HEIGHT: s.MakeSameSize(2); break;
        case ID_SCENE_SAME_SIZE: s.MakeSameSize(3); break;
        case ID_SCENE_CENTER_HORIZONTALLY: s.Center(true); break;
        case ID_SCENE_CENTER_VERTICALLY: s.Center(false); break;
        case ID_ROTATE_ON_MOUSE: s.StartRotation(1); break;
        case ID_ROTATE_AFTER: s.StartRotation(2); break;
        case ID_OBJECT_PROPERTIES: {
            // The current view is cleared before a property sheet opens, so it is not held while
            // the user works in the sheet. The clearing after the switch then simply repeats this.
            s.SetCurrentView(nullptr);
            const int index = s.FirstInStates(kSelected, kDominant);
            if (index == 0) {
                EditSceneProperties();
            } else if (s.Object(index)->EditProperties() != 0 && s.State(index) == kSelected) {
                s.SetState(index, 2);
                s.UpdateTracker();
            }
            break;
        }
        default:
            known = id >= ID_VIEW_FRONT && id <= ID_VIEW_RIGHT;
            // The offset from the front view is the argument: top, 38146, gives 2 and right,
            // 38149, gives 5.
            if (known) s.StandardView(id - ID_VIEW_FRONT);
            break;
    }
    s.SetCurrentView(nullptr);
    if (!known) return false;
    // Copying changes nothing in the scene, so it alone among the known commands leaves the
    // modified mark untouched.
    if (id != ID_SCENE_COPY) SetModified();
    RedrawViews(nullptr);
    return true;
}

// Shows the menu of the scene's explorer item. Its tool list leaves out the wall tool.
void CSceneWindow::ShowSceneMenu(const QPoint& global) {
    QMenu menu;
    ToolMenu(&menu, false);
    const std::pair<const char*, int> entries[] = {{"Add &View", ID_SCENE_ADD_VIEW}, {"&Activate", ID_SCENE_ACTIVATE},
                                                   {"&Minimize", ID_SCENE_MINIMIZE}, {"&Select", 0},
                                                   {"&Rename", ID_SCENE_RENAME},     {"&Delete", ID_SCENE_DELETE},
                                                   {"&Properties...", ID_SCENE_PROPERTIES}};
    for (const auto& [text, id] : entries) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        // Id 0 marks an entry that is listed but has no command, so "&Select" appears greyed and
        // cannot be triggered.
        action->setEnabled(id != 0);
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    menu.exec(global);
}

int CSceneWindow::EditSceneProperties() { return RunSceneSheet(*this); }

// Each step can end the command before a file is written: the first question, a scene with nothing
// to store, an empty path, or a refusal to replace an existing file.
void CSceneWindow::SaveAsObject() {
    if (platform::ask("Save this scene as a single object?\nNote that light sources and walls will not be stored.",
                      platform::PromptKind::yes_no, platform::PromptSeverity::question) != platform::PromptAnswer::yes)
        return;
    if (scene_->StorableObjectCount() == 0) {
        Tell("There is no objects to store!\nEither scene contains no objects or those objects which cannot be stored.",
             platform::PromptSeverity::warning);
        return;
    }
    // The user's own scenes; the installation's are read only.
    const std::string folder = UserDataDir() + "Scene Data/Scenes/";
    std::error_code error;
    // The overload with an error code does not throw for file system errors. A folder that cannot
    // be made therefore does not stop the dialog from opening.
    std::filesystem::create_directories(folder, error);
    const std::string path = ChooseSaveFile(nullptr, QStringLiteral("Save As Object"), folder + ProposedTitle(scene_->SceneName),
                                            QStringLiteral("Scene Files (*.scn)"), "scn");
    if (path.empty() || !MayReplaceFile(path)) return;
    // An empty string means success; otherwise the text is the message shown to the user.
    const std::string failure = scene_->WriteSceneFile(path);
    if (!failure.empty()) Tell(failure);
}

// Runs a scene-wide command. True means the id was recognised, not that something changed:
// answering no to the delete question still returns true.
bool CSceneWindow::OnCommand(int id) {
    CSceneCtrl& s = *scene_;
    switch (id) {
        case ID_SCENE_ADD_VIEW: NewSceneView(""); SetModified(); return true;
        case ID_SCENE_ACTIVATE:
            for (const auto& frame : frames_)
                if (frame != nullptr) {
                    frame->showNormal();
                    frame->raise();
                }
            return true;
        case ID_SCENE_MINIMIZE:
            for (const auto& frame : frames_)
                if (frame != nullptr) frame->showMinimized();
            return true;
        case ID_SCENE_RENAME:
            if (glemmar::CExplorerTree* explorer = workbench_.GetExplorer(); explorer != nullptr && item_ != nullptr)
                if (QTreeWidget* tree = explorer->GetTreeCtrl()) {
                    for (QTreeWidgetItem* current = tree->currentItem(); current != nullptr;) {
                        tree->editItem(current, 0);
                        break;
                    }
                }
            return true;
        case ID_SCENE_DELETE:
            if (platform::ask("Remove current scene completely?", platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
                platform::PromptAnswer::yes) {
                // The workbench drops this window from its list first. The object itself goes
                // later, from the event loop, since this method and the menu action that called it
                // are still running.
                workbench_.RemoveWindow(WindowKind::scene, this);
                workbench_.SetModified(1);
                deleteLater();
            }
            return true;
        case ID_SCENE_PROPERTIES:
        case ID_SCENE_PROPERTIES_MENU: EditSceneProperties(); return true;
        case ID_SCENE_CUSTOMIZE: workbench_.GetSceneCustom().Customize(workbench_.GetMainWindow()); return true;
        case ID_SCENE_SAVE_AS_OBJECT: SaveAsObject(); return true;
        case ID_AUTOSELECT_OBJECTS: s.AutoselectObjects = s.AutoselectObjects != 0 ? 0 : 1; SetModified(); return true;
        case ID_SCENE_FRAME: s.ShowSceneFrame = s.ShowSceneFrame != 0 ? 0 : 1; s.UpdateObject(nullptr, 0, 1); return true;
        case ID_SCENE_GRID: s.ShowGrid = s.ShowGrid != 0 ? 0 : 1; s.UpdateObject(nullptr, 0, 1); return true;
        case ID_LIGHT_BULBS: s.ShowLightBulbs = s.ShowLightBulbs != 0 ? 0 : 1; s.UpdateObject(nullptr, 0, 1); return true;
        case ID_OBJECT_TRACKERS: s.ShowObjectTrackers = s.ShowObjectTrackers != 0 ? 0 : 1; s.UpdateObject(nullptr, 0, 1); return true;
        default: return false;
    }
}

// The autoselect switch is the one command that can be disabled, namely while ProjectionType is 2.
// Other ids count as enabled, including those OnCommand does not know.
bool CSceneWindow::CommandEnabled(int id) const { return id != ID_AUTOSELECT_OBJECTS || scene_->ProjectionType != 2; }

bool CSceneWindow::CommandChecked(int id) const {
    switch (id) {
        case ID_AUTOSELECT_OBJECTS: return scene_->AutoselectObjects != 0;
        case ID_SCENE_FRAME: return scene_->ShowSceneFrame != 0;
        case ID_SCENE_GRID: return scene_->ShowGrid != 0;
        case ID_LIGHT_BULBS: return scene_->ShowLightBulbs != 0;
        case ID_OBJECT_TRACKERS: return scene_->ShowObjectTrackers != 0;
        default: return false;
    }
}

// ---- explorer ----------------------------------------------------------------

int CSceneWindow::TreeEvent(int code, HTREEITEM item, HTREEITEM other) {
    CSceneCtrl& s = *scene_;
    // Climb to the item right below the scene's item or "Objects".
    HTREEITEM candidate = item;
    bool in_objects = item == s.ObjectsItem;
    if (item != s.SceneItem && !in_objects) {
        // Suppose the tree is Objects, Graph, Axis and the event is on Axis. The first step makes
        // Graph the candidate, the next parent is Objects, and the loop stops with Graph, the
        // object's own item. Outside this scene's branch the climb ends at a top-level item.
        for (HTREEITEM up = TreeItemParent(candidate); up != nullptr; up = TreeItemParent(candidate)) {
            if (up == s.SceneItem) break;
            if (up == s.ObjectsItem) break;
            candidate = up;
        }
    }
    for (int i = 1; i <= s.Count(); ++i) {
        // Entries without a tree item are skipped, so a null item cannot match one of them.
        if (s.Entry(i).item == nullptr || s.Entry(i).item != candidate) continue;
        CGlyphWnd* object = s.Object(i);
        switch (code) {
            case 2: return object->ShowContextMenu(item);
            case 3: return object->EditItemProperties(item);
            case 4:
                // The stored name follows only when the object's own item was renamed. For an item
                // deeper in the branch, just the object's RenameItem hears of the new text.
                if (item == s.Entry(i).item) s.Entry(i).name = TreeItemText(item);
                SetModified();
                return object->RenameItem(item, TreeItemText(item));
            case 5: return object->CanDragItem(item);
            case 6: return object->CanDropOnItem(this, other, item);
            case 7: return object->DropOnItem(this, other, item);
            default: return 0;
        }
    }
    // The "Objects" branch itself has no menu, properties or rename handling, so its events are
    // answered with 0.
    if (in_objects) return 0;
    switch (code) {
        case 2: ShowSceneMenu(QCursor::pos()); return 1;
        case 3: return item == s.SceneItem ? EditSceneProperties() : 0;
        case 4:
            // The tree already shows the new text at this point, so it is read back from the item
            // into the scene's name.
            if (item == s.SceneItem) Rename(TreeItemText(item));
            return 1;
        default: return 0;
    }
}

}  // namespace trevik
