// The two "Spectral Function Visualization" dialogs and their
// drawing-options tree (the workbenches' shared tree control over the
// view's SpectralOptions): "Data Table" with the table's name, "Plot Pages"
// with pages and their graphs, and "Property" with the eight functions the
// user drags onto a page to add a graph.  "&Visualize Using Currently
// Selected Options" reads the result, hands the nine-column table and the
// tree's pages to the scene workbench.
#pragma once

#include <QDialog>

#include <string>

#include "kestiva_views/spectral_options.h"
#include "kestiva_views/spectral_records.h"
#include "wbshared/help_dialog.h"

class QLineEdit;
class QPushButton;

namespace wbshared {
class ResultTreeCtrl;
}

namespace kestiva {

// The spectral-function dialog's help entry: F1 on any of its fields opens it.
inline constexpr int kSpectralDialogHelpId = 9710;

class CVisualizeMatrElsCtrl : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    CVisualizeMatrElsCtrl(views::ResultKind kind, QWidget* parent = nullptr);

    // Sizes the result and proposes its limits; a new file resets the tree.
    // False (after a message) when the file holds no data section.
    bool LoadResultFile(const std::string& file, const std::string& setup_name);
    // Builds and sends the table, then the pages.  False when nothing was sent.
    bool OnVisualize();

    views::ResultKind kind() const { return kind_; }
    const std::string& result_file() const { return file_; }
    int last_point() const { return nlast_; }
    wbshared::ResultTreeCtrl* tree_ctrl() const { return tree_; }
    views::SpectralOptions& options() { return options_; }
    QLineEdit* wmin_edit() const { return wmin_; }
    QLineEdit* wmax_edit() const { return wmax_; }
    QLineEdit* representation_edit() const { return representation_; }
    QLineEdit* spin_edit() const { return spin_; }
    QPushButton* visualize_button() const { return visualize_; }

private:
    views::ResultKind kind_;
    std::string file_;
    int nlast_ = -1;
    views::SpectralOptions options_;
    wbshared::ResultTreeCtrl* tree_;
    QLineEdit* wmin_;
    QLineEdit* wmax_;
    QLineEdit* representation_;
    QLineEdit* spin_;
    QPushButton* visualize_;
};

}  // namespace kestiva
