#pragma once
// The context menus of a 3D graph's explorer items: the graph's own ("Add
// Layer" and the scene object's commands), a layer's (its axes and data
// objects added, shown, hidden, deleted, its coordinate system told), and
// an axis's or a data object's (shown, hidden, deleted, its sheet).

#include <QMenu>

#include <memory>

#include "fenwic/handles.h"

namespace trevik {

class CGraph3DWnd;
class CSceneWindow;
class CSurfaceWnd;

// The menu of the item (null for an item the graph does not hold); its
// actions do their work when triggered.
std::unique_ptr<QMenu> GraphItemMenu(CSceneWindow& scene, CGraph3DWnd& graph, fenwic::HTREEITEM item);

// "Choose Column" for a data object's role; binds the chosen column when it
// differs from the bound one (1 then).
int ChooseSurfaceColumn(CSceneWindow& scene, CSurfaceWnd& object, int role);

}  // namespace trevik
