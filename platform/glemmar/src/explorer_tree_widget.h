#pragma once
// The tree control inside the explorer bar.  It reports drags, drops and
// committed label edits to its CExplorerTree and never moves items itself:
// what a drop means is decided by whoever handles the drop event.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace glemmar {

class CExplorerTree;

class ExplorerTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit ExplorerTreeWidget(CExplorerTree* owner);

    QTreeWidgetItem* ItemFromIndex(const QModelIndex& index) const { return itemFromIndex(index); }
    QModelIndex IndexFromItem(const QTreeWidgetItem* item) const { return indexFromItem(item); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The items' data, and the dragged item's name for other widgets of the
    // program (kExplorerItemFormat).
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    CExplorerTree* owner_;
    QTreeWidgetItem* dragged_ = nullptr;
};

// Reports a label that the user changed in the editor (event code 4) after
// the new text is in the item.
class ExplorerLabelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ExplorerLabelDelegate(ExplorerTreeWidget* tree, CExplorerTree* owner);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    ExplorerTreeWidget* tree_;
    CExplorerTree* owner_;
};

}  // namespace glemmar
