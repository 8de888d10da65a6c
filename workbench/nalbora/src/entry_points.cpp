// The entry points through which the frame mounts the band workbench.  The
// band windows, each with its set-up, belong to the project (its block of
// the project file); the set-up database keeps set-ups apart from projects.

#include <QPointer>

#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "nalbora_frame.h"

namespace {

// A QPointer turns null by itself when Qt destroys the frame, for example together with its parent
// main window. That is why the entry points below test it before each use and still give an answer
// when no frame exists.
QPointer<nalbora::CNalboraFrame> g_nalbora;

}  // namespace

SORVANE_PLUGIN_EXPORT int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window) {
    QWidget* main_window = host->explorer_tree != nullptr ? host->explorer_tree->GetFrame() : nullptr;
    g_nalbora = new nalbora::CNalboraFrame(*host, main_window);
    *window = g_nalbora;
    // Starts at 1, so names[0] is left as the host set it. The host's array must have room for
    // SORVANE_WND_NAME_COUNT strings.
    for (int k = 1; k < SORVANE_WND_NAME_COUNT; ++k) names[k] = SORVANE_ENTRY_NAMES[k];
    return 1;
}

SORVANE_PLUGIN_EXPORT const char* GetSorvaneWndName() { return "Nalbora"; }

SORVANE_PLUGIN_EXPORT int LoadSorvaneWnd(platform::Archive& archive) {
    if (g_nalbora) g_nalbora->LoadProject(archive);
    return 1;
}

SORVANE_PLUGIN_EXPORT int StoreSorvaneWnd(platform::Archive& archive) {
    if (g_nalbora) g_nalbora->StoreProject(archive);
    return 1;
}

SORVANE_PLUGIN_EXPORT int QueryCloseSorvaneWnd() { return g_nalbora ? g_nalbora->QueryClose() : 1; }

SORVANE_PLUGIN_EXPORT int RemoveSorvaneWnd() {
    // The windows and tree items go while the frame is still whole. The destructor calls RemoveAll
    // again, which has to cope with being run twice.
    if (g_nalbora) {
        g_nalbora->RemoveAll();
        delete g_nalbora.data();
    }
    g_nalbora = nullptr;
    return 1;
}

SORVANE_PLUGIN_EXPORT int IsSorvaneWndModified() { return g_nalbora ? g_nalbora->IsModified() : 0; }

SORVANE_PLUGIN_EXPORT int GetSorvaneWndMenus(std::vector<std::string>& view_texts, std::vector<int>& view_ids,
                                             int& view_count, std::vector<std::string>& project_texts,
                                             std::vector<int>& project_ids, int& project_count) {
    // The output arguments are left untouched in this case, so the caller must look at the result
    // before reading them.
    if (!g_nalbora) return 0;
    // Slot 0 is a filler, an empty text with id -1, and the count leaves it out. With view_count 1
    // the only entry is at index 1.
    view_texts = {"", "&Nalbora Bar"};
    view_ids = {-1, nalbora::ID_NALBORA_BAR};
    view_count = 1;
    project_texts = {"", "&Nalbora"};
    project_ids = {-1, nalbora::ID_NEW_BANDS_WINDOW};
    project_count = 1;
    return 1;
}

SORVANE_PLUGIN_EXPORT int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) {
    if (!g_nalbora) return 0;
    return g_nalbora->ProcessTreeMessages(code, item, other);
}

SORVANE_PLUGIN_EXPORT void ResetTmpDir(const std::string& directory) {
    if (g_nalbora) g_nalbora->ResetTmpDir(directory);
}

SORVANE_PLUGIN_EXPORT void ChangeVariables(const std::string&) {}
