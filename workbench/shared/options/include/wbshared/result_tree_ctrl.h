// The drawing-options tree control of a result view: shows the view's tree,
// offers its context menu ("&Add", "&Rename", "&Delete"), renames only
// through "&Rename", and lets the user drag what the tree allows (properties
// onto pages, orbitals onto graphs or curves).  Every change goes to the
// tree without widgets, and the control shows it anew.
#pragma once

#include <QTreeWidget>

#include <set>

#include "wbshared/options_tree.h"

namespace wbshared {

class ResultTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit ResultTreeCtrl(QWidget* parent = nullptr);

    void SetTree(OptionsTree* tree);
    // Shows the tree as it is now.
    void Refresh();

    Node NodeOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(Node node) const;
    // The commands of the context menu, on the selected item.
    void OnAddPage();
    void OnRenameItem();
    void OnDeleteItem();
    // The mime type of a dragged item.
    static QString MimeType();

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    // The end of a rename, taken or cancelled: the items are rebuilt only
    // once the editor is gone.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void ShowMenu(const QPoint& at);
    Node DraggedNode(const QMimeData* data) const;
    void Committed(QTreeWidgetItem* item, int column);

    OptionsTree* tree_ = nullptr;
    std::set<Node> collapsed_;
    std::uint64_t shown_ = 0;
    bool filling_ = false;
    Node renaming_ = kNoNode;
};

// The small picture of a tree image name ("Folder", "Page", "Dwave" ...).
QIcon ResultTreeIcon(const QString& name);

}  // namespace wbshared
