/*
 * Stores and loads the frame and camera settings of a scene view as a plain sequence of fields, so
 * each Load has to read the same types in the same order as its Store.
 */
#include "trevik/scenes/view_records.h"

#include "platform/archive.h"

namespace trevik {

void SceneFrameRecord::Store(platform::Archive& a) const {
    a << bar.zoom_percent << static_cast<std::int32_t>(bar.colour) << player.frame_number << player.time_step
      << player.recording_path;
    placement.Store(a);
}

void SceneFrameRecord::Load(platform::Archive& a, const std::string& what) {
    bar.zoom_percent = a.read_int32();
    // The colour is written as a signed 32-bit integer, so it is read as one and cast back.
    bar.colour = static_cast<fenwic::COLORREF>(a.read_int32());
    player.frame_number = a.read_string();
    player.time_step = a.read_string();
    player.recording_path = a.read_string();
    placement = WindowPlacement::Load(a, what);
}

void SceneViewRecord::Store(platform::Archive& a) const {
    for (const CTimeFun& f : camera) f.Store(a);
}

void SceneViewRecord::Load(platform::Archive& a) {
    for (CTimeFun& f : camera) f.Load(a);
}

}  // namespace trevik
