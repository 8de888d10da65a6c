/*
 * Reads the header of a project archive, and reads and writes its list of stored properties
 * dialogs. The header reader turns archive errors into a status with a reason, while the dialog
 * reader lets them pass to its caller. Both check a stored count against a limit and against the
 * bytes left before they allocate for it.
 */
#include "frame/project_records.h"

namespace {

// The fewest bytes one stored dialog takes: an empty name's length byte,
// the placement and the two flags.
constexpr std::uint64_t kStoredDialogBytes = 1 + platform::ui::WINDOW_PLACEMENT_LENGTH + 2 * 4;

}  // namespace

ProjectHeaderRead ReadProjectHeader(platform::Archive& archive) {
    ProjectHeaderRead result;
    try {
        if (archive.read_string() != SORVANE_PROJECT_SIGNATURE) {
            result.status = ProjectHeaderRead::Status::not_recognized;
            return result;
        }
        result.header.configuration = archive.read_string();
        const std::int32_t count = archive.read_int32();
        if (count < 0 || count > kMaxProjectPlugins)
            throw platform::ArchiveError("the plug-in count " + std::to_string(count) + " is out of range");
        const std::uint64_t left = archive.remaining();
        // Each library name takes at least its length byte, so a count of 10 with 9 bytes left
        // fails here, before the reserve.
        if (static_cast<std::uint64_t>(count) > left)
            throw platform::ArchiveError("the plug-in count " + std::to_string(count) + " is more than the " +
                                         std::to_string(left) + " bytes that follow hold");
        result.header.libraries.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) result.header.libraries.push_back(archive.read_string());
        result.status = ProjectHeaderRead::Status::read;
    } catch (const platform::ArchiveError& error) {
        result.status = ProjectHeaderRead::Status::damaged;
        // Drops the configuration and any names read before the failure, so a damaged header
        // carries no partial data.
        result.header = {};
        result.reason = error.what();
    }
    return result;
}

void WritePropertiesDialogs(platform::Archive& archive, const std::vector<StoredPropertiesDialog>& dialogs) {
    // The index of the last dialog is stored, not the count: an empty list gives -1, three dialogs
    // give 2.
    archive << static_cast<std::int32_t>(static_cast<int>(dialogs.size()) - 1);
    for (const StoredPropertiesDialog& dialog : dialogs) {
        archive << dialog.variable;
        platform::ui::StorePlacement(archive, dialog.placement);
        archive << static_cast<std::int32_t>(dialog.redraw_after_slide ? 1 : 0);
        archive << static_cast<std::int32_t>(dialog.redraw_during_slide ? 1 : 0);
    }
}

std::vector<StoredPropertiesDialog> ReadPropertiesDialogs(platform::Archive& archive) {
    const std::int32_t last = archive.read_int32();
    const std::string what = archive.name() + ": variables block: ";
    // -1 is the empty list. The message widens the value first, since adding 1 to the largest
    // 32-bit integer would overflow.
    if (last < -1 || last >= kMaxStoredDialogs)
        throw platform::ArchiveError(what + std::to_string(static_cast<std::int64_t>(last) + 1) +
                                     " properties dialogs is not a count of dialogs");
    const auto count = static_cast<std::uint64_t>(last + 1);
    const std::uint64_t left = archive.remaining();
    if (count * kStoredDialogBytes > left)
        throw platform::ArchiveError(what + std::to_string(count) + " properties dialogs are more than the " +
                                     std::to_string(left) + " bytes that follow hold");
    std::vector<StoredPropertiesDialog> dialogs(static_cast<std::size_t>(count));
    for (StoredPropertiesDialog& dialog : dialogs) {
        dialog.variable = archive.read_string();
        dialog.placement = platform::ui::LoadPlacement(archive);
        // Any non-zero value reads as true, though the writer stores only 1 or 0.
        dialog.redraw_after_slide = archive.read_int32() != 0;
        dialog.redraw_during_slide = archive.read_int32() != 0;
    }
    return dialogs;
}
