// The entry points through which the frame mounts the correlated-electron
// workbench.  It keeps nothing in the project file: its set-ups live in the
// open DMFT windows and in the set-up database.

#include <QPointer>

#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "kestiva_frame.h"
#include "platform/prompt.h"

namespace {

QPointer<kestiva::CKestivaFrame> g_kestiva;
int g_modified = 0;

}  // namespace

SORVANE_PLUGIN_EXPORT int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window) {
    QWidget* main_window = host->explorer_tree != nullptr ? host->explorer_tree->GetFrame() : nullptr;
    g_kestiva = new kestiva::CKestivaFrame(*host, main_window);
    g_modified = 0;
    *window = g_kestiva;
    for (int k = 1; k < SORVANE_WND_NAME_COUNT; ++k) names[k] = SORVANE_ENTRY_NAMES[k];
    return 1;
}

SORVANE_PLUGIN_EXPORT const char* GetSorvaneWndName() { return "Kestiva"; }

SORVANE_PLUGIN_EXPORT int LoadSorvaneWnd(platform::Archive&) { return 1; }

SORVANE_PLUGIN_EXPORT int StoreSorvaneWnd(platform::Archive&) {
    // The block stays empty: the saved project will not have the windows.
    if (g_kestiva)
        if (const std::string notice = g_kestiva->UnkeptWindowsNotice(); !notice.empty())
            platform::ask(notice, platform::PromptKind::ok, platform::PromptSeverity::information);
    return 1;
}

SORVANE_PLUGIN_EXPORT int QueryCloseSorvaneWnd() { return g_kestiva ? g_kestiva->QueryClose() : 1; }

SORVANE_PLUGIN_EXPORT int RemoveSorvaneWnd() {
    if (g_kestiva) {
        g_kestiva->RemoveAll();
        delete g_kestiva.data();
    }
    g_kestiva = nullptr;
    return 1;
}

SORVANE_PLUGIN_EXPORT int IsSorvaneWndModified() { return g_kestiva ? g_modified : 0; }

SORVANE_PLUGIN_EXPORT int GetSorvaneWndMenus(std::vector<std::string>& view_texts, std::vector<int>& view_ids,
                                             int& view_count, std::vector<std::string>& project_texts,
                                             std::vector<int>& project_ids, int& project_count) {
    if (!g_kestiva) return 0;
    view_texts = {"", "&Kestiva Bar"};
    view_ids = {-1, kestiva::ID_KESTIVA_BAR};
    view_count = 1;
    project_texts = {"", "&Kestiva"};
    project_ids = {-1, kestiva::ID_NEW_DMFT_WINDOW};
    project_count = 1;
    return 1;
}

SORVANE_PLUGIN_EXPORT int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) {
    if (!g_kestiva) return 0;
    return g_kestiva->ProcessTreeMessages(code, item, other);
}

SORVANE_PLUGIN_EXPORT void ResetTmpDir(const std::string& directory) {
    if (g_kestiva) g_kestiva->ResetTmpDir(directory);
}

SORVANE_PLUGIN_EXPORT void ChangeVariables(const std::string&) {}
