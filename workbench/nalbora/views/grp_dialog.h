// The crystal-group dialog: the rotational system, the number of group
// elements, the table of elements and the picture of the operation whose
// row button the user presses.
#pragma once

#include "result_dialogs.h"
#include "views/group_file.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace nalbora {

class CVisualizeGrpDlg : public CVisualizeResultDlg {
    Q_OBJECT
public:
    CVisualizeGrpDlg(const QString& property, int kind, ViewContext context, QWidget* parent);
    // Shows the group of a group file (LoadResultFile does the same).
    void ShowGroup(const QString& path);
    void LoadResultFile(const QString& path) override { ShowGroup(path); }
    // The picture of element `row` (1-based; 0 for none selected).
    void ShowOperationBitmap(int row);

    QLineEdit* system_edit() const { return system_; }
    QLineEdit* count_edit() const { return count_; }
    QTableWidget* table() const { return table_; }
    // The number of the picture shown, 0 for none.
    int shown_picture() const { return shown_; }

private:
    QLineEdit *system_, *count_;
    QTableWidget* table_;
    QLabel* picture_;
    int shown_ = 0;
};

// The file of an operation picture in the installation: "Nalbora Data/
// Operations/op<number>.svg" under the application directory.
QString OperationPicturePath(const std::string& app_dir, int number);

}  // namespace nalbora
