/*
 * Builds the context menu for one explorer item of a 3D graph and carries out its commands.
 * GraphItemMenu compares the item's handle with the graph, its layers, their axes, data objects
 * and columns, and passes a match to the builder for that level. The builders just fill the menu;
 * the work sits in lambdas that run on a click and hold references to the scene, graph or layer,
 * which therefore have to outlive the menu. Adding, hiding or deleting a layer, axis or data
 * object ends in Redraw, which also marks the scene modified. Positions of layers, axes and
 * objects count from 1.
 */
#include "graph3d_menus.h"

#include <filesystem>
#include <functional>

#include "axis3d_pages.h"
#include "column_dialogs.h"
#include "data_view.h"
#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"
#include "save_file.h"
#include "scene_window.h"
#include "surface_connections.h"
#include "surface_pages.h"
#include "trevik/column_catalogue.h"
#include "trevik_frame.h"
#include "window_kinds.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer_mapping.h"
#include "trevik/graphs3d/surface_wnd.h"

namespace trevik {

namespace {

// The scene redraws after every change of the graph.
void Redraw(CSceneWindow& scene) {
    scene.scene().UpdateObject(nullptr, 0, 1);
    scene.SetModified();
}

struct AxisChoice {
    const char* text;
    int orientation, kind;
};

// Any kind other than polar or cylinder gets the Cartesian list. The tables are static, so the
// returned reference stays valid after the call.
const std::vector<AxisChoice>& AxesOf(int layer_kind) {
    static const std::vector<AxisChoice> kCartesian{{"&X Axis", 1, kAxisX}, {"&Y Axis", 9, kAxisY}, {"&Z Axis", 5, kAxisZ}};
    static const std::vector<AxisChoice> kPolar{
        {"&Polar Phi Axis ", 0, kAxisPhi}, {"&Polar Theta Axis", 1, kAxisTheta}, {"&Radial Axis", 5, kAxisRadial}};
    static const std::vector<AxisChoice> kCylinder{
        {"&Polar Axis", 3, kAxisPhi}, {"&Radial Axis", 8, kAxisRadial}, {"&Vertical Axis", 15, kAxisY}};
    return layer_kind == kPolarLayer ? kPolar : layer_kind == kCylinderLayer ? kCylinder : kCartesian;
}

// The index is fixed when the menu is built, and Show, Hide and Delete use it as it stands. The
// menu therefore has to be used before layers ahead of this one are added or removed.
void LayerMenu(QMenu& menu, CSceneWindow& scene, CGraph3DWnd& graph, int index) {
    CLayer3DWnd* layer = graph.LayerAt(index).layer.get();
    QMenu* add = menu.addMenu(QStringLiteral("Add"));
    // Each lambda holds its own copy of the choice, since the loop variable is gone by the time
    // the entry is clicked.
    for (const AxisChoice& a : AxesOf(layer->Kind()))
        add->addAction(QString::fromUtf8(a.text), [&scene, layer, a] {
            layer->AddAxis(2, a.orientation, a.kind, "", 1);
            Redraw(scene);
        });
    add->addSeparator();
    const std::pair<const char*, int> objects[] = {{"&3D Curve", kCurve3DObject}, {"&Surface", kSurfaceObject},
                                                   {"&Cross-Section", kCrossSectionObject}};
    for (const auto& [text, kind] : objects)
        add->addAction(QString::fromUtf8(text), [&scene, layer, kind] {
            layer->AddObject(kind, "", 1);
            Redraw(scene);
        });
    // State 2 counts as shown. It is read once here, so one of Show and Hide is enabled for the
    // life of the menu.
    const bool shown = graph.LayerAt(index).state == 2;
    menu.addAction(QStringLiteral("&Show Layer"), [&scene, &graph, index] {
        graph.MarkLayersShown(index);
        Redraw(scene);
    })->setEnabled(!shown);
    menu.addAction(QStringLiteral("&Hide Layer"), [&scene, &graph, index] {
        graph.MarkLayersHidden(index);
        Redraw(scene);
    })->setEnabled(shown);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Select"))->setEnabled(false);
    menu.addAction(QStringLiteral("&Delete"), [&scene, &graph, index] {
        // The layer is first hidden and drawn in that state while it is still in the list; then it
        // is taken out and the scene is drawn again.
        graph.MarkLayersHidden(index);
        Redraw(scene);
        graph.RemoveLayers(index);
        Redraw(scene);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Properties..."), [layer] {
        platform::ask(layer->Name + layer->LayerInfo(), platform::PromptKind::ok, platform::PromptSeverity::information);
    });
}

// An axis's or data object's menu: "&Show <what>", "&Hide <what>",
// "&Delete", "&Properties...".
void ChildMenu(QMenu& menu, CSceneWindow& scene, const char* what, bool shown, std::function<void(bool)> show,
               std::function<void()> remove, std::function<void()> properties) {
    // The callbacks are captured by value because the menu outlives this call. Show and Hide share
    // one callback and differ in the flag they pass.
    menu.addAction(QStringLiteral("&Show ") + QString::fromUtf8(what), [&scene, show] {
        show(true);
        Redraw(scene);
    })->setEnabled(!shown);
    menu.addAction(QStringLiteral("&Hide ") + QString::fromUtf8(what), [&scene, show] {
        show(false);
        Redraw(scene);
    })->setEnabled(shown);
    menu.addAction(QStringLiteral("&Delete"), [&scene, remove] {
        remove();
        Redraw(scene);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Properties..."), std::move(properties));
}

// What "Export As Object..." asks and writes for each kind of data object.
struct ExportForm {
    const char *question, *title, *filter, *extension, *folder;
};

ExportForm ExportFormOf(int kind) {
    if (kind == kCurve3DObject)
        return {"Save this curve as a line strip object?", "Save As Line Strip Object", "LineStrip Files (*.lin)", "lin",
                "Line Stripes"};
    if (kind == kCrossSectionObject)
        return {"Save this cross-section as a polygon object?", "Save As Polygon Object", "Polygon Files (*.pol)", "pol",
                "Polygons"};
    return {"Save this surface as a polygon object?", "Save As Polygon Object", "Polygon Files (*.pol)", "pol", "Polygons"};
}

// Runs in steps that can each end the export: the yes/no question, the file choice and the check
// for an existing file. ExportAsObject returns an empty string on success and otherwise the text
// to show.
void ExportObject(CSceneWindow& scene, CSurfaceWnd& object) {
    const ExportForm form = ExportFormOf(object.ObjectKind());
    if (platform::ask(form.question, platform::PromptKind::yes_no, platform::PromptSeverity::question) !=
        platform::PromptAnswer::yes)
        return;
    // The user's own shapes; the installation's are read only.
    const std::string folder = scene.UserDataDir() + "Scene Data/" + form.folder + "/";
    std::error_code error;
    // The error_code overload keeps a failed creation from throwing, and a folder that already
    // exists is no failure.
    std::filesystem::create_directories(folder, error);
    const std::string path = ChooseSaveFile(nullptr, QString::fromUtf8(form.title), folder + "Untitled",
                                            QString::fromUtf8(form.filter), form.extension);
    if (path.empty() || !MayReplaceFile(path)) return;
    scene.BeginStatusMessage("Storing as object...");
    const std::string failure = object.ExportAsObject(path);
    scene.EndStatusMessage("");
    if (!failure.empty()) platform::ask(failure, platform::PromptKind::ok, platform::PromptSeverity::error);
}

// "Make Fit...": a fits window on the object, named by its path.
void MakeFit(CSceneWindow& scene, CGraph3DWnd& graph, CLayer3DWnd& layer, CSurfaceWnd& object) {
    // The path is built from positions, so the layer and object are looked up by address when the
    // command runs. The first match opens the window and leaves both loops.
    for (int y = 1; y <= graph.LayerCount(); ++y)
        if (graph.LayerAt(y).layer.get() == &layer)
            for (int o = 1; o <= layer.ObjectCount(); ++o)
                if (layer.ObjectAt(o).object.get() == &object) {
                    scene.workbench().NewWindow(WindowKind::fits, "", SurfacePath(scene, graph, y, o), "");
                    return;
                }
}

// Starts editing the item's label in the explorer; the edited label comes
// back as a rename event.
void EditLabel(CSceneWindow& scene, fenwic::HTREEITEM item) {
    if (glemmar::CExplorerTree* explorer = scene.workbench().GetExplorer(); explorer != nullptr && item != nullptr) {
        explorer->SelectItem(item);
        explorer->EditLabel(item);
    }
}

// Unlike the layer menu, this one holds the object's address and looks up its position at each
// click, so the order in the layer may change in between. The item handle and the shown state are
// still those from when the menu was built.
void ObjectMenu(QMenu& menu, CSceneWindow& scene, CGraph3DWnd& graph, CLayer3DWnd& layer, int o) {
    CSurfaceWnd* object = layer.ObjectAt(o).object.get();
    const fenwic::HTREEITEM item = layer.ObjectAt(o).item;
    const bool shown = layer.ObjectAt(o).state == 2;
    menu.addAction(QStringLiteral("Make &Fit..."), [&scene, &graph, &layer, object] { MakeFit(scene, graph, layer, *object); });
    menu.addSeparator();
    // Returns 0 when the object is not in the layer; that cannot be mistaken for a position, as
    // these start at 1. If the object was third and the first has gone, the result is 2.
    const auto index = [&layer, object] {
        for (int i = 1; i <= layer.ObjectCount(); ++i)
            if (layer.ObjectAt(i).object.get() == object) return i;
        return 0;
    };
    menu.addAction(QStringLiteral("&Show Surface"), [&scene, &layer, index] {
        if (const int i = index()) layer.MarkObjectsShown(i);
        Redraw(scene);
    })->setEnabled(!shown);
    menu.addAction(QStringLiteral("&Hide Surface"), [&scene, &layer, index] {
        if (const int i = index()) layer.MarkObjectsHidden(i);
        Redraw(scene);
    })->setEnabled(shown);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Select"))->setEnabled(false);
    menu.addAction(QStringLiteral("&Rename"), [&scene, item] { EditLabel(scene, item); });
    menu.addAction(QStringLiteral("&Delete"), [&scene, &layer, index] {
        // An object that is not found ends the command before any redraw. Otherwise it goes as
        // with a layer: hidden and drawn, then removed and drawn.
        const int i = index();
        if (i == 0) return;
        layer.MarkObjectsHidden(i);
        Redraw(scene);
        layer.RemoveObjects(i);
        Redraw(scene);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Export As Object..."), [&scene, object] { ExportObject(scene, *object); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Properties..."), [&scene, object] {
        if (RunSurfaceSheet(scene, *object) != 0) Redraw(scene);
    });
}

void ColumnMenu(QMenu& menu, CSceneWindow& scene, CSurfaceWnd& object, int role) {
    menu.addAction(QStringLiteral("&Select"))->setEnabled(false);
    menu.addAction(QStringLiteral("&Rename"))->setEnabled(false);
    menu.addAction(QStringLiteral("&Delete"), [&scene, &object, role] {
        if (platform::ask("Disconnect this column from the Surface?", platform::PromptKind::yes_no,
                          platform::PromptSeverity::question) != platform::PromptAnswer::yes)
            return;
        if (object.DisconnectRole(role)) Redraw(scene);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Properties..."), [&scene, &object, role] { ChooseSurfaceColumn(scene, object, role); });
}

}  // namespace

// Returns 0 without touching the binding when the dialog is cancelled, the choice is not in the
// catalogue, the column is already bound or its table has no data view. Otherwise the result is
// that of DropOnItem, which gets the explorer items of the column and of the role, as if one had
// been dropped on the other.
int ChooseSurfaceColumn(CSceneWindow& scene, CSurfaceWnd& object, int role) {
    CTrevikFrame& workbench = scene.workbench();
    const int table_role = role + 1;  // the table columns' role codes follow the connection's roles
    CChooseColumnDlg dialog(workbench, table_role, scene.TreeItemText(object.RoleItem(role)));
    if (dialog.exec() != QDialog::Accepted) return 0;
    // The catalogue is filled for the same role code as the dialog, so that the choice can be
    // turned back into a column and its table.
    ColumnCatalogue catalogue;
    catalogue.FillColumns(workbench, table_role);
    const CatalogueMatch match = catalogue.Find(dialog.chosen());
    if (match.column == nullptr || match.column == object.column(role)) return 0;
    const int table = workbench.IndexOf(match.table);
    // Table positions are taken to start at 1, so 0 means that no table was found.
    CDataView* source = table > 0 ? workbench.DataView(table) : nullptr;
    if (source == nullptr) return 0;
    const int made = object.DropOnItem(&scene, source->ColumnItem(match.column), object.RoleItem(role));
    if (made != 0) Redraw(scene);
    return made;
}

std::unique_ptr<QMenu> GraphItemMenu(CSceneWindow& scene, CGraph3DWnd& graph, fenwic::HTREEITEM item) {
    auto menu = std::make_unique<QMenu>();
    if (item == graph.TreeItem) {
        QMenu* add = menu->addMenu(QStringLiteral("&Add Layer"));
        const std::pair<const char*, int> kinds[] = {{"&Cartesian", kCartesianLayer}, {"&Polar", kPolarLayer},
                                                     {"&Cylinder", kCylinderLayer}};
        for (const auto& [text, kind] : kinds)
            add->addAction(QString::fromUtf8(text), [&scene, &graph, kind] {
                graph.AddLayer(kind, "", 1);
                Redraw(scene);
            });
        menu->addSeparator();
        const std::pair<const char*, int> commands[] = {{"&Select", 38033}, {"&Rename", 38035}, {"&Delete", 38034},
                                                        {"&Properties...", 38032}};
        // These entries do no work of their own; the id goes to the scene, which runs the command
        // on the graph.
        for (const auto& [text, id] : commands)
            menu->addAction(QString::fromUtf8(text), [&scene, &graph, id] { scene.RunObjectCommand(graph, id); });
        return menu;
    }
    for (int l = 1; l <= graph.LayerCount(); ++l) {
        CLayer3DWnd& layer = *graph.LayerAt(l).layer;
        if (item == graph.LayerAt(l).item) {
            LayerMenu(*menu, scene, graph, l);
            return menu;
        }
        for (int a = 1; a <= layer.AxisCount(); ++a)
            if (layer.AxisAt(a).item == item) {
                // The axis position is copied into the callbacks at this moment, so the menu
                // counts on the axis list keeping its order while it is open.
                ChildMenu(*menu, scene, "Axis", layer.AxisAt(a).state == 2, [&layer, a](bool show) {
                    if (show) layer.MarkAxesShown(a);
                    else layer.MarkAxesHidden(a);
                }, [&layer, a] { layer.RemoveAxes(a); }, [&scene, &layer, a] { RunAxisSheet(scene, *layer.AxisAt(a).axis); });
                return menu;
            }
        for (int o = 1; o <= layer.ObjectCount(); ++o) {
            if (layer.ObjectAt(o).item == item) {
                ObjectMenu(*menu, scene, graph, layer, o);
                return menu;
            }
            // The object itself is asked whether the item is one of its columns. Role 0 is valid,
            // hence the test for 0 or more.
            if (const int role = layer.ObjectAt(o).object->RoleOfItem(item); role >= 0) {
                ColumnMenu(*menu, scene, *layer.ObjectAt(o).object, role);
                return menu;
            }
        }
    }
    return nullptr;
}

}  // namespace trevik
