// The band window's part of the project file and its unsaved changes.
#include "band_window.h"

#include <fstream>
#include <iterator>

#include "platform/archive.h"
#include "platform/digest.h"
#include "properties_bar.h"
#include "setup/setup_archive.h"
#include "setup/widgets/tbands_ctrl.h"

namespace nalbora {

namespace {

std::string extension_of(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return extension;
}

}  // namespace

CTBandsFrm::SavedState CTBandsFrm::current_state() {
    // The method pages and the DMFT sheet keep their values apart from the
    // set-up until it is written: they go into it first.
    if (setup_files_.before_write) setup_files_.before_write();
    SavedState state{ctrl_->setup(), session_->title(), {}};
    for (const PropertyEntry& entry : session_->properties())
        state.properties.push_back(entry.title + (entry.converged ? "" : kNotConvergedMark));
    return state;
}

bool CTBandsFrm::HasUnsavedChanges() { return !saved_ || !(current_state() == *saved_); }

void CTBandsFrm::MarkSaved() { saved_ = current_state(); }

void CTBandsFrm::StoreProjectRecord(platform::Archive& archive) {
    if (setup_files_.before_write) setup_files_.before_write();
    setup::StoreSetupRecord(archive, ctrl_->setup());
    struct Result {
        std::string extension, bytes;
        bool converged;
    };
    std::vector<Result> results;
    for (const PropertyEntry& entry : session_->properties()) {
        std::ifstream in(entry.file, std::ios::binary);
        if (!in) continue;  // a result whose file went is no result any more
        // A result that a run recomputes waits under its kept name: its
        // extension is its entry's.
        std::string extension = property_extension(entry.title);
        if (extension.empty()) extension = extension_of(entry.file);
        results.push_back({extension, std::string(std::istreambuf_iterator<char>(in), {}), entry.converged});
    }
    archive << static_cast<std::int32_t>(results.size());
    for (const Result& result : results) {
        const std::uint64_t digest = platform::StoredBytesDigest(result.bytes);
        archive << result.extension << result.bytes << static_cast<std::uint32_t>(digest & 0xFFFFFFFFu)
                << static_cast<std::uint32_t>(digest >> 32) << static_cast<std::int32_t>(result.converged ? 1 : 0);
    }
}

void CTBandsFrm::LoadProjectRecord(platform::Archive& archive, std::int32_t form, std::vector<std::string>& damaged) {
    setup::LoadSetupRecord(archive, ctrl_->setup());
    if (setup_files_.changed) setup_files_.changed();
    for (setup::StoredResult& result : setup::LoadStoredResults(archive, form)) {
        if (!result.intact) {
            damaged.push_back("the result file " + GetTitle() + "." + result.extension + " of the band window " + GetTitle());
            continue;
        }
        session_->RestoreResult(result.extension, result.bytes, result.converged);
    }
    refresh_editors();
    MarkSaved();
}

}  // namespace nalbora
