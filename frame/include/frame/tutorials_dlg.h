#pragma once
// The tutorials catalogue: catalogues are folders under the installation's
// "Tutorial Projects" folder, each tutorial a folder in a catalogue holding
// one project file (<title>.qvt) and an optional comment (<title>.inf).
// CTutorialsDlg lists both levels, shows comments, creates and removes
// catalogues, saves the current project as a new tutorial, removes
// tutorials and picks a tutorial's project for the application to open.
//
// Titles that users type become folder names: an empty title, one holding
// '/', a wildcard, or one that is "." or ".." is refused before anything
// is stored or removed.

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class CSorvaneApp;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
namespace glemmar {
class CIconListBox;
}

namespace tutorials {

// <installation>/Tutorial Projects/ (with a trailing '/').
std::string TutorialsDirectory(const std::string& install_dir);
// The sub-folders of a folder, sorted; none for a missing folder.
std::vector<std::string> ListFolders(const std::string& directory);
// True when the title may name a folder of its own; otherwise false with
// the message to show.
bool CheckFolderTitle(const std::string& title, std::string& message);
// The comment file read line by line, each line followed by CR LF; "No
// comments available." when there is none.
std::string ReadComment(const std::string& comment_file);
// The project file of a tutorial folder: the plain file whose title,
// blanks removed and lower-cased, equals the key made the same way from the
// tutorial title and whose extension is exactly "qvt" (the last match
// wins); empty when there is none.
std::string FindProjectFile(const std::string& tutorial_dir, const std::string& tutorial_title);
// The index of the first name whose lower-cased form occurs in the
// lower-cased text (contains) or equals it (equals); 0 when none does.
int PreselectContaining(const std::vector<std::string>& names, const std::string& text);
int PreselectEqual(const std::vector<std::string>& names, const std::string& text);

}  // namespace tutorials

// "Adding New Projects Catalog": asks for a catalogue title.
class CNewCatalogTutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewCatalogTutDlg(QWidget* parent);
    QString Title() const;

protected:
    // F1 on a field opens its help entry (the tutorials' where it has none).
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* title_;
};

// "Adding New Tutorial Project": asks for a tutorial title and comment.
class CNewCatalogItemTutDlg : public QDialog {
    Q_OBJECT
public:
    CNewCatalogItemTutDlg(QWidget* parent, const QString& project_title, const QString& catalog_title);
    QString Title() const;
    QString Comment() const;

protected:
    // F1 on a field opens its help entry (the tutorials' where it has none).
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* title_;
    QPlainTextEdit* comment_;
};

class CTutorialsDlg : public QDialog {
    Q_OBJECT
public:
    CTutorialsDlg(CSorvaneApp& app, QWidget* parent);
    ~CTutorialsDlg() override;

    // The result the application reads after the dialog has closed.
    int LoadFlag() const noexcept { return load_flag_; }
    const std::string& ProjectFilePath() const noexcept { return project_file_path_; }

    // Tests answer the two small dialogs: each returns false for Cancel.
    using CatalogTitleAsker = std::function<bool(QString& title)>;
    using ItemAsker = std::function<bool(QString& title, QString& comment)>;
    void SetCatalogTitleAsker(CatalogTitleAsker asker) { catalog_asker_ = std::move(asker); }
    void SetItemAsker(ItemAsker asker) { item_asker_ = std::move(asker); }

    // The handlers.
    void OnInitDialog();
    void FillTutorialList();
    void ShowComment();
    void OnCreateCatalog();
    void OnRemoveCatalog();
    void OnRemoveTutorial();
    void OnAddToCatalog();
    void OnLoadTutorial();

    glemmar::CIconListBox* CatalogList() const noexcept { return catalogs_; }
    glemmar::CIconListBox* TutorialList() const noexcept { return tutorials_; }
    QString CommentText() const;
    std::string TutorialsDirectory() const;

protected:
    // F1 on a field opens its help entry (the tutorials' where it has none).
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string SelectedCatalog() const;
    std::string SelectedTutorial() const;

    CSorvaneApp& app_;
    int load_flag_ = 0;
    std::string project_file_path_;
    QLabel* current_ = nullptr;
    glemmar::CIconListBox* catalogs_ = nullptr;
    glemmar::CIconListBox* tutorials_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    CatalogTitleAsker catalog_asker_;
    ItemAsker item_asker_;
};
