#pragma once
// "Import ASCII": the user describes the layout of a text file of numbers
// (records to skip, size, numbers per cell, optional header records) and
// the dialog reads it; on success it closes with OK and holds the table
// read.  A read error says "File read error!" and the dialog stays open.

#include <QDialog>

#include <string>

#include "trevik/ascii_table.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace trevik {

class CImportTableDlg : public QDialog {
    Q_OBJECT
public:
    CImportTableDlg(const std::string& path, QWidget* parent = nullptr);

    const AsciiImportResult& result() const { return result_; }
    AsciiImportSettings& settings() { return settings_; }

    // The buttons' actions.
    void ImportNow();
    void CountRows();

    QCheckBox* read_size() const { return read_size_; }
    QCheckBox* read_counts() const { return read_counts_; }
    QCheckBox* read_titles() const { return read_titles_; }
    QCheckBox* read_roles() const { return read_roles_; }
    QLineEdit* skip_edit() const { return skip_; }
    QLineEdit* rows_edit() const { return rows_; }
    QLineEdit* columns_edit() const { return columns_; }
    QLineEdit* argument_count_edit() const { return argument_count_; }
    QLineEdit* other_count_edit() const { return other_count_; }
    QPushButton* import_button() const { return import_; }

private:
    void Show(QLineEdit* edit, int value);
    void Take(QLineEdit* edit, int& field);
    void ApplyCheckRules();

    std::string path_;
    AsciiImportSettings settings_;
    AsciiImportResult result_;
    bool initialising_ = true;
    QCheckBox *read_size_, *read_counts_, *read_titles_, *read_roles_;
    QLineEdit *skip_, *rows_, *columns_, *argument_count_, *other_count_;
    QPushButton* import_;
};

}  // namespace trevik
