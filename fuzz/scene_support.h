/*
 * Builds one bench on the first scene_bench() call and hands that same object to later calls, so
 * its folders, prompt, services and view carry over from input to input. Drivers take a new editor
 * from editor() for each reading, which keeps scene objects apart while the view and the files on
 * disk stay shared.
 */
#pragma once
// What the scene workbench's drivers share: a scene editor without windows
// over a folder of its own (share/ and user/ with their scene-data
// folders), one view of 300 x 200 pixels, the object kinds of the workbench
// registered, and prompts answered without asking (ok, no or cancel).

#include "fuzz_support.h"
#include "platform/prompt.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/scenes/geometry.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"
#include "trevik/scenes/view_records.h"

#include <memory>

namespace fuzzing {

class QuietPrompt : public platform::Prompt {
public:
    // Text and severity play no part: the kind alone decides, and a kind not listed here gets
    // cancel.
    platform::PromptAnswer Ask(std::string_view, platform::PromptKind kind, platform::PromptSeverity) override {
        switch (kind) {
            case platform::PromptKind::ok: return platform::PromptAnswer::ok;
            case platform::PromptKind::yes_no:
            case platform::PromptKind::no_yes: return platform::PromptAnswer::no;
            default: return platform::PromptAnswer::cancel;
        }
    }
};

class FixedView : public trevik::CSceneView {
public:
    double Zoom(int) const override { return 1.0; }
    platform::CRect ViewportSquare() const override { return trevik::FitSquareRect({0, 0, 300, 200}, 0.98); }
    int ClientWidth() const override { return 300; }
    int ClientHeight() const override { return 200; }
    double GetFrameTime() const override { return 0.0; }
    // Callers can change the camera through this reference, and the change stays for the next
    // editor, since the bench has one view. The index counts from 0 and is not checked here.
    trevik::CTimeFun& Camera(int i) override { return camera_.camera[static_cast<std::size_t>(i)]; }
    bool IsPlaying() const override { return false; }

private:
    trevik::SceneViewRecord camera_;
};

struct SceneBench {
    std::filesystem::path root = work_dir() / "scene";
    QuietPrompt prompt;
    // Must stay below prompt: members are built in declaration order and destroyed in reverse, so
    // prompt exists for as long as scoped does.
    platform::ScopedPrompt scoped{prompt};
    std::unique_ptr<trevik::PlainSceneServices> host;
    FixedView view;

    SceneBench() {
        for (const char* folder : {"share/Scene Data/Time Functions", "share/Scene Data/Scenes", "user/Scene Data/Scenes"})
            std::filesystem::create_directories(root / folder);
        trevik::RegisterSceneObjectKinds();
        // Joining paths leaves no separator at the end, so it is added by hand.
        host = std::make_unique<trevik::PlainSceneServices>((root / "share").string() + "/",
                                                             (root / "user").string() + "/");
    }
    // The caller owns the editor, but host and view remain the bench's.
    std::unique_ptr<trevik::CSceneCtrl> editor() {
        auto scene = std::make_unique<trevik::CSceneCtrl>(host.get());
        scene->AddView(&view);
        scene->SetCurrentView(&view);
        return scene;
    }
    // Only forms the path and creates no file. The name must be relative, as an absolute one would
    // replace root.
    std::string user_scene(const std::string& name) const { return (root / "user/Scene Data/Scenes" / name).string(); }
};

inline SceneBench& scene_bench() {
    static SceneBench bench;
    return bench;
}

}  // namespace fuzzing
