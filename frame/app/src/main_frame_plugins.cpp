// Mounting and dismounting of workbench plug-ins, their menu entries,
// explorer events, broadcasts and the tool-bar layout in the settings.

#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <system_error>

#include "frame/main_frame.h"
#include "frame/project_tables.h"
#include "frame/sorvane_app.h"
#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"

namespace {

// Turns plug-in libraries into rows of plugins_, each holding a window, a tree node and the
// callbacks resolved from the library. CreateSorvaneDll appends a row together with its menu
// entries, and DismountSorvaneDll takes both out again. The broadcasts, tree events and tool-bar
// methods walk the table between those two calls. Slot 0 of plugins_, view_entries_ and
// project_entries_ is never used as an entry, so numbering starts at 1. Menu entries lie in mount
// order without a link to their plug-in, so their position follows only from the counts of the
// plug-ins before it.
constexpr const char* PLUGIN_BITMAP_NAME = "SORVANE_ICON_SorvaneDll";

// The plug-in node's image: a small framed block, 17 by 17 pixels.
QPixmap PluginBitmap() {
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(QColor(0, 128, 128));
    // With the one-pixel pen the outline covers x 2 to 14 and y 3 to 13, which leaves a
    // transparent margin of two pixels at the sides and three above and below.
    painter.drawRect(2, 3, 12, 10);
    painter.fillRect(4, 5, 9, 2, QColor(255, 255, 255));
    return pixmap;
}

// Resolves symbolic links and dot segments, so that two spellings of one module compare equal. On
// an error the path is used as given instead of throwing.
std::string CanonicalModulePath(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file.string() : canonical.string();
}

void Warn(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

}  // namespace

// Compares the name exactly as it was passed at mounting, case included. 0 means not found, which
// is unambiguous because slot 0 holds no plug-in.
int CMainFrame::FindPlugin(const std::string& library_file) const {
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].library_file == library_file) return static_cast<int>(i);
    return 0;
}

// Each failure returns before plugins_ or the menu tables are touched, so a caller learns the
// outcome by asking FindPlugin afterwards, as LoadSorvaneProject does.
void CMainFrame::CreateSorvaneDll(const std::string& file) {
    if (file.empty()) return;

    // The logical name "X.dll" stands for the module X.so of the
    // installation's lib/sorvane/.
    const std::optional<std::filesystem::path> module = platform::resolve_library_name(file);
    if (!module) {
        Warn("Cannot load Dll :" + file);
        return;
    }
    // A library is never mounted twice, also not under two names that lead
    // to the same module.
    const std::string module_path = CanonicalModulePath(*module);
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].module_path == module_path) return;

    auto library = std::make_shared<platform::DynamicLibrary>();
    if (!library->load(*module)) {
        Warn("Cannot load Dll :" + file);
        return;
    }
    auto* initialize = library->function<InitializeSorvaneWndFn>(SORVANE_INITIALIZE_NAME);
    if (initialize == nullptr) {
        Warn("Cannot find Initializator in" + file);
        return;
    }

    std::string title;
    if (auto* get_name = library->function<GetSorvaneWndNameFn>(SORVANE_NAME_NAME)) {
        const char* name = get_name();
        title = name != nullptr ? name : "";
    } else if (const auto cut = file.find(".dll"); cut != std::string::npos) {
        title = file.substr(0, cut);
    }

    fenwic::HTREEITEM node = nullptr;
    if (explorer_bar_ != nullptr) {
        // The image is added on the first mount only; later plug-ins find it by name and share its
        // index.
        int image = explorer_bar_->GetBitmap(PLUGIN_BITMAP_NAME);
        if (image < 0) image = explorer_bar_->AddBitmap(PLUGIN_BITMAP_NAME, PluginBitmap());
        node = explorer_bar_->InsertItem(QString::fromStdString(title), image, image, glemmar::TVI_ROOT,
                                         glemmar::TVI_SORT);
    }

    std::vector<std::string> names(SORVANE_WND_NAME_COUNT);
    // The host record must be complete before the initializer runs, since that call hands it to
    // the plug-in. This is also why the tree node is created first and has to be deleted again if
    // the initializer throws.
    host_->explorer_tree = explorer_bar_;
    host_->status_bar = status_bar_;
    host_->plugin_node = node;
    host_->install_dir = app_.InstallDir;
    host_->tmp_dir = app_.TmpDir;

    QWidget* window = nullptr;
    try {
        initialize(host_.get(), names.data(), &window);
    } catch (const std::exception& error) {
        if (explorer_bar_ != nullptr && node != nullptr) explorer_bar_->DeleteItem(node);
        Warn("Cannot initialize Dll :" + file + "\n" + error.what());
        return;
    }

    SorvanePlugin plugin;
    plugin.library_file = file;
    plugin.module_path = module_path;
    plugin.node = node;
    plugin.window = window;
    // The initializer has filled names with the symbol names of its entry points. An empty name
    // yields a null callback, so every use of these pointers tests for null first.
    auto bind = [&](int entry) -> void* {
        const std::string& name = names[static_cast<std::size_t>(entry)];
        return name.empty() ? nullptr : library->symbol(name);
    };
    plugin.load = reinterpret_cast<LoadSorvaneWndFn*>(bind(SORVANE_ENTRY_LOAD));
    plugin.store = reinterpret_cast<StoreSorvaneWndFn*>(bind(SORVANE_ENTRY_STORE));
    plugin.remove = reinterpret_cast<RemoveSorvaneWndFn*>(bind(SORVANE_ENTRY_REMOVE));
    plugin.is_modified = reinterpret_cast<IsSorvaneWndModifiedFn*>(bind(SORVANE_ENTRY_IS_MODIFIED));
    plugin.tree_messages = reinterpret_cast<ProcessTreeMessagesFn*>(bind(SORVANE_ENTRY_TREE));
    plugin.reset_tmp_dir = reinterpret_cast<ResetTmpDirFn*>(bind(SORVANE_ENTRY_TMP_DIR));
    plugin.change_variables = reinterpret_cast<ChangeVariablesFn*>(bind(SORVANE_ENTRY_VARIABLES));
    plugin.query_close = library->function<QueryCloseSorvaneWndFn>(SORVANE_QUERY_CLOSE_NAME);

    std::vector<std::string> view_texts, project_texts;
    std::vector<int> view_ids, project_ids;
    int view_count = 0;
    int project_count = 0;
    if (auto* menus = reinterpret_cast<GetSorvaneWndMenusFn*>(bind(SORVANE_ENTRY_MENUS)))
        menus(view_texts, view_ids, view_count, project_texts, project_ids, project_count);
    // Only entries the plug-in really filled are taken.
    auto clamp = [](int count, std::size_t texts, std::size_t ids) {
        const std::size_t filled = std::min(texts, ids);
        return std::max(0, std::min(count, filled == 0 ? 0 : static_cast<int>(filled) - 1));
    };
    plugin.view_count = clamp(view_count, view_texts.size(), view_ids.size());
    plugin.project_count = clamp(project_count, project_texts.size(), project_ids.size());
    // Entries are appended in the same order as the rows of plugins_. DismountSorvaneDll and the
    // tool-bar methods depend on this to find a plug-in's range.
    for (int k = 1; k <= plugin.view_count; ++k)
        view_entries_.push_back({view_texts[static_cast<std::size_t>(k)], view_ids[static_cast<std::size_t>(k)]});
    for (int k = 1; k <= plugin.project_count; ++k)
        project_entries_.push_back(
            {project_texts[static_cast<std::size_t>(k)], project_ids[static_cast<std::size_t>(k)]});

    // The move must follow the last use of bind, which reaches the library through this same
    // pointer.
    plugin.library = std::move(library);
    if (window != nullptr) app_.RegisterMessageWindow(window);
    plugins_.push_back(std::move(plugin));
    // Every mount marks the project as changed; creating or loading a project clears the mark once
    // all its libraries are mounted.
    SetProjectModified();
}

// An empty name dismounts every plug-in, an unknown one does nothing. RemoveSorvaneProject passes
// the library_file of the very row that is erased here, so the argument must not be read once the
// loop has started.
void CMainFrame::DismountSorvaneDll(const std::string& file, bool marks_change) {
    std::size_t first = 1;
    std::size_t last = plugins_.size() - 1;
    if (!file.empty()) {
        const int index = FindPlugin(file);
        if (index == 0) return;
        first = last = static_cast<std::size_t>(index);
    }
    // Going from the last row down keeps the lower indexes valid after each erase, and the counts
    // summed below still belong to rows that exist.
    for (std::size_t j = last; j >= first && j < plugins_.size(); --j) {
        SorvanePlugin& plugin = plugins_[j];
        if (plugin.window) app_.UnregisterMessageWindow(plugin.window);
        // The window is cleared before the plug-in's own removal runs, so a broadcast or modified
        // query raised during that call skips this row.
        plugin.window = nullptr;
        if (plugin.remove != nullptr) plugin.remove();
        if (plugin.node != nullptr && explorer_bar_ != nullptr) explorer_bar_->DeleteItem(plugin.node);
        // The module stays mapped (it was opened with RTLD_NODELETE).
        plugin.library.reset();

        // The start is 1 plus the counts of all earlier plug-ins. For the third plug-in, after
        // view counts of 2 and 1, it is 4; with two entries of its own, slots 4 and 5 go.
        std::size_t view_start = 1;
        std::size_t project_start = 1;
        for (std::size_t i = 1; i < j; ++i) {
            view_start += static_cast<std::size_t>(plugins_[i].view_count);
            project_start += static_cast<std::size_t>(plugins_[i].project_count);
        }
        const auto erase = [](std::vector<SorvaneMenuEntry>& entries, std::size_t start, int count) {
            const std::size_t end = std::min(entries.size(), start + static_cast<std::size_t>(count));
            if (start < end)
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(start),
                              entries.begin() + static_cast<std::ptrdiff_t>(end));
        };
        erase(view_entries_, view_start, plugin.view_count);
        erase(project_entries_, project_start, plugin.project_count);
        // The row goes together with its menu entries; removing just one of them would shift the
        // computed ranges of all later plug-ins.
        plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(j));
        if (j == 1) break;
    }
    if (marks_change) SetProjectModified();
}

// Plug-ins without a window are skipped. The others are told before app_.TmpDir changes, so during
// the callbacks it still holds the previous directory.
void CMainFrame::ResetTmpDir(const std::string& directory) {
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        const SorvanePlugin& plugin = plugins_[i];
        if (plugin.window && plugin.reset_tmp_dir != nullptr) plugin.reset_tmp_dir(directory);
    }
    app_.TmpDir = directory;
}

void CMainFrame::OnChangeVariableValue(const std::string& name) {
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        const SorvanePlugin& plugin = plugins_[i];
        if (plugin.window && plugin.change_variables != nullptr) plugin.change_variables(name);
    }
}

int CMainFrame::ProcessExplorerTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other) {
    fenwic::HTREEITEM top = item;
    // Ownership is decided by the top-level ancestor, so an event on a deeply nested item reaches
    // the plug-in whose node is the root of that branch.
    if (explorer_bar_ != nullptr && item != nullptr) top = explorer_bar_->GetTopLevelItem(item);
    int handled = 0;
    // A copy of the callees: a plug-in may change the table while it handles
    // the event.
    std::vector<ProcessTreeMessagesFn*> callees;
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        const SorvanePlugin& plugin = plugins_[i];
        // A plug-in without a node of its own receives the events of every branch.
        if ((plugin.node == top || plugin.node == nullptr) && plugin.tree_messages != nullptr)
            callees.push_back(plugin.tree_messages);
    }
    // All callees run even after one has reported the event as handled; the result is 1 if at
    // least one returned non-zero.
    for (ProcessTreeMessagesFn* callee : callees)
        if (callee(code, item, other) != 0) handled = 1;
    // The null test keeps an event without an item from matching a table node that was not
    // created. These two handlers do not affect the result.
    if (tables_ && top != nullptr) {
        if (top == variables_node_) tables_->VariablesTreeEvent(code, item);
        else if (top == functions_node_) tables_->FunctionsTreeEvent(code, item);
    }
    return handled;
}

void CMainFrame::OnFrameSize(int, int, int) {
    // Qt lays out the dock and the MDI area itself.
}

// ---- tool-bar layout -------------------------------------------------------------

void CMainFrame::SaveToolBars(const std::string& section) {
    platform::ui::ProfileSettings& settings = app_.Settings();
    settings.WriteProfileInt(section, "nDll", GetPluginCount());
    // k runs on across plug-ins. View counts of 2 and 1 write iDll1 = 2 and iDll2 = 1, then tool
    // bars 1 to 3. LoadToolBars must walk in the same order.
    std::size_t k = 1;
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        settings.WriteProfileInt(section, "iDll" + std::to_string(i), plugins_[i].view_count);
        for (int e = 0; e < plugins_[i].view_count && k < view_entries_.size(); ++e, ++k) {
            const std::string n = std::to_string(k);
            settings.WriteProfileInt(section, "iToolBar" + n, static_cast<int>(k));
            settings.WriteProfileString(section, "szToolBar" + n, view_entries_[k].text);
            settings.WriteProfileInt(section, "idToolBar" + n, view_entries_[k].id);
        }
    }
}

// Restores nothing: it only reports with 1 that the stored layout matches the plug-ins and view
// entries now mounted, and with 0 at the first difference. A missing number reads as -1, which no
// count or position equals, so a section never written gives 0.
int CMainFrame::LoadToolBars(const std::string& section) {
    const platform::ui::ProfileSettings& settings = app_.Settings();
    if (settings.GetProfileInt(section, "nDll", -1) != GetPluginCount()) return 0;
    std::size_t k = 1;
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        if (settings.GetProfileInt(section, "iDll" + std::to_string(i), -1) != plugins_[i].view_count) return 0;
        for (int e = 0; e < plugins_[i].view_count && k < view_entries_.size(); ++e, ++k) {
            const std::string n = std::to_string(k);
            if (settings.GetProfileInt(section, "iToolBar" + n, -1) != static_cast<int>(k)) return 0;
            if (settings.GetProfileString(section, "szToolBar" + n, "") != view_entries_[k].text) return 0;
            if (settings.GetProfileInt(section, "idToolBar" + n, -1) != view_entries_[k].id) return 0;
        }
    }
    return 1;
}

void CMainFrame::SaveBarState(const std::string& section) {
    app_.Settings().WriteProfileBinary(section, "State", saveState());
}

void CMainFrame::LoadBarState(const std::string& section) {
    const QByteArray state = app_.Settings().GetProfileBinary(section, "State");
    // With nothing stored the current arrangement stays as it is.
    if (!state.isEmpty()) restoreState(state);
}
