/*
 * Manages tutorial projects kept as folders on disk: a catalog is a folder, a tutorial is a folder
 * inside it, and the project and its .inf comment are files in the tutorial's folder. The free
 * functions deal with names and files, and the main dialog ties them to two lists. A new catalog
 * row refills the tutorial list, which in turn refreshes the comment. Loading does not open the
 * project here: it records the file's path and a flag, then accepts the dialog.
 */
#include "frame/tutorials_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "glemmar/icon_list_box.h"
#include "lorvex/conversions.h"
#include "lorvex/paths.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

namespace fs = std::filesystem;

namespace tutorials {

namespace {
// Takes its text by value, so the caller's string keeps its case.
std::string Lower(std::string text) {
    lorvex::ConvertToLowCase(text);
    return text;
}
}  // namespace

std::string TutorialsDirectory(const std::string& install_dir) {
    std::string directory = install_dir;
    // The folder name is appended directly, so this relies on CheckPathSyntax to leave a separator
    // at the end.
    lorvex::CheckPathSyntax(directory);
    return directory + "Tutorial Projects/";
}

std::vector<std::string> ListFolders(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code overloads a missing or unreadable folder gives an empty list and not an
    // exception. An error midway ends the scan and keeps the names found so far.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        // A separate error code, so that an entry whose status cannot be read is skipped without
        // ending the whole scan.
        std::error_code status_error;
        if (it->is_directory(status_error)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no fixed order. The sort compares bytes, so "Zinc" comes before
    // "alloys".
    std::sort(names.begin(), names.end());
    return names;
}

// Titles are joined into paths that get created and, on removal, deleted with their content. A
// title of ".." would name the folder above and a '/' would reach into another one, so both are
// refused. The message is set only on refusal.
bool CheckFolderTitle(const std::string& title, std::string& message) {
    // The null character needs its own search because the character list passed to find_first_of
    // ends at its first null.
    const bool bad = title.empty() || title == "." || title == ".." ||
                     title.find_first_of("/*?[]") != std::string::npos ||
                     title.find('\0') != std::string::npos;
    if (bad)
        message = "The title \"" + title +
                  "\" cannot name a folder: it must not be empty, \".\" or \"..\", nor hold '/' or a wildcard.";
    return !bad;
}

// A file that cannot be opened gives a fixed sentence, while an empty file gives an empty text.
// Line ends are made uniform: "a\nb" and "a\r\nb" both come back as "a\r\nb\r\n".
std::string ReadComment(const std::string& comment_file) {
    std::ifstream in(comment_file, std::ios::binary);
    if (!in) return "No comments available.";
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\r\n";
    }
    return text;
}

// Compares titles after the same blank removal and lower-casing on both sides, so the file name
// need not match the folder name exactly. The extension is compared as it stands, so "Si.QVT" is
// not found. An empty result means there is no match.
std::string FindProjectFile(const std::string& tutorial_dir, const std::string& tutorial_title) {
    std::string key = tutorial_title;
    lorvex::RemoveBlanksAndContinuations(key);
    key = Lower(key);
    std::string found;
    std::error_code error;
    for (fs::directory_iterator it(tutorial_dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (!it->is_regular_file(status_error)) continue;
        const std::string name = it->path().filename().string();
        // Only the last dot separates the extension: "a.b.qvt" splits into "a.b" and "qvt". A name
        // without a dot is all title and has no extension.
        const auto dot = name.find_last_of('.');
        std::string title = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        lorvex::RemoveBlanksAndContinuations(title);
        if (Lower(title) == key && extension == "qvt") {
            std::string directory = tutorial_dir;
            lorvex::CheckPathSyntax(directory);
            found = directory + name;
        }
    }
    return found;
}

// Looks for each name inside the text, not the other way round: with the text "/data/Metals/Cu/"
// the name "Metals" is chosen. The first hit in list order wins. Without a hit the result is 0,
// even for an empty list, so the caller checks for an empty list first.
int PreselectContaining(const std::vector<std::string>& names, const std::string& text) {
    const std::string lower = Lower(text);
    for (std::size_t k = 0; k < names.size(); ++k)
        if (lower.find(Lower(names[k])) != std::string::npos) return static_cast<int>(k);
    return 0;
}

// Unlike PreselectContaining this needs the whole name to match, apart from case. It falls back to
// row 0 in the same way.
int PreselectEqual(const std::vector<std::string>& names, const std::string& text) {
    const std::string lower = Lower(text);
    for (std::size_t k = 0; k < names.size(); ++k)
        if (Lower(names[k]) == lower) return static_cast<int>(k);
    return 0;
}

}  // namespace tutorials

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Any answer other than yes, such as closing the prompt, counts as a refusal.
bool Ask(const std::string& text) {
    return platform::ask(text, platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
           platform::PromptAnswer::yes;
}

QPixmap ListBitmap(const QColor& colour, bool folder) {
    QPixmap pixmap(16, 16);
    // This green is also the colour passed to SetIcon along with the bitmap, so the two have to be
    // changed together.
    pixmap.fill(QColor(0, 128, 0));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    if (folder)
        painter.drawRect(1, 4, 13, 9);
    else
        painter.drawRect(3, 1, 9, 13);
    return pixmap;
}

}  // namespace

// ---- small dialogs --------------------------------------------------------------

namespace {
// The tutorials' help entry, for a field of these dialogs that has none.
constexpr int kTutorialsHelpId = 6558;

// True only for F1 without modifiers, and only if the help request was taken. In all other cases
// the key goes on to QDialog, which keeps Enter and Escape working.
bool TakeHelp(QDialog* dialog, QKeyEvent* event) {
    return event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier &&
           platform::ui::RequestControlHelp(dialog, event);
}
}  // namespace

void CNewCatalogTutDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeHelp(this, event)) QDialog::keyPressEvent(event);
}

void CNewCatalogItemTutDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeHelp(this, event)) QDialog::keyPressEvent(event);
}

void CTutorialsDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeHelp(this, event)) QDialog::keyPressEvent(event);
}

CNewCatalogTutDlg::CNewCatalogTutDlg(QWidget* parent) : QDialog(parent) {
    platform::ui::SetControlId(this, kTutorialsHelpId);
    setWindowTitle(QStringLiteral("Adding New Projects Catalog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Specify Catalog Title:"), this));
    title_ = new QLineEdit(this);
    platform::ui::SetControlId(title_, 6572);
    layout->addWidget(title_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok accepts whatever was typed. The title is checked after the dialog closes, in
    // OnCreateCatalog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CNewCatalogTutDlg::Title() const { return title_->text(); }

CNewCatalogItemTutDlg::CNewCatalogItemTutDlg(QWidget* parent, const QString& project_title,
                                             const QString& catalog_title)
    : QDialog(parent) {
    platform::ui::SetControlId(this, kTutorialsHelpId);
    setWindowTitle(QStringLiteral("Adding New Tutorial Project"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Add project %1 to the catalog %2?").arg(project_title, catalog_title), this));
    layout->addWidget(new QLabel(QStringLiteral("Specify New Item Title:"), this));
    // The field starts with the project's own title, selected in full, so that typing replaces it
    // and Ok keeps it.
    title_ = new QLineEdit(project_title, this);
    platform::ui::SetControlId(title_, 6567);
    title_->selectAll();
    layout->addWidget(title_);
    auto* group = new QGroupBox(QStringLiteral("Comment"), this);
    comment_ = new QPlainTextEdit(group);
    platform::ui::SetControlId(comment_, 6570);
    (new QVBoxLayout(group))->addWidget(comment_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CNewCatalogItemTutDlg::Title() const { return title_->text(); }
QString CNewCatalogItemTutDlg::Comment() const { return comment_->toPlainText(); }

// ---- the catalogue dialog --------------------------------------------------------

CTutorialsDlg::CTutorialsDlg(CSorvaneApp& app, QWidget* parent) : QDialog(parent), app_(app) {
    platform::ui::SetControlId(this, kTutorialsHelpId);
    setObjectName(QStringLiteral("TutorialsDialog"));
    setWindowTitle(QStringLiteral("Tutorials"));
    auto* layout = new QGridLayout(this);

    auto* current_row = new QHBoxLayout;
    current_row->addWidget(new QLabel(QStringLiteral("Current Project"), this));
    current_ = new QLabel(this);
    platform::ui::SetControlId(current_, 6568);
    current_row->addWidget(current_, 1);
    layout->addLayout(current_row, 0, 0, 1, 2);

    auto* catalog_group = new QGroupBox(QStringLiteral("Available Catalogs"), this);
    auto* catalog_layout = new QVBoxLayout(catalog_group);
    catalogs_ = new glemmar::CIconListBox(catalog_group);
    catalogs_->SetIcon(ListBitmap(QColor(255, 224, 128), true), glemmar::RGB(0, 128, 0));
    platform::ui::SetControlId(catalogs_, 6561);
    catalog_layout->addWidget(catalogs_);
    auto* create = new QPushButton(QStringLiteral("&Create New..."), catalog_group);
    auto* remove_catalog = new QPushButton(QStringLiteral("&Remove..."), catalog_group);
    auto* catalog_buttons = new QHBoxLayout;
    catalog_buttons->addWidget(create);
    catalog_buttons->addWidget(remove_catalog);
    catalog_layout->addLayout(catalog_buttons);
    layout->addWidget(catalog_group, 1, 0);

    auto* tutorial_group = new QGroupBox(QStringLiteral("Catalog Content:"), this);
    auto* tutorial_layout = new QVBoxLayout(tutorial_group);
    tutorials_ = new glemmar::CIconListBox(tutorial_group);
    tutorials_->SetIcon(ListBitmap(QColor(255, 255, 255), false), glemmar::RGB(0, 128, 0));
    platform::ui::SetControlId(tutorials_, 6559);
    tutorial_layout->addWidget(tutorials_);
    auto* load = new QPushButton(QStringLiteral("&Load Tutorial..."), tutorial_group);
    auto* remove_tutorial = new QPushButton(QStringLiteral("&Remove..."), tutorial_group);
    auto* tutorial_buttons = new QHBoxLayout;
    tutorial_buttons->addWidget(load);
    tutorial_buttons->addWidget(remove_tutorial);
    tutorial_layout->addLayout(tutorial_buttons);
    layout->addWidget(tutorial_group, 1, 1);

    auto* comment_group = new QGroupBox(QStringLiteral("Comment"), this);
    comment_ = new QPlainTextEdit(comment_group);
    // Comments are only shown here; a new one is typed in the dialog for adding an item.
    comment_->setReadOnly(true);
    platform::ui::SetControlId(comment_, 6571);
    (new QVBoxLayout(comment_group))->addWidget(comment_);
    layout->addWidget(comment_group, 2, 0, 1, 2);

    auto* bottom = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("&Add to Catalog"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    bottom->addWidget(add);
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom, 3, 0, 1, 2);

    connect(create, &QPushButton::clicked, this, [this] { OnCreateCatalog(); });
    connect(remove_catalog, &QPushButton::clicked, this, [this] { OnRemoveCatalog(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadTutorial(); });
    connect(remove_tutorial, &QPushButton::clicked, this, [this] { OnRemoveTutorial(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddToCatalog(); });
    // Close rejects the dialog, while OnLoadTutorial accepts it, so the dialog's result tells the
    // two apart.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // These two connections drive the refresh when the user moves through the lists. Code that
    // fills a list itself blocks the list's signals to keep them from firing for each row.
    connect(catalogs_, &QListWidget::currentRowChanged, this, [this] { FillTutorialList(); });
    connect(tutorials_, &QListWidget::currentRowChanged, this, [this] { ShowComment(); });

    // Must come last, since it fills the widgets created above.
    OnInitDialog();
}

CTutorialsDlg::~CTutorialsDlg() = default;

// Worked out afresh on each call, so a changed InstallDir takes effect at once.
std::string CTutorialsDlg::TutorialsDirectory() const { return tutorials::TutorialsDirectory(app_.InstallDir); }

QString CTutorialsDlg::CommentText() const { return comment_->toPlainText(); }

// An empty string stands for no selection, and the methods that use it return early on that.
// SelectedTutorial follows the same rule.
std::string CTutorialsDlg::SelectedCatalog() const {
    QListWidgetItem* item = catalogs_->currentItem();
    return item != nullptr ? item->text().toStdString() : std::string();
}

std::string CTutorialsDlg::SelectedTutorial() const {
    QListWidgetItem* item = tutorials_->currentItem();
    return item != nullptr ? item->text().toStdString() : std::string();
}

void CTutorialsDlg::OnInitDialog() {
    current_->setText(Q(app_.ProjectTitle));
    // Keeps the new rows and the preselection from starting a refill each; FillTutorialList is
    // called once by hand below. The block covers only the catalog list and lasts to the end of
    // this method.
    const QSignalBlocker block(catalogs_);
    catalogs_->clear();
    const std::vector<std::string> names = tutorials::ListFolders(TutorialsDirectory());
    for (const std::string& name : names) catalogs_->addItem(Q(name));
    if (names.empty()) return;
    // A project that is stored inside a catalog has that catalog's name in its directory, so its
    // own catalog opens selected. Otherwise the first one does.
    catalogs_->setCurrentRow(tutorials::PreselectContaining(names, app_.ProjectDir));
    FillTutorialList();
    std::vector<std::string> items;
    for (int k = 0; k < tutorials_->count(); ++k) items.push_back(tutorials_->item(k)->text().toStdString());
    if (!items.empty()) {
        // Replaces the first row chosen by FillTutorialList with the tutorial named like the
        // current project, if there is one.
        tutorials_->setCurrentRow(tutorials::PreselectEqual(items, app_.ProjectTitle));
        ShowComment();
    }
}

void CTutorialsDlg::FillTutorialList() {
    const std::string catalog = SelectedCatalog();
    if (catalog.empty()) return;
    {
        // The blocker ends with this inner block, so the comment is loaded once, after the list is
        // complete, and not on each change of row.
        const QSignalBlocker block(tutorials_);
        tutorials_->clear();
        for (const std::string& name : tutorials::ListFolders(TutorialsDirectory() + catalog))
            tutorials_->addItem(Q(name));
        if (tutorials_->count() > 0) tutorials_->setCurrentRow(0);
    }
    ShowComment();
}

void CTutorialsDlg::ShowComment() {
    const std::string catalog = SelectedCatalog();
    const std::string tutorial = SelectedTutorial();
    if (catalog.empty() || tutorial.empty()) return;
    // The comment file has the same name as its folder: catalog "Metals" and tutorial "Cu" give
    // "Metals/Cu/Cu.inf" below the tutorials folder.
    const std::string file = TutorialsDirectory() + catalog + "/" + tutorial + "/" + tutorial + ".inf";
    comment_->setPlainText(Q(tutorials::ReadComment(file)));
}

void CTutorialsDlg::OnCreateCatalog() {
    QString typed;
    // If catalog_asker_ is set, it supplies the title in place of the dialog, and a false return
    // counts as a cancel.
    if (catalog_asker_) {
        if (!catalog_asker_(typed)) return;
    } else {
        CNewCatalogTutDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        typed = dialog.Title();
    }
    const std::string title = typed.toStdString();
    std::string message;
    if (!tutorials::CheckFolderTitle(title, message)) {
        platform::ask(message, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    std::error_code error;
    // The tutorials folder itself may not exist yet. The error is not looked at, because CreateDir
    // on the next line decides whether to go on.
    fs::create_directories(TutorialsDirectory(), error);
    if (lorvex::CreateDir(TutorialsDirectory() + title) != 0) return;
    // The new catalog goes to the end of the list and takes its sorted place when the dialog is
    // next opened.
    catalogs_->addItem(typed);
}

void CTutorialsDlg::OnRemoveCatalog() {
    const std::string catalog = SelectedCatalog();
    std::string message;
    // The check is repeated for a name that came from the disk, because everything below the
    // resulting path is deleted. An empty name would point at the tutorials folder itself. A
    // folder with '[' in its name is listed but not removed here.
    if (catalog.empty() || !tutorials::CheckFolderTitle(catalog, message)) return;
    if (!Ask("Are You sure to remove catalog  " + catalog + " and all its content?")) return;
    const std::string path = TutorialsDirectory() + catalog;
    // Non-zero means success here, the opposite of CreateDir, where it is treated as failure.
    if (lorvex::RemoveDirAndContent(path) != 0) {
        // takeItem only detaches the row and hands it to the caller, so it has to be deleted here.
        delete catalogs_->takeItem(catalogs_->currentRow());
        tutorials_->clear();
    } else {
        platform::ask("Cannot remove directory " + path + ". It maybe not empty.", platform::PromptKind::ok,
                      platform::PromptSeverity::warning);
    }
}

void CTutorialsDlg::OnRemoveTutorial() {
    const std::string catalog = SelectedCatalog();
    const std::string tutorial = SelectedTutorial();
    std::string message;
    // Both names become parts of the path to be deleted. An empty tutorial name would leave the
    // path of the whole catalog, so either name failing its check ends the method.
    if (catalog.empty() || tutorial.empty() || !tutorials::CheckFolderTitle(catalog, message) ||
        !tutorials::CheckFolderTitle(tutorial, message))
        return;
    if (!Ask("Remove Item " + tutorial + " from the catalog " + catalog + "?")) return;
    const std::string path = TutorialsDirectory() + catalog + "/" + tutorial;
    if (lorvex::RemoveDirAndContent(path) != 0) {
        delete tutorials_->takeItem(tutorials_->currentRow());
    } else {
        platform::ask("Cannot remove directory " + path + ". It maybe not empty.", platform::PromptKind::ok,
                      platform::PromptSeverity::warning);
    }
}

void CTutorialsDlg::OnAddToCatalog() {
    // Read before a dialog opens, and used from then on as the target of the new item.
    const std::string catalog = SelectedCatalog();
    if (catalog.empty()) return;
    QString typed_title;
    QString typed_comment;
    if (item_asker_) {
        // The asker receives the project's title as its starting value, just as the dialog does,
        // and may change it in place.
        typed_title = Q(app_.ProjectTitle);
        if (!item_asker_(typed_title, typed_comment)) return;
    } else {
        CNewCatalogItemTutDlg dialog(this, Q(app_.ProjectTitle), Q(catalog));
        if (dialog.exec() != QDialog::Accepted) return;
        typed_title = dialog.Title();
        typed_comment = dialog.Comment();
    }
    const std::string title = typed_title.toStdString();
    std::string message;
    if (!tutorials::CheckFolderTitle(title, message)) {
        platform::ask(message, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    const std::string directory = TutorialsDirectory() + catalog + "/" + title;
    // With the title "Cu" in the catalog "Metals" the project goes into "Metals/Cu/", in a file
    // called "Cu" plus the project extension.
    const std::string project_file = directory + "/" + title + "." + SORVANE_PROJECT_EXT;
    std::error_code error;
    bool created = false;
    if (fs::is_directory(directory, error)) {
        // The store replaces an existing project file in one step; deleting
        // it first would lose the tutorial when the store fails.
        if (!Ask("Directory already exists. Overwrite existing files?")) return;
    } else {
        if (lorvex::CreateDir(directory) != 0) return;
        // Remembered so that a row is added only for a new folder; a folder being overwritten is
        // listed already.
        created = true;
    }
    // The old path is saved because the project takes on its new path before it is stored, and the
    // branch below has to restore it if the store fails.
    const std::string previous_path = app_.ProjectPath;
    app_.SetProjectPath(project_file);
    if (app_.MainFrame() != nullptr && !app_.MainFrame()->StoreSorvaneProject(app_.ProjectPath)) {
        // The copy was not written: the project stays where it was.
        if (previous_path == SORVANE_UNTITLED_PATH)
            app_.ResetProjectPath();
        else
            app_.SetProjectPath(previous_path);
    }
    if (created) tutorials_->addItem(typed_title);
    // Without a typed comment no file is written, so overwriting a tutorial leaves its earlier
    // comment in place.
    if (!typed_comment.isEmpty()) {
        const std::string comment_file = directory + "/" + title + ".inf";
        // A failure to write the comment is shown to the user, but does not undo the project
        // stored before it.
        try {
            platform::replace_file_atomically(comment_file, typed_comment.toStdString());
        } catch (const std::exception& failure) {
            platform::ask(failure.what(), platform::PromptKind::ok, platform::PromptSeverity::warning);
        }
    }
    const QSignalBlocker block(tutorials_);
    if (tutorials_->count() > 0) tutorials_->setCurrentRow(0);
}

void CTutorialsDlg::OnLoadTutorial() {
    const std::string catalog = SelectedCatalog();
    const std::string tutorial = SelectedTutorial();
    if (catalog.empty() || tutorial.empty()) return;
    if (!Ask("Load project " + tutorial + " from the catalog " + catalog)) return;
    project_file_path_.clear();
    project_file_path_ = tutorials::FindProjectFile(TutorialsDirectory() + catalog + "/" + tutorial, tutorial);
    // Without a matching project file the dialog stays open and the load flag is left as it was.
    if (project_file_path_.empty()) return;
    // The flag and the path must both be set before accept() ends the dialog, as they are its
    // result.
    load_flag_ = 1;
    accept();
}
