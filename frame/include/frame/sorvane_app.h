#pragma once
// CSorvaneApp: the one application object of the suite.  The host program
// creates the QApplication, then this object, and calls InitInstance; after
// the event loop ends it calls ExitInstance.  The object reads the per-user
// settings at start and writes them back at exit, creates and shows the
// main frame behind a start-up logo, owns the recent-project list and the
// open project's path record, handles the project commands (New, Open,
// Save, Save As, Close, Exit, recent entries, Tutorials, Print Setup,
// About) and forwards the end of an engine run to the window that started
// it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/recent_file_list.h"
#include "platform/geometry.h"
#include "platform/ui/command_router.h"

class CMainFrame;
class QWidget;
namespace platform::ui {
class ProfileSettings;
}

// The project file extension and the untitled path.
inline constexpr const char* SORVANE_PROJECT_EXT = "qvt";
inline constexpr const char* SORVANE_UNTITLED_PATH = "Untitled.qvt";
// The built-in default configuration.
inline constexpr const char* SORVANE_DEFAULT_CONFIGURATION = "Trevik";
inline constexpr const char* SORVANE_DEFAULT_LIBRARY = "Trevik.dll";

// A request for a file name (Open, Save As, Mount): the platform's file
// dialog answers it, tests install their own answerer.
struct FileDialogRequest {
    bool save = false;
    QString title;          // "Open", "Save As"
    QString filter;         // "Sorvane Files (*.qvt)|*.qvt|All Files (*.*)|*.*||"
    QString initial_dir;
    QString initial_name;
};
// The chosen path, or nullopt when the user cancelled.
using FileDialogHook = std::function<std::optional<std::string>(const FileDialogRequest&)>;

class CSorvaneApp : public QObject, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CSorvaneApp();
    ~CSorvaneApp() override;

    // The application object of this process, or null.
    static CSorvaneApp* Current() noexcept;

    // ---- start-up and shut-down ------------------------------------------
    // arguments: the command line without the program name.  False when
    // the main frame could not be created.
    bool InitInstance(const QStringList& arguments = {});
    // Saves the settings; returns the exit code it was given.
    int ExitInstance(int exit_code = 0);
    void LoadFromRegistry();
    // The scratch (working) folder of a first start: $XDG_CACHE_HOME/sorvane/
    // (made when missing), else the current folder.
    static std::string DefaultScratchDir();
    void SaveIntoRegistry();

    // Forwards UM_THREAD_FINISHED (wparam: the window that started the
    // run, lparam: its end handler's command id) synchronously to that
    // window when it is still registered; true when the message was
    // consumed.  Other messages are not consumed.
    bool PreTranslateMessage(int message, std::uintptr_t wparam, std::intptr_t lparam);
    // Thread-safe: queues the message for PreTranslateMessage on the
    // user-interface thread (what a worker does at the end of a run).
    void PostThreadMessage(int message, std::uintptr_t wparam, std::intptr_t lparam);
    // Windows that may receive UM_THREAD_FINISHED; a window leaves the
    // registry by itself when it is destroyed.  Mounted workbench windows
    // are registered by the frame.
    void RegisterMessageWindow(QObject* window);
    void UnregisterMessageWindow(QObject* window);

    // ---- commands ----------------------------------------------------------
    void OnFileNewProject();
    void OnFileOpenProject();
    // True when the project was written.
    bool OnFileSaveProject();
    bool OnFileSaveProjectAs();
    void OnFileCloseProject();
    void OnFileExit();
    void OnFileTutorials();
    void OnFilePrintSetup();
    void OnAppAbout();
    void OnFileOpenFile(std::string path);
    bool OnFileOpenRecent(int id);
    void OnUpdateFileSaveProject(platform::ui::CommandUI& ui);
    // The framework's document-opening entry (dropped files).
    void OpenDocumentFile(const std::string& path);
    // Shell requests are accepted and ignored.
    bool OnDDECommand(const std::string& command);

    // ---- default configuration ----------------------------------------
    // libraries: 1-based (element 0 is not read).
    void SaveDefaultConfiguration(const std::string& name, int count,
                                  const std::vector<std::string>& libraries);
    void SetSystemDefaultConfiguration();
    // The configuration in force, the one a new project mounts: the
    // profile's "Default Configuration", or the built-in one while the
    // profile names no library.  libraries: 1-based (element 0 empty).
    void DefaultConfiguration(std::string& name, std::vector<std::string>& libraries) const;

    // ---- state ---------------------------------------------------------------
    CMainFrame* MainFrame() const noexcept { return main_frame_; }
    platform::ui::ProfileSettings& Settings() noexcept { return *settings_; }
    // Splits a path into the project path record.
    void SetProjectPath(const std::string& path);
    void ResetProjectPath();

    // Test hooks: the file dialogs, and a scale for the start-up and
    // status-bar pauses (0 skips them).
    void SetFileDialogHook(FileDialogHook hook) { file_dialog_ = std::move(hook); }
    void SetPauseScale(double scale) noexcept { pause_scale_ = scale; }
    double PauseScale() const noexcept { return pause_scale_; }

    // Fields as the other parts of the frame use them.  Directories end
    // with '/'; "empty" marks a directory not yet known.
    std::string RecentWspDir = "empty";
    std::string InstallDir = "empty";
    std::string TmpDir = "empty";
    platform::CRect LastWindowRect;
    platform::CRect DefaultWindowRect;
    int LastWindowStatus = 3;
    std::unique_ptr<CRecentFileList> RecentFileList;
    bool Starting = true;
    bool ProjectClosed = true;
    std::string ProjectPath = SORVANE_UNTITLED_PATH;
    std::string ProjectDir;
    std::string ProjectFileName;
    std::string ProjectTitle;
    std::string ProjectExt;

    // Asks for a file name through the hook, or the platform's dialog.
    std::optional<std::string> AskFileName(const FileDialogRequest& request);

private:
    // The Open / Save As initial folder: RecentWspDir, else the current one.
    std::string InitialFolder();
    void RestoreToolBars();
    void Pause(int milliseconds);
    void ShowStatus(const QString& text);

    CMainFrame* main_frame_ = nullptr;
    std::unique_ptr<platform::ui::ProfileSettings> settings_;
    FileDialogHook file_dialog_;
    double pause_scale_ = 1.0;
    std::set<QObject*> message_windows_;
};

// The project file filter of the Open and Save As dialogs.
QString ProjectFileFilter();
