/*
 * Shows an OptionsTree as widget items that are thrown away and rebuilt by Refresh after each
 * command, drop or rename. A widget item carries its Node number as data, and this number, not the
 * item pointer, is what survives a rebuild. User actions go to the OptionsTree first, and Refresh
 * then shows the result. The flag filling_ keeps signals sent during the control's own changes
 * from being taken for the user's, and renaming_ marks the one node whose text change is to be
 * accepted.
 */
#include "wbshared/result_tree_ctrl.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <functional>
#include <map>

namespace wbshared {

namespace {

// The data role that holds an item's Node; NodeOf and ItemOf both rest on it.
constexpr int kNodeRole = Qt::UserRole + 1;

struct IconStyle {
    QColor colour;
    QString letter;
};

IconStyle icon_style(const QString& name) {
    static const std::map<QString, IconStyle> styles = {
        {"Folder", {QColor(230, 190, 60), ""}},   {"Data", {QColor(70, 120, 200), "T"}},
        {"Page", {QColor(245, 245, 245), "P"}},   {"Graph", {QColor(120, 180, 120), "G"}},
        {"Property", {QColor(190, 120, 200), "Q"}}, {"Atoms", {QColor(120, 160, 220), "A"}},
        {"Atom", {QColor(80, 160, 230), "a"}},    {"TBas", {QColor(200, 200, 200), "m"}},
        {"Swave", {QColor(240, 120, 120), "s"}},  {"Pwave", {QColor(120, 200, 120), "p"}},
        {"Dwave", {QColor(120, 140, 240), "d"}},  {"Fwave", {QColor(230, 170, 90), "f"}},
        {"Operation", {QColor(170, 170, 170), "R"}}, {"Axis", {QColor(210, 210, 160), "n"}},
        {"Angle", {QColor(210, 210, 160), "φ"}},  {"Inv", {QColor(210, 210, 160), "I"}},
        {"Info", {QColor(250, 250, 200), "i"}},
    };
    // A name outside the table still gets a picture; an empty one gives a plain blue field without
    // a letter.
    const auto it = styles.find(name);
    if (it != styles.end()) return it->second;
    // The kinds' own images: their first letter on a blue field.
    return {QColor(150, 190, 230), name.left(1)};
}

}  // namespace

QIcon ResultTreeIcon(const QString& name) {
    // Each picture is drawn once per name and kept for the life of the program.
    static std::map<QString, QIcon> made;
    const auto it = made.find(name);
    if (it != made.end()) return it->second;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before the pixmap is made
        // into an icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const IconStyle style = icon_style(name);
        p.setPen(QColor(60, 60, 60));
        p.setBrush(style.colour);
        if (name == "Folder") {
            p.drawRect(1, 4, 14, 10);
            p.drawRect(1, 2, 6, 2);
        } else {
            p.drawRoundedRect(1, 1, 14, 14, 3, 3);
        }
        if (!style.letter.isEmpty()) {
            QFont font = p.font();
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, style.letter);
        }
    }
    return made[name] = QIcon(pixmap);
}

ResultTreeCtrl::ResultTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // Labels change only through "&Rename"; a double click neither expands
    // nor collapses.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ResultTreeCtrl::ShowMenu);
    connect(this, &QTreeWidget::itemChanged, this, &ResultTreeCtrl::Committed);
    // collapsed_ follows folding and opening outside a rebuild; Refresh reads it to set up the new
    // items in the same state.
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!filling_) collapsed_.insert(NodeOf(item));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!filling_) collapsed_.erase(NodeOf(item));
    });
}

QString ResultTreeCtrl::MimeType() { return QStringLiteral("application/x-sorvane-result-item"); }

// The control keeps the pointer without owning it, so the tree must stay alive until another one,
// or null, is set. Folds are forgotten because node numbers mean other items in another tree, and
// shown_ at 0 makes Refresh ask for the initial folds.
void ResultTreeCtrl::SetTree(OptionsTree* tree) {
    tree_ = tree;
    shown_ = 0;
    collapsed_.clear();
    Refresh();
}

void ResultTreeCtrl::Refresh() {
    filling_ = true;
    // Taken before clear(), which deletes the item it is read from.
    const Node selected = NodeOf(currentItem());
    clear();
    if (tree_ == nullptr) {
        filling_ = false;
        return;
    }
    // What the tree folds starts folded; what the user opened or folded stays.
    if (shown_ == 0)
        for (Node node : tree_->FoldedAtFirst()) collapsed_.insert(node);
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(Node, QTreeWidgetItem*)> add = [&](Node node, QTreeWidgetItem* parent) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(tree_->tree().Text(node)));
        item->setIcon(0, ResultTreeIcon(QString::fromStdString(tree_->tree().Image(node))));
        item->setData(0, kNodeRole, node);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (tree_->CanDrag(node)) flags |= Qt::ItemIsDragEnabled;
        // Every item accepts drops as far as Qt is concerned; dragMoveEvent asks CanDrop for the
        // actual pair.
        flags |= Qt::ItemIsDropEnabled;
        item->setFlags(flags);
        for (Node child : tree_->tree().Children(node)) add(child, item);
        // Nodes not in collapsed_ are opened, so newly added items start open.
        item->setExpanded(collapsed_.count(node) == 0);
        if (node == selected) setCurrentItem(item);
    };
    if (tree_->built())
        for (Node root : tree_->tree().Children(kNoNode)) add(root, nullptr);
    // Never 0 here, since ItemTree's constructor already counts one edit through Clear; the
    // initial folds are therefore not applied again at the next Refresh.
    shown_ = tree_->tree().revision();
    filling_ = false;
}

Node ResultTreeCtrl::NodeOf(const QTreeWidgetItem* item) const {
    return item != nullptr ? item->data(0, kNodeRole).toInt() : kNoNode;
}

// Walks all items. The pointer is good only until the next Refresh, so callers look it up after
// rebuilding.
QTreeWidgetItem* ResultTreeCtrl::ItemOf(Node node) const {
    for (QTreeWidgetItemIterator it(const_cast<ResultTreeCtrl*>(this)); *it != nullptr; ++it)
        if (NodeOf(*it) == node) return *it;
    return nullptr;
}

void ResultTreeCtrl::ShowMenu(const QPoint& at) {
    if (tree_ == nullptr) return;
    // A click on empty space keeps the current item, and the menu then applies to that one.
    if (QTreeWidgetItem* item = itemAt(at)) setCurrentItem(item);
    const MenuState state = tree_->Menu(NodeOf(currentItem()));
    QMenu menu(this);
    menu.addAction(tr("&Add"), this, &ResultTreeCtrl::OnAddPage)->setEnabled(state.add);
    menu.addAction(tr("&Rename"), this, &ResultTreeCtrl::OnRenameItem)->setEnabled(state.rename);
    menu.addAction(tr("&Delete"), this, &ResultTreeCtrl::OnDeleteItem)->setEnabled(state.remove);
    menu.exec(viewport()->mapToGlobal(at));
}

void ResultTreeCtrl::OnAddPage() {
    if (tree_ == nullptr) return;
    // The new page is known by its node only; its widget item exists after Refresh, hence the
    // order of these steps.
    const Node page = tree_->AddPage(NodeOf(currentItem()));
    if (page == kNoNode) return;
    Refresh();
    if (QTreeWidgetItem* item = ItemOf(page)) scrollToItem(item);
}

void ResultTreeCtrl::OnRenameItem() {
    QTreeWidgetItem* item = currentItem();
    if (tree_ == nullptr || item == nullptr || !tree_->CanRename(NodeOf(item))) return;
    renaming_ = NodeOf(item);
    // Changing the flags sends itemChanged while renaming_ is already set; without filling_
    // Committed would take this for a finished edit.
    filling_ = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    filling_ = false;
    editItem(item, 0);
}

void ResultTreeCtrl::Committed(QTreeWidgetItem* item, int) {
    // Only the text of the node under rename is passed on. No Refresh here: it would delete the
    // item while its editor is still open.
    if (filling_ || tree_ == nullptr || NodeOf(item) != renaming_) return;
    // An erased text leaves the old one; closeEditor shows it again.
    tree_->Rename(NodeOf(item), item->text(0).toStdString());
}

void ResultTreeCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeWidget::closeEditor(editor, hint);
    if (renaming_ == kNoNode) return;
    // Reset on a cancelled edit too, so that later item changes are not taken for a rename.
    // Refresh then restores the tree's own text and drops the editable flag.
    renaming_ = kNoNode;
    Refresh();
}

void ResultTreeCtrl::OnDeleteItem() {
    if (tree_ == nullptr || !tree_->Delete(NodeOf(currentItem()))) return;
    Refresh();
}

QStringList ResultTreeCtrl::mimeTypes() const { return {MimeType()}; }

QMimeData* ResultTreeCtrl::mimeData(const QList<QTreeWidgetItem*>& items) const {
    auto* data = new QMimeData;
    // The node number travels as decimal text: node 12 as "12".
    if (!items.isEmpty()) data->setData(MimeType(), QByteArray::number(NodeOf(items.front())));
    return data;
}

void ResultTreeCtrl::startDrag(Qt::DropActions actions) {
    // Asks the tree again, as the drag flag on the item dates from the last Refresh.
    if (tree_ == nullptr || !tree_->CanDrag(NodeOf(currentItem()))) return;
    QTreeWidget::startDrag(actions);
}

Node ResultTreeCtrl::DraggedNode(const QMimeData* data) const {
    if (data == nullptr || !data->hasFormat(MimeType())) return kNoNode;
    // toInt gives 0 for text that is no number, which is kNoNode.
    return data->data(MimeType()).toInt();
}

void ResultTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // Only the kind of data is checked on entering; whether a target fits depends on the position
    // and is settled in dragMoveEvent.
    if (DraggedNode(event->mimeData()) != kNoNode) event->acceptProposedAction();
    else event->ignore();
}

void ResultTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    const Node target = NodeOf(itemAt(event->position().toPoint()));
    const Node dragged = DraggedNode(event->mimeData());
    if (tree_ != nullptr && tree_->CanDrop(target, dragged)) {
        // Marks the possible target by making it current, which moves the selection away from the
        // dragged item.
        setCurrentItem(itemAt(event->position().toPoint()));
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ResultTreeCtrl::dropEvent(QDropEvent* event) {
    const Node target = NodeOf(itemAt(event->position().toPoint()));
    const Node dragged = DraggedNode(event->mimeData());
    // The tree decides; the control never moves items itself.
    event->setDropAction(Qt::CopyAction);
    // With a copy reported, Qt's view does not remove the dragged row at the source, as it would
    // after a move.
    event->accept();
    if (tree_ == nullptr) return;
    const Node made = tree_->Drop(target, dragged);
    Refresh();
    // After a refused drop the dragged item becomes current again, since the drag may have left
    // the selection on a target.
    if (QTreeWidgetItem* item = ItemOf(made != kNoNode ? made : dragged)) {
        setCurrentItem(item);
        scrollToItem(item);
    }
}

}  // namespace wbshared
