#pragma once
// Two small dialogs of the data tables: the column chooser ("Choose
// Column"), which picks one column of any table by its "table::column"
// entry, and "More Columns/Rows", which asks how many to add.

#include <QDialog>

#include <string>

class QLineEdit;
class QSpinBox;

namespace trevik {

class CColumnList;
class CTrevikFrame;

class CChooseColumnDlg : public QDialog {
    Q_OBJECT
public:
    // role: the role of the columns offered (-1: all); preset: the entry
    // selected at first.
    CChooseColumnDlg(CTrevikFrame& workbench, int role, const std::string& preset, QWidget* parent = nullptr);
    const std::string& chosen() const { return chosen_; }
    CColumnList* list() const { return list_; }

private:
    CColumnList* list_;
    std::string chosen_;
};

class CMoreColumnsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMoreColumnsDlg(QWidget* parent = nullptr);
    // The number typed; an empty edit counts as 1.
    int count() const { return count_; }
    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_;
    int count_ = 0;
};

}  // namespace trevik
