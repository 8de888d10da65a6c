#pragma once
// The records a scene keeps of each of its views: the view's camera (nine
// time functions) and its frame's record (the scene bar's zoom and colour,
// the player bar's fields, the window placement).

#include <array>
#include <cstdint>
#include <string>

#include "fenwic/handles.h"
#include "trevik/project_block.h"
#include "trevik/scenes/scene_services.h"
#include "trevik/scenes/time_fun.h"

namespace trevik {

struct SceneBarRecord {
    std::int32_t zoom_percent = 100;
    fenwic::COLORREF colour = 0;
};

struct PlayBarRecord {
    std::string frame_number = "0";
    std::string time_step = "0.03";
    std::string recording_path;
};

struct SceneFrameRecord {
    SceneBarRecord bar;
    PlayBarRecord player;
    WindowPlacement placement;
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive, const std::string& what);
};

struct SceneViewRecord {
    // scale x, y, z ("1.0"), offset x, y, z and angle x, y, z ("0.0")
    std::array<CTimeFun, kCameraFunctions> camera{CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("0.0"),
                                                  CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"),
                                                  CTimeFun("0.0")};
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive);
};

}  // namespace trevik
