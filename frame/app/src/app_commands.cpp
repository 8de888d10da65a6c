// The application's project commands: New, Open, Save, Save As, Close,
// Exit, the recent entries, Tutorials, Print Setup and About, and the
// default configuration in the settings.

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>

#include <filesystem>

#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "frame/tutorials_dlg.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "platform/ui/property_sheet.h"

namespace {

constexpr const char* DEFAULT_CONFIGURATION = "Default Configuration";

struct SplitPath {
    std::string folder;  // with a trailing '/', empty without one
    std::string name;
    std::string title;
    std::string ext;
};

SplitPath Split(const std::string& path) {
    SplitPath s;
    lorvex::GetPathAndName(path, s.folder, s.name);
    lorvex::GetTitleAndExtension(s.name, s.title, s.ext);
    return s;
}

// An empty extension becomes the project extension.
void DefaultExtension(SplitPath& s) {
    if (!s.ext.empty()) return;
    s.ext = SORVANE_PROJECT_EXT;
    s.name += std::string(".") + SORVANE_PROJECT_EXT;
}

void Exclaim(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

// The checks of a name chosen in the Open or Save As dialog: the project
// extension when there is none, a title, and a folder that can be made the
// current directory.  False after the message when a check fails.
bool CheckChosenName(const std::string& chosen, SplitPath& s) {
    s = Split(chosen);
    DefaultExtension(s);
    if (s.title.empty()) {
        Exclaim("Wrong file name.");
        return false;
    }
    if (lorvex::ChangeDir(s.folder.empty() ? std::string("./") : s.folder) != 0) {
        Exclaim("Cannot find the directory " + s.folder);
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// "A|*.a|B|*.*||" in the form of Qt's file dialogs: "A (*.a);;B (*.*)".
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (int k = 0; k + 1 < parts.size(); k += 2) {
        const QString& title = parts[k];
        filters << (title.contains(QLatin1Char('(')) ? title : title + QStringLiteral(" (") + parts[k + 1] + ')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

QString ProjectFileFilter() {
    return QStringLiteral("Sorvane Files (*.%1)|*.%1|All Files (*.*)|*.*||").arg(QLatin1String(SORVANE_PROJECT_EXT));
}

std::optional<std::string> CSorvaneApp::AskFileName(const FileDialogRequest& request) {
    if (file_dialog_) return file_dialog_(request);
    QString chosen;
    const QString start = request.initial_name.isEmpty() ? request.initial_dir
                                                         : request.initial_dir + request.initial_name;
    if (request.save)
        chosen = QFileDialog::getSaveFileName(main_frame_, request.title, start, QtFilter(request.filter), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
    else
        chosen = QFileDialog::getOpenFileName(main_frame_, request.title, start, QtFilter(request.filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

std::string CSorvaneApp::InitialFolder() {
    std::string folder = RecentWspDir;
    if (lorvex::ChangeDir(folder) != 0) {
        folder.clear();
        lorvex::GetCurDir(folder);
    }
    return folder;
}

void CSorvaneApp::SetProjectPath(const std::string& path) {
    const SplitPath s = Split(path);
    ProjectPath = s.folder + s.name;
    ProjectDir = s.folder;
    ProjectFileName = s.name;
    ProjectTitle = s.title;
    ProjectExt = s.ext;
}

void CSorvaneApp::ResetProjectPath() {
    ProjectPath = SORVANE_UNTITLED_PATH;
    ProjectDir.clear();
    ProjectFileName.clear();
    ProjectTitle.clear();
    ProjectExt.clear();
}

void CSorvaneApp::RestoreToolBars() {
    if (main_frame_ != nullptr && main_frame_->LoadToolBars("ToolBars") != 0) main_frame_->LoadBarState("BarStates");
}

void CSorvaneApp::OnFileCloseProject() {
    ProjectClosed = false;
    if (main_frame_ == nullptr) return;
    if (!main_frame_->QueryCloseProject()) return;
    if (main_frame_->IsProjectModified() != 0) {
        const platform::PromptAnswer answer = platform::ask(
            "Save changes for the current project?", platform::PromptKind::yes_no_cancel,
            platform::PromptSeverity::question);
        if (answer == platform::PromptAnswer::cancel) return;
        // A save that was cancelled or failed keeps the project open, so
        // that nothing the user wanted to keep is thrown away.
        if (answer == platform::PromptAnswer::yes && !OnFileSaveProject()) return;
    }
    main_frame_->RemoveSorvaneProject();
    ResetProjectPath();
    ProjectClosed = true;
}

void CSorvaneApp::OnFileNewProject() {
    OnFileCloseProject();
    if (!ProjectClosed) return;
    std::string name;
    std::vector<std::string> libraries;
    DefaultConfiguration(name, libraries);
    main_frame_->CreateSorvaneProject(name, static_cast<int>(libraries.size()) - 1, libraries, ProjectPath);
    RestoreToolBars();
}

void CSorvaneApp::DefaultConfiguration(std::string& name, std::vector<std::string>& libraries) const {
    name = settings_->GetProfileString(DEFAULT_CONFIGURATION, "szConfiguration", "");
    libraries.assign(1, std::string());
    const int count = name.empty() ? 0 : settings_->GetProfileInt(DEFAULT_CONFIGURATION, "nSorvaneDll", 0);
    if (count <= 0) {
        name = SORVANE_DEFAULT_CONFIGURATION;
        libraries.emplace_back(SORVANE_DEFAULT_LIBRARY);
        return;
    }
    for (int i = 1; i <= count; ++i)
        libraries.push_back(settings_->GetProfileString(DEFAULT_CONFIGURATION, "szSorvaneDll" + std::to_string(i), ""));
}

void CSorvaneApp::OnFileOpenProject() {
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = ProjectFileFilter();
    request.initial_dir = QString::fromStdString(InitialFolder());
    for (;;) {
        const std::optional<std::string> chosen = AskFileName(request);
        if (!chosen) return;
        OnFileCloseProject();
        if (!ProjectClosed) return;
        SplitPath s;
        if (!CheckChosenName(*chosen, s)) continue;
        if (!FileExists(s.folder + s.name)) {
            Exclaim("File not found.");
            continue;
        }
        SetProjectPath(s.folder + s.name);
        // A project opened through the dialog is one of the recent ones, as
        // on every desktop; one that did not load is not.
        if (main_frame_->LoadSorvaneProject(ProjectPath)) RecentFileList->Add(ProjectPath);
        else ResetProjectPath();
        RecentWspDir = s.folder;
        RestoreToolBars();
        return;
    }
}

bool CSorvaneApp::OnFileSaveProject() {
    if (main_frame_ == nullptr) return false;
    if (ProjectPath == SORVANE_UNTITLED_PATH) return OnFileSaveProjectAs();
    return main_frame_->StoreSorvaneProject(ProjectPath);
}

bool CSorvaneApp::OnFileSaveProjectAs() {
    if (main_frame_ == nullptr) return false;
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save As");
    request.filter = ProjectFileFilter();
    request.initial_name = QStringLiteral("Untitled");
    request.initial_dir = QString::fromStdString(InitialFolder());
    for (;;) {
        const std::optional<std::string> chosen = AskFileName(request);
        if (!chosen) return false;
        SplitPath s;
        if (!CheckChosenName(*chosen, s)) continue;
        SetProjectPath(s.folder + s.name);
        RecentFileList->Add(ProjectPath);
        RecentWspDir = s.folder;
        return main_frame_->StoreSorvaneProject(ProjectPath);
    }
}

void CSorvaneApp::OnUpdateFileSaveProject(platform::ui::CommandUI& ui) {
    if (Starting || main_frame_ == nullptr) return;
    const bool modified = main_frame_->IsProjectModified() != 0;
    ui.Enable(modified);
    // Plug-ins report their own changes only when asked: the title's mark
    // follows them here, at idle time.
    main_frame_->ShowModifiedInTitle(modified);
}

void CSorvaneApp::OnFileOpenFile(std::string path) {
    if (!FileExists(path)) {
        Exclaim("File not found.");
        return;
    }
    OnFileCloseProject();
    if (!ProjectClosed) return;
    SetProjectPath(path);
    if (!main_frame_->LoadSorvaneProject(ProjectPath)) ResetProjectPath();
    RestoreToolBars();
}

bool CSorvaneApp::OnFileOpenRecent(int id) {
    const int index = id - ID_FILE_MRU_FIRST;
    if (index < 0 || index >= RecentFileList->GetCount()) return true;
    const std::string path = (*RecentFileList)[index];
    if (!FileExists(path)) {
        Exclaim("File not found.");
        RecentFileList->Remove(index);
        return true;
    }
    OnFileCloseProject();
    if (!ProjectClosed) return true;
    SetProjectPath(path);
    const std::string folder = ProjectDir;
    if (!main_frame_->LoadSorvaneProject(ProjectPath)) ResetProjectPath();
    RecentWspDir = folder;
    RestoreToolBars();
    return true;
}

void CSorvaneApp::OnFileExit() {
    if (main_frame_ != nullptr) main_frame_->close();
}

void CSorvaneApp::OnFileTutorials() {
    CTutorialsDlg dialog(*this, main_frame_);
    dialog.exec();
    if (dialog.LoadFlag() != 0) OnFileOpenFile(dialog.ProjectFilePath());
}

void CSorvaneApp::OnFilePrintSetup() {
    if (QPrinterInfo::defaultPrinter().isNull()) {
        platform::ask("No default printer is installed.", platform::PromptKind::ok,
                      platform::PromptSeverity::information);
        return;
    }
    QPrinter printer;
    QPageSetupDialog dialog(&printer, main_frame_);
    dialog.exec();
}

void CSorvaneApp::OnAppAbout() {
    platform::ui::PropertySheet sheet(QStringLiteral("About Sorvane"), main_frame_);
    sheet.setObjectName(QStringLiteral("AboutSheet"));
    auto* page = new platform::ui::PropertyPage(QStringLiteral("   "));
    auto* layout = new QHBoxLayout(page);
    auto* icon = new QLabel(page);
    const QIcon application_icon = main_frame_ != nullptr && !main_frame_->windowIcon().isNull()
                                       ? main_frame_->windowIcon()
                                       : sheet.style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(application_icon.pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignTop);
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0.1")
                                                                             : QCoreApplication::applicationVersion();
    auto* line = new QLabel(QStringLiteral("Sorvane, version %1").arg(version), page);
    line->setObjectName(QStringLiteral("AboutText"));
    // The one line is the whole content: at a size that reads easily, and
    // never cut by a page that is too small for it.
    QFont font = line->font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.4 : 14.0);
    line->setFont(font);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line, 1, Qt::AlignVCenter);
    page->setMinimumSize(page->sizeHint());
    sheet.AddPage(page);
    // A box that only informs has one button.
    sheet.HelpButton()->hide();
    sheet.ApplyButton()->hide();
    sheet.CancelButton()->hide();
    sheet.DoModal();
}

void CSorvaneApp::OpenDocumentFile(const std::string& path) { OnFileOpenFile(path); }

bool CSorvaneApp::OnDDECommand(const std::string&) { return true; }

void CSorvaneApp::SaveDefaultConfiguration(const std::string& name, int count,
                                           const std::vector<std::string>& libraries) {
    settings_->WriteProfileString(DEFAULT_CONFIGURATION, "szConfiguration", name);
    settings_->WriteProfileInt(DEFAULT_CONFIGURATION, "nSorvaneDll", count);
    for (int i = 1; i <= count && i < static_cast<int>(libraries.size()); ++i)
        settings_->WriteProfileString(DEFAULT_CONFIGURATION, "szSorvaneDll" + std::to_string(i),
                                      libraries[static_cast<std::size_t>(i)]);
}

void CSorvaneApp::SetSystemDefaultConfiguration() {
    const std::vector<std::string> libraries{"", SORVANE_DEFAULT_LIBRARY};
    SaveDefaultConfiguration(SORVANE_DEFAULT_CONFIGURATION, 1, libraries);
    if (main_frame_ != nullptr)
        main_frame_->CreateSorvaneProject(SORVANE_DEFAULT_CONFIGURATION, 1, libraries, ProjectPath);
}
