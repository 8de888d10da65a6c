/*
 * Reads and writes the list of views kept with a scene: view 0 alone, then a count, then that many
 * further views. Both functions go through title, frame and camera in the same order, so a change
 * to one has to be made in the other.
 */
#include "trevik/scenes/plain_services.h"

#include "platform/archive.h"

namespace trevik {

namespace {
// A view takes at least its title, frame record and nine camera records.
constexpr std::uint64_t kViewBytes = 1 + 8 + 3 + 44 + 9 * 13;
}

std::vector<StoredView> ReadStoredViews(platform::Archive& archive) {
    std::vector<StoredView> views(1);
    const auto read = [&](StoredView& view, const std::string& what) {
        view.title = archive.read_string();
        view.frame.Load(archive, what);
        view.view.Load(archive);
    };
    read(views[0], "scene view 0");
    const std::int32_t count = archive.read_int32();
    // Checked before the resize, so a damaged count cannot ask for a huge list: a count of 10
    // needs at least 1730 bytes.
    if (count < 0 || static_cast<std::uint64_t>(count) * kViewBytes > archive.remaining())
        throw platform::ArchiveError("scene record: the view count " + std::to_string(count) +
                                     " does not fit the data that follow");
    views.resize(static_cast<std::size_t>(count) + 1);
    for (std::int32_t i = 1; i <= count; ++i) read(views[static_cast<std::size_t>(i)], "scene view " + std::to_string(i));
    return views;
}

void WriteStoredViews(platform::Archive& archive, const std::vector<StoredView>& views) {
    const auto write = [&](const StoredView& view) {
        archive << view.title;
        view.frame.Store(archive);
        view.view.Store(archive);
    };
    // An empty list still writes a default view 0, because the reader expects one.
    write(views.empty() ? StoredView{} : views[0]);
    archive << static_cast<std::int32_t>(views.empty() ? 0 : views.size() - 1);
    for (std::size_t i = 1; i < views.size(); ++i) write(views[i]);
}

}  // namespace trevik
