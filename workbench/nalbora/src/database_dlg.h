// The set-up database dialog: catalogues and their items, with the current
// band window's set-up stored into an item or loaded back from one.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QListWidget;
class QPlainTextEdit;

namespace wbshared {
class SetupDatabase;
}

namespace nalbora {

class CTBandsFrm;

class CDatabaseNlbDlg : public QDialog {
    Q_OBJECT
public:
    CDatabaseNlbDlg(CTBandsFrm& window, const wbshared::SetupDatabase& database);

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

    CTBandsFrm& window_;
    const wbshared::SetupDatabase& database_;
    QString setup_title_;
    QListWidget* catalogues_;
    QListWidget* items_;
    QPlainTextEdit* comment_;
};

}  // namespace nalbora
