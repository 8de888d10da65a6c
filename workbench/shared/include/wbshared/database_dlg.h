// The set-up database dialog of the workbenches: catalogues and their
// items, with the current window's set-up stored into an item or loaded
// back from one.  The window's kind comes as texts and its store and load
// as calls, so one dialog serves every workbench.
#pragma once

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace wbshared {

class SetupDatabase;

// What the dialog shows and calls for the window that opened it.
struct DatabaseWindow {
    QString object_name;   // the dialog's object name
    QString window_label;  // "Current Bands Window:", "Current DMFT Window:"
    std::string title;     // the window's title (its blanks are removed)
    std::function<bool(const std::filesystem::path& folder, const std::string& item)> store;
    std::function<bool(std::vector<std::filesystem::path> files)> load;
    // The extensions of the set-up file of this kind of window and of the
    // other workbench's (".ini", ".mdl"): the catalogues list no item that
    // holds only the other kind's set-up, since this window cannot load it.
    std::string setup_extension, other_extension;
};

class CDatabaseDlg : public QDialog {
    Q_OBJECT
public:
    CDatabaseDlg(QWidget* parent, const SetupDatabase& database, DatabaseWindow window);

    QListWidget* catalogue_list() const { return catalogues_; }
    QListWidget* item_list() const { return items_; }
    QPlainTextEdit* comment() const { return comment_; }

    // Where the dialog asks for titles; tests replace them.
    static std::function<bool(QWidget*, QString&)> ask_catalogue_title;
    static std::function<bool(QWidget*, const QString& prompt, QString& title, QString& comment)> ask_item;

    void OnCreateCatalogue();
    void OnRemoveCatalogue();
    void OnAddToCatalogue();
    void OnRemoveItem();
    void OnLoadData();

private:
    void fill_catalogues();
    void fill_items();
    void show_comment();
    QString catalogue() const;
    QString item() const;

    const SetupDatabase& database_;
    DatabaseWindow window_;
    QString setup_title_;
    QListWidget* catalogues_;
    QListWidget* items_;
    QPlainTextEdit* comment_;
};

}  // namespace wbshared
