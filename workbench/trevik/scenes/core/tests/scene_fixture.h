#pragma once
// A scene without windows for the headless tests: a plain host over a
// scratch folder, a view of a given client size, scripted answers, and a
// simple stand-in object kind that can be stored in scene-object files.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "trevik/scenes/geometry.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik::test {

namespace fs = std::filesystem;

// A view of `width` x `height` pixels drawing into its 0.98 square.
class TestView : public CSceneView {
public:
    TestView(int width = 300, int height = 200) : width_(width), height_(height) {}
    double Zoom(int) const override { return zoom_; }
    CRect ViewportSquare() const override { return FitSquareRect({0, 0, width_, height_}, 0.98); }
    int ClientWidth() const override { return width_; }
    int ClientHeight() const override { return height_; }
    double GetFrameTime() const override { return time_; }
    CTimeFun& Camera(int i) override { return camera_.camera[static_cast<std::size_t>(i)]; }
    bool IsPlaying() const override { return playing_; }

    double zoom_ = 1.0, time_ = 0.0;
    bool playing_ = false;

private:
    int width_, height_;
    SceneViewRecord camera_;
};

// Kind 6 ("POLYGON") as a plain glyph: enough to place, store and copy.
class StandInObject : public CGlyphWnd {
public:
    using CGlyphWnd::CGlyphWnd;
};

inline void RegisterStandInKind() {
    RegisterObjectKind(kPolygonKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<StandInObject>(owner, container, container);
    });
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterStandInKind();
        root_ = fs::temp_directory_path() / ("scenes-core-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "share/Scene Data/Time Functions");
        fs::create_directories(root_ / "share/Scene Data/Scenes");
        fs::create_directories(root_ / "user/Scene Data/Scenes");
        host_ = std::make_unique<PlainSceneServices>((root_ / "share").string() + "/", (root_ / "user").string() + "/");
        scene_ = std::make_unique<CSceneCtrl>(host_.get());
        scene_->AddView(&view_);
        scene_->SetCurrentView(&view_);
    }
    void TearDown() override {
        scene_.reset();
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path root_;
    std::unique_ptr<PlainSceneServices> host_;
    std::unique_ptr<CSceneCtrl> scene_;
    TestView view_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

}  // namespace trevik::test
