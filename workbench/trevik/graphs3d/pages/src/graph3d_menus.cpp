#include "graph3d_menus.h"

#include <functional>

#include "axis3d_pages.h"
#include "platform/prompt.h"
#include "scene_window.h"
#include "surface_pages.h"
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

const std::vector<AxisChoice>& AxesOf(int layer_kind) {
    static const std::vector<AxisChoice> kCartesian{{"&X Axis", 1, kAxisX}, {"&Y Axis", 9, kAxisY}, {"&Z Axis", 5, kAxisZ}};
    static const std::vector<AxisChoice> kPolar{
        {"&Polar Phi Axis ", 0, kAxisPhi}, {"&Polar Theta Axis", 1, kAxisTheta}, {"&Radial Axis", 5, kAxisRadial}};
    static const std::vector<AxisChoice> kCylinder{
        {"&Polar Axis", 3, kAxisPhi}, {"&Radial Axis", 8, kAxisRadial}, {"&Vertical Axis", 15, kAxisY}};
    return layer_kind == kPolarLayer ? kPolar : layer_kind == kCylinderLayer ? kCylinder : kCartesian;
}

void LayerMenu(QMenu& menu, CSceneWindow& scene, CGraph3DWnd& graph, int index) {
    CLayer3DWnd* layer = graph.LayerAt(index).layer.get();
    QMenu* add = menu.addMenu(QStringLiteral("Add"));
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

}  // namespace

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
                ChildMenu(*menu, scene, "Axis", layer.AxisAt(a).state == 2, [&layer, a](bool show) {
                    if (show) layer.MarkAxesShown(a);
                    else layer.MarkAxesHidden(a);
                }, [&layer, a] { layer.RemoveAxes(a); }, [&scene, &layer, a] { RunAxisSheet(scene, *layer.AxisAt(a).axis); });
                return menu;
            }
        for (int o = 1; o <= layer.ObjectCount(); ++o)
            if (layer.ObjectAt(o).item == item) {
                ChildMenu(*menu, scene, "Surface", layer.ObjectAt(o).state == 2, [&layer, o](bool show) {
                    if (show) layer.MarkObjectsShown(o);
                    else layer.MarkObjectsHidden(o);
                }, [&layer, o] { layer.RemoveObjects(o); }, [&scene, &layer, o] { RunSurfaceSheet(scene, *layer.ObjectAt(o).object); });
                return menu;
            }
    }
    return nullptr;
}

}  // namespace trevik
