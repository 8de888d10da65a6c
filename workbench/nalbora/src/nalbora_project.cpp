// The band workbench's block of the project file, its unsaved changes and
// the question before the project closes while an engine runs.
#include "nalbora_frame.h"

#include "band_window.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "wbshared/run_questions.h"

#include <QPointer>
#include "setup/setup_archive.h"

namespace nalbora {

void CNalboraFrame::StoreProject(platform::Archive& archive) {
    std::vector<CTBandsFrm*> windows;
    for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i] != nullptr) windows.push_back(windows_[i]);
    if (!windows.empty()) {
        archive << setup::kBandWindowsMark << setup::kBandWindowsForm << static_cast<std::int32_t>(windows.size());
        for (CTBandsFrm* window : windows) {
            archive << window->GetTitle();
            window->StoreProjectRecord(archive);
        }
    }
    for (CTBandsFrm* window : windows) window->MarkSaved();
    modified_ = 0;
}

void CNalboraFrame::LoadProject(platform::Archive& archive) {
    const setup::BandWindowsHeader header = setup::LoadBandWindowsHeader(archive);
    if (header.form == 0) {
        modified_ = 0;
        return;
    }
    const std::int32_t version = header.form, count = header.count;
    // The windows of the project take the place of the one mounting opened.
    RemoveAllWindows();
    std::vector<std::string> damaged;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::string title = archive.read_string();
        CTBandsFrm* window = NewBandsWindow(title);
        // A title this build refuses (told already) gives way to a new one,
        // so that the set-up is not lost with it.
        if (window == nullptr) window = NewBandsWindow("");
        if (window == nullptr) throw platform::ArchiveError(archive.name() + ": the band window " + title + " cannot open");
        window->LoadProjectRecord(archive, version, damaged);
    }
    modified_ = 0;
    if (damaged.empty()) return;
    // The rest of the project opens; what was damaged is said, and the
    // project counts as changed, since saving it drops those results.
    std::string text = "The project " + archive.name() + " is damaged: ";
    for (std::size_t k = 0; k < damaged.size(); ++k) text += (k > 0 ? ", " : "") + damaged[k];
    text += " did not keep the bytes it was saved with and was not restored. The rest of the project was opened.";
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
    modified_ = 1;
}

int CNalboraFrame::IsModified() const {
    if (modified_ != 0) return 1;
    for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i] != nullptr && windows_[i]->HasUnsavedChanges()) return 1;
    return 0;
}

int CNalboraFrame::QueryClose() const {
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        QPointer<CTBandsFrm> window = windows_[i];
        if (window == nullptr) continue;
        const auto running = [window] { return window != nullptr && window->session().run().busy(); };
        switch (wbshared::AskStopForProjectClose(window->GetTitle(), running)) {
            case wbshared::StopAnswer::keep: return 0;
            case wbshared::StopAnswer::ended: break;
            case wbshared::StopAnswer::stop:
                // Yes stops this engine before the next question is asked.
                window->session().AbortEngine();
                window->session().run().wait_idle(30000);
                break;
        }
    }
    return 1;
}

}  // namespace nalbora
