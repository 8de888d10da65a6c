// The ten entry points through which the frame mounts the scene workbench,
// and the place where the kinds of the other folders join the shell.

#include <QPointer>

#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "fits_kinds.h"
#include "graph_region.h"
#include "page_kind.h"
#include "create_surface_dialog.h"
#include "object_pages.h"
#include "scene_kind.h"
#include "surface_connections.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/objects/text3d_object.h"
#include "trevik_frame.h"

namespace {

// The one mounted workbench. QPointer turns null when the window is destroyed by other hands, such
// as a Qt parent, so the entry points test it before each use.
QPointer<trevik::CTrevikFrame> g_trevik;

// The kinds of windows the other folders build join the shell here, before
// the workbench window makes its handlers.
void RegisterWindowKinds() {
    // The static's initialiser runs once, however often a workbench is mounted. If a registration
    // throws, the static stays unset and the next mounting starts again from the first
    // registration.
    static const bool registered = [] {
        trevik::RegisterPlotPages();
        trevik::RegisterGraphRegions();
        trevik::RegisterFitsWindows();
        trevik::RegisterScenes();
        trevik::RegisterGraphKinds();
        trevik::RegisterGraph3DHooks();
        trevik::RegisterSurfaceConnections();
        trevik::RegisterText3DKind();
        trevik::RegisterObjectPages();
        return true;
    }();
    (void)registered;
}

}  // namespace

// Returns 1 with the window and names filled in, or 0 with neither written when the tree cannot be
// set up. The host must supply room for SORVANE_WND_NAME_COUNT names.
SORVANE_PLUGIN_EXPORT int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window) {
    try {
        RegisterWindowKinds();
        QWidget* main_window = host->explorer_tree != nullptr ? host->explorer_tree->GetFrame() : nullptr;
        auto* frame = new trevik::CTrevikFrame(*host, main_window);
        // Stored before InitTree runs, so that the handler below can find and delete the window if
        // InitTree throws.
        g_trevik = frame;
        if (!frame->InitTree()) {
            delete frame;
            g_trevik = nullptr;
            return 0;
        }
        *window = frame;
        // Slot 0 is left as the host passed it; the names start at 1.
        for (int k = 1; k < SORVANE_WND_NAME_COUNT; ++k) names[k] = SORVANE_ENTRY_NAMES[k];
        return 1;
    } catch (const std::exception& error) {
        // A window that could not be made is a failed mounting, not a
        // mounted workbench without a window.
        delete g_trevik.data();
        g_trevik = nullptr;
        platform::ask(std::string("The scene workbench could not be created:\n") + error.what(), platform::PromptKind::ok,
                      platform::PromptSeverity::error);
        return 0;
    }
}

SORVANE_PLUGIN_EXPORT const char* GetSorvaneWndName() { return "Trevik"; }

// Reads in the order StoreSorvaneWnd writes: the version string first, since it decides how the
// block after it is parsed. With no workbench nothing is read, and the result is still 1.
SORVANE_PLUGIN_EXPORT int LoadSorvaneWnd(platform::Archive& archive) {
    if (!g_trevik) return 1;
    // The version says the block's form: digested items from 3.1 on.
    const std::string version = archive.read_string();
    g_trevik->LoadWorkbench(archive, trevik::BlockFormOf(version));
    return 1;
}

// The version must come before the block, as loading depends on it. With no workbench nothing is
// written.
SORVANE_PLUGIN_EXPORT int StoreSorvaneWnd(platform::Archive& archive) {
    if (!g_trevik) return 1;
    archive << trevik::kBlockVersion;
    g_trevik->StoreWorkbench(archive);
    return 1;
}

// Succeeds also when the workbench is already gone, so it can be called more than once.
SORVANE_PLUGIN_EXPORT int RemoveSorvaneWnd() {
    if (g_trevik) delete g_trevik.data();
    g_trevik = nullptr;
    return 1;
}

SORVANE_PLUGIN_EXPORT int IsSorvaneWndModified() { return g_trevik ? g_trevik->IsModified() : 0; }

// Texts and ids are parallel, and index 0 is a placeholder that the counts leave out: the view
// lists hold four entries but view_count is 3, so the usable ones are 1 to 3. Without a workbench
// the outputs stay untouched.
SORVANE_PLUGIN_EXPORT int GetSorvaneWndMenus(std::vector<std::string>& view_texts, std::vector<int>& view_ids,
                                             int& view_count, std::vector<std::string>& project_texts,
                                             std::vector<int>& project_ids, int& project_count) {
    if (!g_trevik) return 0;
    view_texts = {"", "&Trevik Bar", "&Plot Toolbar", "&Resize Bar"};
    view_ids = {-1, trevik::ID_TREVIK_BAR, trevik::ID_PLOT_TOOLBAR, trevik::ID_RESIZE_BAR};
    view_count = 3;
    project_texts = {"", "&Data Table", "&Plot Page", "&Scene Page", "&Form Frame", "&Fits Frame"};
    project_ids = {-1, trevik::ID_NEW_DATA_TABLE, trevik::ID_NEW_PLOT_PAGE, trevik::ID_NEW_SCENE, trevik::ID_NEW_FORM,
                   trevik::ID_NEW_FITS};
    project_count = 5;
    return 1;
}

SORVANE_PLUGIN_EXPORT int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) {
    if (!g_trevik) return 0;
    return g_trevik->ProcessTreeMessages(code, item, other);
}

// A directory given while no workbench is mounted is dropped, not kept for a later one.
SORVANE_PLUGIN_EXPORT void ResetTmpDir(const std::string& directory) {
    if (g_trevik) g_trevik->SetTmpDir(directory);
}

SORVANE_PLUGIN_EXPORT void ChangeVariables(const std::string& name) {
    if (g_trevik) g_trevik->ChangeVariables(name);
}
