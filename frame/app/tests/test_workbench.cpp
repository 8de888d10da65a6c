// A workbench plug-in for the frame's tests.  It exports the ten entry
// points, records every call in its TestWorkbenchRecord and offers menu
// entries.  The same source builds several modules that differ in their
// name, their menu entries and the entry points they leave out:
//   TEST_WORKBENCH_NAME   title from GetSorvaneWndName (undefined: no export)
//   TEST_VIEW_ENTRIES     number of "&View" entries (ids 39101...)
//   TEST_PROJECT_ENTRIES  number of "&Project" entries (ids 39201...)
//   TEST_NO_INITIALIZE    no InitializeSorvaneWnd at all
//   TEST_ID_BASE          offset of the command ids of this module

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "frame/window_message.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "platform/archive.h"
#include "platform/ui/command_router.h"
#include "test_workbench_state.h"

#ifndef TEST_VIEW_ENTRIES
#define TEST_VIEW_ENTRIES 0
#endif
#ifndef TEST_PROJECT_ENTRIES
#define TEST_PROJECT_ENTRIES 0
#endif
#ifndef TEST_ID_BASE
#define TEST_ID_BASE 0
#endif
#define TEST_STRINGIFY2(x) #x
#define TEST_STRINGIFY(x) TEST_STRINGIFY2(x)

namespace {

TestWorkbenchRecord g_record;

constexpr int VIEW_ID = 39101 + TEST_ID_BASE;
constexpr int PROJECT_ID = 39201 + TEST_ID_BASE;

class TestWorkbenchWindow : public QWidget, public platform::ui::CommandTarget {
public:
    explicit TestWorkbenchWindow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("TestWorkbenchWindow"));
        for (int k = 0; k < TEST_VIEW_ENTRIES; ++k)
            OnCommand(VIEW_ID + k, [id = VIEW_ID + k] {
                ++g_record.commands;
                g_record.command_ids.push_back(id);
            });
        for (int k = 0; k < TEST_PROJECT_ENTRIES; ++k)
            OnCommand(PROJECT_ID + k, [id = PROJECT_ID + k] {
                ++g_record.commands;
                g_record.command_ids.push_back(id);
            });
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType()) {
            ++g_record.relayed;
            g_record.relayed_messages.push_back(static_cast<WindowMessageEvent*>(e)->message());
            return true;
        }
        return QWidget::event(e);
    }
};

// Guarded: a test may destroy the window behind the plug-in's back.
QPointer<TestWorkbenchWindow> g_window;

}  // namespace

SORVANE_PLUGIN_EXPORT TestWorkbenchRecord* TestWorkbenchState() { return &g_record; }

#ifndef TEST_NO_INITIALIZE
SORVANE_PLUGIN_EXPORT int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window) {
    ++g_record.initialize;
    g_record.install_dir = host->install_dir;
    g_record.tmp_dir = host->tmp_dir;
    g_record.plugin_node = host->plugin_node;
    QWidget* main_window = host->explorer_tree != nullptr ? host->explorer_tree->GetFrame() : nullptr;
    g_window = new TestWorkbenchWindow(main_window);
    g_window->setGeometry(0, 0, 0, 0);
    g_record.window = g_window;
    *window = g_window;
    for (int k = 1; k < SORVANE_WND_NAME_COUNT; ++k) names[k] = SORVANE_ENTRY_NAMES[k];
    return 1;
}
#endif

#ifdef TEST_WORKBENCH_NAME
SORVANE_PLUGIN_EXPORT const char* GetSorvaneWndName() { return TEST_STRINGIFY(TEST_WORKBENCH_NAME); }
#endif

SORVANE_PLUGIN_EXPORT int LoadSorvaneWnd(platform::Archive& archive) {
    ++g_record.load;
    g_record.loaded_blocks.push_back(archive.read_string());
    return 1;
}

SORVANE_PLUGIN_EXPORT int StoreSorvaneWnd(platform::Archive& archive) {
    ++g_record.store;
    // A writer that fails half-way, for the test of atomic saving.
    if (g_record.block == "!throw") {
        archive << "partial";
        throw std::runtime_error("the test plug-in refuses to store");
    }
    archive << g_record.block;
    return 1;
}

SORVANE_PLUGIN_EXPORT int RemoveSorvaneWnd() {
    ++g_record.remove;
    if (g_record.on_remove) g_record.on_remove(TEST_STRINGIFY(TEST_MODULE));
    delete g_window.data();
    g_window = nullptr;
    g_record.window = nullptr;
    return 1;
}

SORVANE_PLUGIN_EXPORT int IsSorvaneWndModified() {
    ++g_record.is_modified;
    return g_record.modified_answer;
}

SORVANE_PLUGIN_EXPORT int GetSorvaneWndMenus(std::vector<std::string>& view_texts, std::vector<int>& view_ids,
                                             int& view_count, std::vector<std::string>& project_texts,
                                             std::vector<int>& project_ids, int& project_count) {
    ++g_record.menus;
    view_texts.assign(1, "");
    view_ids.assign(1, -1);
    project_texts.assign(1, "");
    project_ids.assign(1, -1);
    for (int k = 0; k < TEST_VIEW_ENTRIES; ++k) {
        view_texts.push_back(std::string("View ") + TEST_STRINGIFY(TEST_MODULE) + " " + std::to_string(k + 1));
        view_ids.push_back(VIEW_ID + k);
    }
    for (int k = 0; k < TEST_PROJECT_ENTRIES; ++k) {
        project_texts.push_back(std::string("Project ") + TEST_STRINGIFY(TEST_MODULE) + " " + std::to_string(k + 1));
        project_ids.push_back(PROJECT_ID + k);
    }
    view_count = TEST_VIEW_ENTRIES;
    project_count = TEST_PROJECT_ENTRIES;
    return 1;
}

SORVANE_PLUGIN_EXPORT int ProcessTreeMessages(int code, fenwic::HTREEITEM, fenwic::HTREEITEM) {
    ++g_record.tree;
    g_record.tree_codes.push_back(code);
    return g_record.tree_answer;
}

SORVANE_PLUGIN_EXPORT void ResetTmpDir(const std::string& directory) {
    ++g_record.reset_tmp_dir;
    g_record.tmp_dir = directory;
}

SORVANE_PLUGIN_EXPORT int QueryCloseSorvaneWnd() {
    ++g_record.query_close;
    return g_record.close_answer;
}

SORVANE_PLUGIN_EXPORT void ChangeVariables(const std::string& name) {
    ++g_record.change_variables;
    g_record.last_variable = name;
}

// The entry points keep the signatures the frame calls them with.
#include <type_traits>
#ifndef TEST_NO_INITIALIZE
static_assert(std::is_same_v<decltype(&InitializeSorvaneWnd), InitializeSorvaneWndFn*>);
#endif
static_assert(std::is_same_v<decltype(&LoadSorvaneWnd), LoadSorvaneWndFn*>);
static_assert(std::is_same_v<decltype(&StoreSorvaneWnd), StoreSorvaneWndFn*>);
static_assert(std::is_same_v<decltype(&RemoveSorvaneWnd), RemoveSorvaneWndFn*>);
static_assert(std::is_same_v<decltype(&IsSorvaneWndModified), IsSorvaneWndModifiedFn*>);
static_assert(std::is_same_v<decltype(&GetSorvaneWndMenus), GetSorvaneWndMenusFn*>);
static_assert(std::is_same_v<decltype(&ProcessTreeMessages), ProcessTreeMessagesFn*>);
static_assert(std::is_same_v<decltype(&ResetTmpDir), ResetTmpDirFn*>);
static_assert(std::is_same_v<decltype(&ChangeVariables), ChangeVariablesFn*>);
static_assert(std::is_same_v<decltype(&QueryCloseSorvaneWnd), QueryCloseSorvaneWndFn*>);
