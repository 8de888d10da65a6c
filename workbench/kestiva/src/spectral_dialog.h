// The two "Spectral Function Visualization" dialogs and their
// drawing-options tree: "Data Table" with the table's name, "Plot Pages"
// with pages and their graphs, and "Spectral Functions" with the eight
// functions the user drags onto a page to add a graph.  "&Visualize Using
// Currently Selected Options" reads the result, hands the nine-column table
// and the tree's pages to the scene workbench.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include <string>

#include "kestiva_views/spectral_records.h"

class QLineEdit;
class QPushButton;

namespace kestiva {

class CSpectralOptionsTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSpectralOptionsTree(QWidget* parent = nullptr);

    void Reset(const views::SpectralTree& tree, views::ResultKind kind);
    views::SpectralTree Tree() const;
    QTreeWidgetItem* data_root() const { return data_root_; }
    QTreeWidgetItem* pages_root() const { return pages_root_; }
    QTreeWidgetItem* functions_root() const { return functions_root_; }
    // Adds a graph of function f (0..7) to a page, numbered after the
    // page's graphs.
    QTreeWidgetItem* AddGraph(QTreeWidgetItem* page, int function);
    QTreeWidgetItem* AddPage(const QString& name);
    // What a drop of `dragged` on `target` does: a function or a graph
    // onto a page (or beside a graph) adds or moves a graph, a page moves
    // among the pages; anything else is refused (false).
    bool DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Kind { k_data_root, k_table, k_pages_root, k_page, k_graph, k_functions_root, k_function };
    static Kind kind_of(const QTreeWidgetItem* item);
    bool accepts(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;

    views::ResultKind kind_ = views::ResultKind::imw;
    QTreeWidgetItem* data_root_ = nullptr;
    QTreeWidgetItem* pages_root_ = nullptr;
    QTreeWidgetItem* functions_root_ = nullptr;
};

class CVisualizeMatrElsCtrl : public QDialog {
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
    CSpectralOptionsTree* tree() const { return tree_; }
    QLineEdit* wmin_edit() const { return wmin_; }
    QLineEdit* wmax_edit() const { return wmax_; }
    QLineEdit* representation_edit() const { return representation_; }
    QLineEdit* spin_edit() const { return spin_; }
    QPushButton* visualize_button() const { return visualize_; }

private:
    views::ResultKind kind_;
    std::string file_;
    int nlast_ = -1;
    CSpectralOptionsTree* tree_;
    QLineEdit* wmin_;
    QLineEdit* wmax_;
    QLineEdit* representation_;
    QLineEdit* spin_;
    QPushButton* visualize_;
};

}  // namespace kestiva
