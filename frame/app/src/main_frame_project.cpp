// The project file and the project lifecycle of the main frame.
//
// Layout: signature, configuration name, plug-in count N, the N library
// names, the N plug-in blocks, the variables table block, the special-
// functions table block.  Blocks carry no length: each reader consumes
// exactly what its writer wrote.

#include <filesystem>

#include "frame/main_frame.h"
#include "frame/project_tables.h"
#include "frame/sorvane_app.h"
#include "lorvex/conversions.h"
#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "platform/ui/module_names.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text) {
    lorvex::ConvertToLowCase(text);
    return text;
}

}  // namespace

void CMainFrame::SetProjectTitle(const std::string& path) {
    SetLockedTitle(Q(configuration_name_ + " - " + FileNamePart(path)));
}

void CMainFrame::CreateSorvaneProject(const std::string& configuration, int count,
                                      const std::vector<std::string>& libraries, const std::string& path) {
    BeginWaitTimer(QStringLiteral("Creating new project..."));
    configuration_name_ = configuration;
    for (int i = 1; i <= count && i < static_cast<int>(libraries.size()); ++i) {
        const std::string& library = libraries[static_cast<std::size_t>(i)];
        ContinueWaitTimer(Q("Mounting " + library));
        CreateSorvaneDll(library);
    }
    EndWaitTimer(QString());
    SetProjectTitle(path);
    // A new project holds nothing yet that a question could save: mounting
    // its workbenches is not an edit, so opening another file right after
    // does not ask.
    SetProjectModified(false);
}

void CMainFrame::StoreProjectTo(platform::Archive& archive) {
    archive << SORVANE_PROJECT_SIGNATURE;
    archive << configuration_name_;
    archive << static_cast<std::int32_t>(GetPluginCount());
    for (std::size_t i = 1; i < plugins_.size(); ++i) archive << plugins_[i].library_file;
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].store != nullptr) plugins_[i].store(archive);
    if (tables_) {
        tables_->StoreVariables(archive);
        tables_->StoreFunctions(archive);
    }
}

bool CMainFrame::StoreSorvaneProject(const std::string& path) {
    // The project is built in memory and replaces the file in one step, so
    // a failed save never leaves the old project lost or half-written.
    BeginWaitTimer(QStringLiteral("Storing the project..."));
    try {
        platform::Archive archive = platform::Archive::storing();
        StoreProjectTo(archive);
        platform::replace_file_atomically(path, std::span<const std::uint8_t>(archive.bytes()));
    } catch (const std::exception& error) {
        EndWaitTimer(QString());
        platform::ask("Cannot store the project in " + path + ":\n" + error.what(), platform::PromptKind::ok,
                      platform::PromptSeverity::error);
        // A plug-in may count its part as stored once it wrote it: the
        // project as a whole is still unsaved.
        SetProjectModified(true);
        return false;
    }
    EndWaitTimer(QString());
    SetProjectModified(false);
    SetProjectTitle(path);
    return true;
}

bool CMainFrame::LoadSorvaneProject(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        platform::ask("Error! File not found.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    const std::string previous_configuration = configuration_name_;
    bool waiting = false;
    bool complete = false;
    try {
        platform::Archive archive(path, platform::Archive::Mode::load);
        const ProjectHeaderRead read = ReadProjectHeader(archive);
        if (read.status == ProjectHeaderRead::Status::not_recognized) {
            platform::ask("Sorvane project file is not recognized", platform::PromptKind::ok,
                          platform::PromptSeverity::warning);
        } else if (read.status == ProjectHeaderRead::Status::damaged) {
            throw platform::ArchiveError(read.reason);
        } else {
            BeginWaitTimer(QStringLiteral("Loading the project..."));
            waiting = true;
            configuration_name_ = read.header.configuration;
            std::vector<std::string> libraries(1);
            libraries.insert(libraries.end(), read.header.libraries.begin(), read.header.libraries.end());

            // A library counts as installed when the configuration in
            // force names it or its module is part of the installation: a
            // project saved with any workbench this suite mounted opens
            // again, also on a profile that names no configuration.
            std::string configuration;
            std::vector<std::string> installed;
            app_.DefaultConfiguration(configuration, installed);
            for (const std::string& module : platform::ui::InstalledModuleNames()) installed.push_back(module);
            for (std::string& name : installed) name = Lower(name);

            bool refused = false;
            for (std::size_t i = 1; i < libraries.size() && !refused; ++i) {
                const std::string library = Lower(libraries[i]);
                if (std::find(installed.begin(), installed.end(), library) == installed.end()) {
                    platform::ask("This project cannot be loaded since it uses the library\n" + library +
                                      " which was not installed.",
                                  platform::PromptKind::ok, platform::PromptSeverity::error);
                    refused = true;
                }
            }
            if (!refused) {
                for (std::size_t i = 1; i < libraries.size(); ++i) CreateSorvaneDll(libraries[i]);
                // Blocks carry no length: a library that did not mount
                // leaves its block unreadable, and every block after it
                // with it.  Loading stops there rather than hand the next
                // plug-in the wrong bytes.
                bool in_step = true;
                for (std::size_t i = 1; i < libraries.size() && in_step; ++i) {
                    const int index = FindPlugin(libraries[i]);
                    if (index == 0) {
                        platform::ask("The project " + path + " could not be loaded completely: the library " +
                                          libraries[i] +
                                          " did not mount, so its data and the data after it were not read.",
                                      platform::PromptKind::ok, platform::PromptSeverity::error);
                        in_step = false;
                        break;
                    }
                    const SorvanePlugin& plugin = plugins_[static_cast<std::size_t>(index)];
                    if (plugin.load != nullptr) plugin.load(archive);
                }
                if (in_step && tables_) {
                    tables_->LoadVariables(archive);
                    tables_->LoadFunctions(archive);
                }
                complete = in_step;
            }
        }
    } catch (const std::exception& failure) {
        platform::ask("Cannot read the project file " + path + ":\n" + failure.what(), platform::PromptKind::ok,
                      platform::PromptSeverity::error);
    }
    if (waiting) EndWaitTimer(QString());
    if (!complete) {
        // A project that was not read whole is not opened: what was mounted
        // for it goes, and the title names no file, so that a later Save
        // cannot write a partial project over the file that was refused.
        configuration_name_ = previous_configuration;
        RemoveSorvaneProject();
        return false;
    }
    SetProjectModified(false);
    SetProjectTitle(path);
    return true;
}

void CMainFrame::RemoveSorvaneProject() {
    // The teardown is no edit: the title must not show the mark of unsaved
    // changes while the workbenches go.
    for (int i = GetPluginCount(); i >= 1; --i) DismountSorvaneDll(plugins_[static_cast<std::size_t>(i)].library_file, false);
    SetProjectModified(false);
    SetLockedTitle(QStringLiteral("Sorvane - No active projects"));
}

bool CMainFrame::QueryCloseProject() {
    for (std::size_t i = 1; i < plugins_.size(); ++i)
        if (plugins_[i].window && plugins_[i].query_close != nullptr && plugins_[i].query_close() == 0) return false;
    return true;
}

int CMainFrame::IsProjectModified() const {
    if (project_modified_ != 0) return 1;
    int modified = 0;
    for (std::size_t i = 1; i < plugins_.size(); ++i) {
        const SorvanePlugin& plugin = plugins_[i];
        if (plugin.window && plugin.is_modified != nullptr && plugin.is_modified() != 0) modified = 1;
    }
    return modified;
}
