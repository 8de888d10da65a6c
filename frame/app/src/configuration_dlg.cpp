#include "frame/configuration_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "lorvex/conversions.h"
#include "lorvex/paths.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

namespace {

void Exclaim(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

// A report of what was done, no warning.
void Inform(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::information);
}

QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    platform::ui::SetControlId(button, id);
    return button;
}

// The configuration name stands in the title as a separate word when the
// characters around it are not letters, digits or '_'.
bool ReplaceWord(std::string& text, const std::string& word, const std::string& replacement) {
    bool found = false;
    std::size_t from = 0;
    const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    while ((from = text.find(word, from)) != std::string::npos) {
        const bool left = from == 0 || !is_word(text[from - 1]);
        const bool right = from + word.size() >= text.size() || !is_word(text[from + word.size()]);
        if (left && right) {
            text.replace(from, word.size(), replacement);
            from += replacement.size();
            found = true;
        } else {
            from += 1;
        }
    }
    return found;
}

}  // namespace

CConfigurationDlg::CConfigurationDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame) {
    setObjectName(QStringLiteral("ConfigurationDialog"));
    setWindowTitle(QStringLiteral("Configuration"));
    platform::ui::SetControlId(this, 6507);  // the dialog's own help entry
    auto* layout = new QVBoxLayout(this);

    auto* name_group = new QGroupBox(QStringLiteral("&Configuration Name:"), this);
    name_ = new QLineEdit(name_group);
    name_->setEnabled(false);
    platform::ui::SetControlId(name_, 6509);
    (new QVBoxLayout(name_group))->addWidget(name_);
    layout->addWidget(name_group);

    auto* list_group = new QGroupBox(QStringLiteral("&Mounted Dll Window Managers:"), this);
    auto* list_layout = new QHBoxLayout(list_group);
    list_ = new QListWidget(list_group);
    list_->setSortingEnabled(true);
    platform::ui::SetControlId(list_, 6508);
    list_layout->addWidget(list_);
    auto* buttons = new QVBoxLayout;
    QPushButton* mount = Button(QStringLiteral("&Mount Dll..."), 6510, list_group);
    QPushButton* dismount = Button(QStringLiteral("&Dismount Dll"), 6511, list_group);
    QPushButton* set_default = Button(QStringLiteral("Set As &Default"), 6512, list_group);
    QPushButton* reset = Button(QStringLiteral("&Reset..."), 6513, list_group);
    for (QPushButton* b : {mount, dismount, set_default, reset}) buttons->addWidget(b);
    buttons->addStretch();
    list_layout->addLayout(buttons);
    layout->addWidget(list_group);

    auto* scratch_group = new QGroupBox(QStringLiteral("&Path to Scratch Directory:"), this);
    auto* scratch_layout = new QHBoxLayout(scratch_group);
    scratch_ = new QLineEdit(scratch_group);
    platform::ui::SetControlId(scratch_, 6514);
    QPushButton* apply = Button(QStringLiteral("A&pply"), 6516, scratch_group);
    scratch_layout->addWidget(scratch_);
    scratch_layout->addWidget(apply);
    layout->addWidget(scratch_group);

    auto* close_row = new QHBoxLayout;
    close_row->addStretch();
    QPushButton* close = Button(QStringLiteral("Close"), 2, this);
    close_row->addWidget(close);
    layout->addLayout(close_row);

    connect(mount, &QPushButton::clicked, this, [this] { OnMountDll(); });
    connect(dismount, &QPushButton::clicked, this, [this] { OnDismountDll(); });
    connect(set_default, &QPushButton::clicked, this, [this] { OnSetAsDefault(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApplyScratchDirectory(); });
    connect(scratch_, &QLineEdit::returnPressed, this, [this] { OnApplyScratchDirectory(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { OnConfigurationNameChange(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CConfigurationDlg::~CConfigurationDlg() = default;

void CConfigurationDlg::OnInitDialog() { inactive_ = false; }

void CConfigurationDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && platform::ui::RequestControlHelp(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void CConfigurationDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
}

void CConfigurationDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    Refresh();
}

void CConfigurationDlg::reject() { hide(); }

void CConfigurationDlg::Refresh() {
    list_->clear();
    for (int i = 1; i <= frame_.GetPluginCount(); ++i)
        list_->addItem(QString::fromStdString(frame_.GetPlugin(i).library_file));
    const QString name = QString::fromStdString(frame_.GetConfigurationName());
    if (name_->text() != name)
        name_->setText(name);
    scratch_->setText(QString::fromStdString(frame_.App().TmpDir));
}

namespace {

// The window-manager plug-ins of the installation's module folder: its
// modules less the shared libraries the programs link (named lib*.so by the
// linker's rule) and the special-functions library, which the project's
// function table loads.
QStringList PluginModuleNames() {
    QStringList names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(platform::module_directory(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->path().extension() != ".so" || name.rfind("lib", 0) == 0) continue;
        if (QString::fromStdString(it->path().stem().string()).compare(QLatin1String("Zorbels"), Qt::CaseInsensitive) == 0)
            continue;
        if (!it->is_regular_file(error)) continue;
        names << QString::fromStdString(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

}  // namespace

void CConfigurationDlg::OnConfigurationNameChange() {
    const std::string new_name = name_->text().toStdString();
    const std::string old_name = frame_.GetConfigurationName();
    // Rewriting the same name changes nothing (and marks nothing modified).
    if (new_name == old_name) return;
    std::string title = frame_.windowTitle().toStdString();
    if (!old_name.empty()) {
        if (!ReplaceWord(title, old_name, new_name)) return;
    } else {
        title = new_name + " " + title;
    }
    frame_.SetConfigurationName(new_name);
    frame_.SetLockedTitle(QString::fromStdString(title));
    frame_.SetProjectModified();
}

void CConfigurationDlg::OnMountDll() {
    if (inactive_) return;
    CSorvaneApp& app = frame_.App();
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    const QStringList plugins = PluginModuleNames();
    request.filter = plugins.isEmpty() ? QStringLiteral("Plug-in Modules (*.so)|*.so|All Files (*.*)|*.*||")
                                       : QStringLiteral("Plug-in Modules (%1)|%2|All Files (*.*)|*.*||")
                                             .arg(plugins.join(' '), plugins.join(';'));
    std::string modules = platform::module_directory().string();
    lorvex::CheckPathSyntax(modules);
    request.initial_dir = QString::fromStdString(modules);
    for (;;) {
        const std::optional<std::string> chosen = app.AskFileName(request);
        if (!chosen) return;
        std::string directory, name, title, extension;
        lorvex::GetPathAndName(*chosen, directory, name);
        lorvex::GetTitleAndExtension(name, title, extension);
        std::string path = *chosen;
        if (extension.empty()) {
            name += ".so";
            path += ".so";
        }
        if (title.empty()) {
            Exclaim("Wrong file name.");
            continue;
        }
        if (lorvex::ChangeDir(directory.empty() ? std::string("./") : directory) != 0) {
            Exclaim("Cannot find the directory " + directory);
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            Exclaim("File not found.");
            continue;
        }
        // Plug-ins are mounted by logical name, and a logical name stands
        // for a module of the installation: a module elsewhere could not be
        // found again when the project is opened.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!std::filesystem::equivalent(folder.empty() ? "." : folder, platform::module_directory(), error)) {
            Exclaim("Only plug-ins installed in " + modules + " can be mounted.");
            continue;
        }
        std::string logical = title + ".dll";
        frame_.CreateSorvaneDll(logical);
        Refresh();
        return;
    }
}

void CConfigurationDlg::OnDismountDll() {
    if (inactive_) return;
    QListWidgetItem* item = list_->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    if (platform::ask("This may destroy current configuration. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes)
        return;
    frame_.RemoveSorvaneDll(item->text().toStdString());
    Refresh();
}

void CConfigurationDlg::OnSetAsDefault() {
    if (inactive_) return;
    const std::string name = name_->text().toStdString();
    if (platform::ask("The current configuration will be stored in the registry section.",
                      platform::PromptKind::ok_cancel, platform::PromptSeverity::warning) != platform::PromptAnswer::ok)
        return;
    std::vector<std::string> libraries(1);
    for (int k = 0; k < list_->count(); ++k) libraries.push_back(list_->item(k)->text().toStdString());
    frame_.App().SaveDefaultConfiguration(name, list_->count(), libraries);
    Inform("Stored.");
    Refresh();
}

void CConfigurationDlg::OnReset() {
    if (inactive_) return;
    if (platform::ask("Reset to system default configuration?", platform::PromptKind::ok_cancel,
                      platform::PromptSeverity::question) != platform::PromptAnswer::ok)
        return;
    frame_.App().SetSystemDefaultConfiguration();
    Inform("System default stored in the registry.");
    Refresh();
}

void CConfigurationDlg::OnApplyScratchDirectory() {
    if (inactive_) return;
    std::string directory = scratch_->text().trimmed().toStdString();
    std::error_code error;
    if (directory.empty() || !std::filesystem::is_directory(directory, error) ||
        ::access(directory.c_str(), W_OK | X_OK) != 0) {
        platform::ask("The scratch directory \"" + directory + "\" does not exist or is not writable.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    lorvex::CheckPathSyntax(directory);
    frame_.ResetTmpDir(directory);
    Refresh();
}
