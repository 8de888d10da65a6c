/*
 * Adds three menus to the main window's menu bar and shows them only while a scene frame is the
 * active subwindow. Each activation in the MDI area runs Update, which builds the menus the first
 * time a scene comes forward and afterwards only switches their visibility. The entries are not
 * kept up to date in between: Fill throws them away and makes them anew for the active view
 * whenever a menu is about to open.
 */
#include "scene_menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>

#include <functional>

#include "scene_frame.h"
#include "scene_print.h"
#include "scene_view.h"
#include "scene_window.h"
#include "trevik_frame.h"

namespace trevik {

SceneMenus::SceneMenus(CTrevikFrame& workbench) : workbench_(workbench) {
    if (QMdiArea* area = workbench.GetMdiArea())
        connect(area, &QMdiArea::subWindowActivated, this, [this] { Update(); });
}

SceneMenus::~SceneMenus() {
    // The main window is the menus' parent and may have destroyed them already. The QPointer is
    // then null, and deleting null does nothing.
    for (const QPointer<QMenu>& menu : menus_) delete menu.data();
}

CPlot3DFrm* SceneMenus::ActiveFrame() const {
    QMdiArea* area = workbench_.GetMdiArea();
    // The frame is itself the MDI subwindow. The cast gives null both for another kind of window
    // and when no subwindow is active.
    return area != nullptr ? qobject_cast<CPlot3DFrm*>(area->activeSubWindow()) : nullptr;
}

void SceneMenus::Update() {
    auto* window = qobject_cast<QMainWindow*>(workbench_.GetMainWindow());
    if (window == nullptr) return;
    const bool scene = ActiveFrame() != nullptr;
    // Built on first need, so a session that never activates a scene leaves the menu bar as it
    // was.
    if (scene && menus_.empty()) Build(*window);
    for (const QPointer<QMenu>& menu : menus_)
        if (menu) menu->menuAction()->setVisible(scene);
}

void SceneMenus::Build(QMainWindow& window) {
    const QList<QAction*> actions = window.menuBar()->actions();
    // The new menus go in front of the last entry of the bar. With fewer than two entries the
    // position is null, and insertMenu then appends.
    QAction* before = actions.size() >= 2 ? actions.at(actions.size() - 1) : nullptr;
    for (const char* title : {"&Edit", "&Scene", "&Layout"}) {
        auto* menu = new QMenu(QString::fromUtf8(title), &window);
        // Fill tells the menus apart by this name: "&Scene" gives "SceneMenuScene". A changed
        // title therefore needs the matching change in Fill.
        menu->setObjectName(QStringLiteral("SceneMenu") + menu->title().remove('&'));
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { Fill(menu); });
        // Filled now as well as on each opening, so the entries exist before the menu is first
        // shown.
        Fill(menu);
        window.menuBar()->insertMenu(before, menu);
        menus_.emplace_back(menu);
    }
}

void SceneMenus::Fill(QMenu* menu) {
    // clear() removes the actions but does not delete submenus, which are child objects of the
    // menu; without this they would pile up with every opening.
    for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    menu->clear();
    CPlot3DFrm* frame = ActiveFrame();
    if (frame == nullptr || frame->view() == nullptr) return;
    CSceneWindow& scene = frame->scene_window();
    // The entries outlive this call and the view may be closed meanwhile, so the handlers hold a
    // QPointer and test it before use.
    QPointer<CPlot3DView> view = frame->view();
    const auto add = [&](QMenu* into, const char* text, int id) {
        QAction* action = into->addAction(QString::fromUtf8(text));
        action->setData(id);
        action->setEnabled(scene.ViewCommandEnabled(id));
        // With the scene window as context object, Qt drops the connection when that window is
        // destroyed, so the captured reference is not used after its end.
        connect(action, &QAction::triggered, &scene, [&scene, view, id] {
            if (view) scene.OnViewCommand(view.data(), id);
        });
    };
    // For actions that are plain functions on the view: they carry no command id and, unlike those
    // made by add, stay enabled.
    const auto run = [&](QMenu* into, const char* text, std::function<void(CPlot3DView&)> act) {
        connect(into->addAction(QString::fromUtf8(text)), &QAction::triggered, &scene, [view, act] {
            if (view) act(*view);
        });
    };
    const QString title = menu->objectName();
    if (title == QLatin1String("SceneMenuEdit")) {
        // The view takes the keys itself; the menu only names them.
        const auto keyed = [&](const char* text, int id, QKeySequence::StandardKey key) {
            add(menu, text, id);
            // The action that add has just appended. The text after the tab appears in the
            // shortcut column, but no shortcut is registered, so the key press still reaches the
            // view.
            QAction* action = menu->actions().back();
            action->setText(action->text() + '\t' + QKeySequence(key).toString(QKeySequence::NativeText));
        };
        keyed("&Undo", ID_SCENE_UNDO, QKeySequence::Undo);
        menu->addSeparator();
        keyed("Cu&t", ID_SCENE_CUT, QKeySequence::Cut);
        keyed("&Copy", ID_SCENE_COPY, QKeySequence::Copy);
        keyed("&Paste", ID_SCENE_PASTE, QKeySequence::Paste);
        keyed("&Delete", ID_SCENE_CLEAR, QKeySequence::Delete);
    } else if (title == QLatin1String("SceneMenuScene")) {
        scene.ToolMenu(menu, true, true);
        menu->addSeparator();
        scene.AddSceneSwitches(menu);
        menu->addSeparator();
        const auto command = [&](const char* text, int id) {
            connect(menu->addAction(QString::fromUtf8(text)), &QAction::triggered, &scene, [&scene, id] { scene.OnCommand(id); });
        };
        command("Add &View", ID_SCENE_ADD_VIEW);
        command("&Save As &Object...", ID_SCENE_SAVE_AS_OBJECT);
        run(menu, "E&xport ...", [](CPlot3DView& v) { ExportView(v); });
        run(menu, "&Print...", [](CPlot3DView& v) { PrintViewWithDialog(v); });
        run(menu, "Page Set&up...", [](CPlot3DView& v) { PageSetup(v); });
        menu->addSeparator();
        command("&Customize...", ID_SCENE_CUSTOMIZE);
        command("&Scene Properties...", ID_SCENE_PROPERTIES_MENU);
    } else {
        // The scene fills these submenus itself but makes the entries through add, so they get the
        // same id, enabling and view check as the ones below.
        scene.AddOrderMenus(menu, add);
        QMenu* align = menu->addMenu(QStringLiteral("Align"));
        add(align, "&Left", ID_SCENE_ALIGN_LEFT);
        add(align, "&Right", ID_SCENE_ALIGN_RIGHT);
        add(align, "&Top", ID_SCENE_ALIGN_TOP);
        add(align, "&Bottom", ID_SCENE_ALIGN_BOTTOM);
        QMenu* size = menu->addMenu(QStringLiteral("Make Same Size"));
        add(size, "&Width", ID_SCENE_SAME_WIDTH);
        add(size, "&Height", ID_SCENE_SAME_HEIGHT);
        add(size, "&Both", ID_SCENE_SAME_SIZE);
        QMenu* centre = menu->addMenu(QStringLiteral("&Center"));
        add(centre, "&Horizontally", ID_SCENE_CENTER_HORIZONTALLY);
        add(centre, "&Vertically", ID_SCENE_CENTER_VERTICALLY);
        scene.AddStandardViews(menu->addMenu(QStringLiteral("Change View")), add);
        menu->addSeparator();
        add(menu, "&Rotate on Mouse", ID_ROTATE_ON_MOUSE);
        add(menu, "&Rotate After", ID_ROTATE_AFTER);
        menu->addSeparator();
        add(menu, "&Properties...", ID_OBJECT_PROPERTIES);
    }
}

}  // namespace trevik
