#pragma once
// A scene host without windows (tests, tools): files under the given
// folders, no views, no tree; it keeps the records of the scene's views as
// it read them, so that a scene record is written back as it was.

#include <string>
#include <vector>

#include "trevik/scenes/scene_services.h"
#include "trevik/scenes/view_records.h"

namespace trevik {

struct StoredView {
    std::string title;
    SceneFrameRecord frame;
    SceneViewRecord view;
};

// The views' part of a scene record, read whole; a count of views that
// cannot fit the data that follow is refused.
std::vector<StoredView> ReadStoredViews(platform::Archive& archive);
void WriteStoredViews(platform::Archive& archive, const std::vector<StoredView>& views);

class PlainSceneServices : public SceneServices {
public:
    PlainSceneServices(std::string app_dir = {}, std::string user_dir = {})
        : app_dir_(std::move(app_dir)), user_dir_(std::move(user_dir)), views_(1) {}
    std::string AppDir() const override { return app_dir_; }
    std::string UserDataDir() const override { return user_dir_; }
    void StoreViews(platform::Archive& archive, CSceneCtrl&) override { WriteStoredViews(archive, views_); }
    void LoadViews(platform::Archive& archive, CSceneCtrl&) override { views_ = ReadStoredViews(archive); }
    std::vector<StoredView>& views() { return views_; }

private:
    std::string app_dir_, user_dir_;
    std::vector<StoredView> views_;  // [0] the master view
};

}  // namespace trevik
