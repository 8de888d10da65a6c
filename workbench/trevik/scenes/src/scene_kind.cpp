/*
 * RegisterScenes hands the shell a factory for SceneKind, and the scene windows are then driven
 * through that handler. The callbacks that work on a scene receive a plain QWidget and cast it to
 * CSceneWindow first, so a window of another type is passed over. Create sets up the translator
 * and the menus on its first call. The windows it makes all get a pointer to the same clipboard,
 * so the handler has to outlive them.
 */
#include "scene_kind.h"

#include "glemmar/import_objects.h"
#include "glemmar/translate.h"
#include "platform/archive.h"
#include "scene_frame.h"
#include "scene_menus.h"
#include "scene_view.h"
#include "scene_window.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik {

namespace {

// The project's variables in time functions.
class ProjectVariables : public ExpressionTranslator {
public:
    // Bound to the variable and function containers of one frame, so it can be made only once a
    // frame is known.
    explicit ProjectVariables(CTrevikFrame& frame) : translate_(frame.GetVarContainer(), frame.GetFunContainer()) {}
    int Translate(std::string& expression, std::string& message) override {
        return translate_.TranslateVariables(expression, message);
    }

private:
    glemmar::CTranslate translate_;
};

class SceneKind : public WindowKindHandler {
public:
    ~SceneKind() override {
        // Only the handler's own translator is taken out; one installed since then stays. This has
        // to come before variables_ is destroyed, or the time functions would keep a dangling
        // pointer.
        if (variables_ && GetExpressionTranslator() == variables_.get()) SetExpressionTranslator(nullptr);
        clipboard_.Clear();
    }

    QWidget* Create(CTrevikFrame& frame, const std::string& name, fenwic::HTREEITEM item, const std::string&,
                    const std::string&) override {
        // The first window made decides which frame's variables are used; later calls find
        // variables_ set and leave it alone.
        if (!variables_) {
            variables_ = std::make_unique<ProjectVariables>(frame);
            SetExpressionTranslator(variables_.get());
        }
        if (!menus_) menus_ = std::make_unique<SceneMenus>(frame);
        return new CSceneWindow(frame, name, item, &clipboard_);
    }

    void OpenFirstView(QWidget* window) override {
        if (auto* scene = qobject_cast<CSceneWindow*>(window)) scene->NewSceneView("");
    }

    void Load(QWidget* window, platform::Archive& archive, const std::string& what) override {
        auto* scene = qobject_cast<CSceneWindow*>(window);
        if (scene == nullptr) return;
        try {
            scene->scene().Load(archive);
        } catch (const platform::ArchiveError& error) {
            // The item's name is put in front, so "Scene1" and "bad block" become "Scene1: bad
            // block". Other kinds of exception pass through unchanged.
            throw platform::ArchiveError(what + ": " + error.what());
        }
    }

    void Store(QWidget* window, platform::Archive& archive) override {
        if (auto* scene = qobject_cast<CSceneWindow*>(window)) scene->scene().Store(archive);
    }

    void Receive(QWidget* window, const glemmar::CImportConnection& record, int index) override {
        auto* scene = qobject_cast<CSceneWindow*>(window);
        const auto* scenes = dynamic_cast<const glemmar::CImportScene*>(&record);
        // A record that is not a CImportScene is ignored without a message.
        if (scene == nullptr || scenes == nullptr) return;
        scene->scene().ImportScene(*scenes, index);
        // Views are numbered from 1, and View may give null for a number.
        for (int i = 1; i <= scene->ViewCount(); ++i)
            if (CPlot3DView* view = scene->View(i)) view->UpdateViewport();
    }

    int TreeEvent(QWidget* window, int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) override {
        auto* scene = qobject_cast<CSceneWindow*>(window);
        return scene != nullptr ? scene->TreeEvent(code, item, other) : 0;
    }

    // A scene is brought forward through its first view.
    QWidget* FrontFrame(QWidget* window) override {
        auto* scene = qobject_cast<CSceneWindow*>(window);
        return scene != nullptr && scene->ViewCount() > 0 ? scene->Frame(1) : nullptr;
    }

    void Destroy(QWidget* window) override { delete window; }

private:
    std::unique_ptr<ProjectVariables> variables_;
    SceneObjectBuffer clipboard_;
    std::unique_ptr<SceneMenus> menus_;
};

}  // namespace

void RegisterScenes() {
    RegisterSceneObjectKinds();
    SetGlutReady([] { return GlutReady(); });
    RegisterWindowKind(WindowKind::scene, [] { return std::make_unique<SceneKind>(); });
}

}  // namespace trevik
