#pragma once
// The "&Edit", "&Scene" and "&Layout" menus of the main window while a
// scene view is the active window; each entry runs on that view's scene.

#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;
class QMainWindow;

namespace trevik {

class CTrevikFrame;
class CPlot3DFrm;

class SceneMenus : public QObject {
    Q_OBJECT
public:
    explicit SceneMenus(CTrevikFrame& workbench);
    ~SceneMenus() override;
    // The menus, once built (for tests): edit, scene, layout.
    const std::vector<QPointer<QMenu>>& menus() const { return menus_; }

private:
    CPlot3DFrm* ActiveFrame() const;
    void Update();
    void Build(QMainWindow& window);
    // Refills a menu for the active view, with its enabling and checks.
    void Fill(QMenu* menu);

    CTrevikFrame& workbench_;
    std::vector<QPointer<QMenu>> menus_;
};

}  // namespace trevik
