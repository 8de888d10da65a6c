#include "explorer_tree_widget.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QPersistentModelIndex>

#include "glemmar/explorer_tree.h"

namespace glemmar {

ExplorerTreeWidget::ExplorerTreeWidget(CExplorerTree* owner) : owner_(owner) {
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ExplorerTreeWidget::mousePressEvent(QMouseEvent* event) {
    // A right click opens the node's menu and nothing else: selecting the
    // node first would report a selection, which opens the node's
    // properties or information before the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ExplorerTreeWidget::focusInEvent(QFocusEvent* event) {
    // Qt makes the first item current when a view without a current item
    // gets the keyboard focus.  No item was chosen, so nothing is reported
    // and the view stays without a current item.
    const bool had_current = currentIndex().isValid();
    const QSignalBlocker blocker(this);
    QTreeWidget::focusInEvent(event);
    if (!had_current && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
}

void ExplorerTreeWidget::startDrag(Qt::DropActions actions) {
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr || !owner_->CanDrag(ToHandle(item))) return;
    dragged_ = item;
    QTreeWidget::startDrag(actions);
    dragged_ = nullptr;
}

QMimeData* ExplorerTreeWidget::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QMimeData* data = QTreeWidget::mimeData(items);
    if (data != nullptr && items.size() == 1)
        data->setData(QString::fromLatin1(kExplorerItemFormat),
                      QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                          QByteArray::number(reinterpret_cast<quintptr>(items.front()), 16));
    return data;
}

void ExplorerTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this && dragged_ != nullptr) event->acceptProposedAction();
    else event->ignore();
}

void ExplorerTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (event->source() == this && dragged_ != nullptr && target != nullptr &&
        owner_->CanDrop(ToHandle(dragged_), ToHandle(target))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ExplorerTreeWidget::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (event->source() != this || dragged_ == nullptr || target == nullptr) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* dragged = dragged_;
    // The view must not move or delete the item itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (owner_->CanDrop(ToHandle(dragged), ToHandle(target))) owner_->Drop(ToHandle(dragged), ToHandle(target));
}

ExplorerLabelDelegate::ExplorerLabelDelegate(ExplorerTreeWidget* tree, CExplorerTree* owner)
    : QStyledItemDelegate(tree), tree_(tree), owner_(owner) {}

void ExplorerLabelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QString before = index.data(Qt::DisplayRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    const QString after = index.data(Qt::DisplayRole).toString();
    if (after == before) return;
    // Reported once the view has closed its editor: the handler reads the
    // new label back from the tree and may rename or delete the item.
    const QPersistentModelIndex edited(index);
    QMetaObject::invokeMethod(
        tree_,
        [tree = tree_, owner = owner_, edited] {
            if (edited.isValid()) owner->SendEvent(EXPLORER_LABELEDIT, ToHandle(tree->ItemFromIndex(edited)));
        },
        Qt::QueuedConnection);
}

}  // namespace glemmar
