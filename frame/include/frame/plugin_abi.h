#pragma once
// The contract between the frame and a workbench plug-in.  A plug-in is a
// shared module (logical name "X.dll", file lib/sorvane/X.so) that exports
// the ten entry points below under their plain names (extern "C").  The
// frame looks up InitializeSorvaneWnd and GetSorvaneWndName by name; the
// plug-in writes the export names of the other eight into elements 1..8 of
// the name table that InitializeSorvaneWnd receives, and the frame resolves
// them from there.  Any entry point may be missing; the frame then skips
// that call.
//
// Both sides are built with the same compiler and standard library, so the
// entry points take C++ types (std::string, std::vector, platform::Archive)
// although their names are unmangled.  Texts are UTF-8.
//
// The workbench window is a QWidget child of the main window.  When it also
// derives from platform::ui::CommandTarget, the frame offers it every
// command after the explorer bar (menu entries of the plug-in included).
// Window messages that the frame relays (35018..35020, see
// frame/window_message.h) arrive as a WindowMessageEvent sent to it.

#include <string>
#include <vector>

#include "fenwic/handles.h"

class QWidget;

namespace glemmar {
struct CContainer;
}
namespace platform {
class Archive;
}

// Number of strings in the entry-point name table (element 0 stays empty).
inline constexpr int SORVANE_WND_NAME_COUNT = 9;

// Element indices of the name table.
enum SorvaneWndEntry : int {
    SORVANE_ENTRY_LOAD = 1,          // "LoadSorvaneWnd"
    SORVANE_ENTRY_STORE = 2,         // "StoreSorvaneWnd"
    SORVANE_ENTRY_REMOVE = 3,        // "RemoveSorvaneWnd"
    SORVANE_ENTRY_IS_MODIFIED = 4,   // "IsSorvaneWndModified"
    SORVANE_ENTRY_MENUS = 5,         // "GetSorvaneWndMenus"
    SORVANE_ENTRY_TREE = 6,          // "ProcessTreeMessages"
    SORVANE_ENTRY_TMP_DIR = 7,       // "ResetTmpDir"
    SORVANE_ENTRY_VARIABLES = 8,     // "ChangeVariables"
};

// Signatures of the entry points.
extern "C" {
// Creates the workbench window as a child of the main window (the explorer
// frame of host->explorer_tree), stores it through *window, writes names
// 1..8 into names[1..8] and returns 1.  host stays valid for the frame's
// life but its node and directory fields are rewritten before every
// mounting: copy what is needed now.
using InitializeSorvaneWndFn = int(glemmar::CContainer* host, std::string* names, QWidget** window);
// The plug-in's title (its explorer node text); a NUL-terminated UTF-8 text
// owned by the module.
using GetSorvaneWndNameFn = const char*();
// The plug-in's block of the project file: each reader consumes exactly what
// its writer wrote (blocks carry no length).
using LoadSorvaneWndFn = int(platform::Archive& archive);
using StoreSorvaneWndFn = int(platform::Archive& archive);
// Destroys the workbench window and everything the plug-in created.
using RemoveSorvaneWndFn = int();
// Non-zero when the plug-in holds unsaved changes.
using IsSorvaneWndModifiedFn = int();
// Menu entries for the frame's "&View" and "&Project" menus: the plug-in
// resizes the lists and fills entries 1..count (entry 0 is not read).
using GetSorvaneWndMenusFn = int(std::vector<std::string>& view_texts, std::vector<int>& view_ids,
                                 int& view_count, std::vector<std::string>& project_texts,
                                 std::vector<int>& project_ids, int& project_count);
// Explorer events (codes 1..7 of glemmar/explorer_tree.h) on items of the
// plug-in's subtree; the result answers codes 5 and 6.
using ProcessTreeMessagesFn = int(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other);
// The temporary (working) directory changed.
using ResetTmpDirFn = void(const std::string& directory);
// The project variable of that name changed.
using ChangeVariablesFn = void(const std::string& variable_name);
// Looked up by name, and optional: asked before the project is closed (by
// New, Open, Close or Exit), before the question about unsaved changes.  0
// keeps the project open (the plug-in has asked its user, for instance
// whether to stop a running calculation); 1 lets it close.
using QueryCloseSorvaneWndFn = int();
}

// Exported names, as the frame looks them up and the plug-ins write them.
inline constexpr const char* SORVANE_INITIALIZE_NAME = "InitializeSorvaneWnd";
inline constexpr const char* SORVANE_NAME_NAME = "GetSorvaneWndName";
inline constexpr const char* SORVANE_QUERY_CLOSE_NAME = "QueryCloseSorvaneWnd";
inline const char* const SORVANE_ENTRY_NAMES[SORVANE_WND_NAME_COUNT] = {
    "",
    "LoadSorvaneWnd",
    "StoreSorvaneWnd",
    "RemoveSorvaneWnd",
    "IsSorvaneWndModified",
    "GetSorvaneWndMenus",
    "ProcessTreeMessages",
    "ResetTmpDir",
    "ChangeVariables",
};

// Put before each exported entry point's definition in a plug-in.
#define SORVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
