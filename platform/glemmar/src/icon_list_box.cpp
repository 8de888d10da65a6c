/*
 * Shows one shared icon in front of the rows of a list: SetIcon stores it, and a delegate fetches
 * it through Icon() whenever a row's style is prepared.
 */
#include "glemmar/icon_list_box.h"

#include <QBitmap>
#include <QStyledItemDelegate>

namespace glemmar {

namespace {

// Draws the list's icon before every entry, however the entry was added.
class IconDelegate : public QStyledItemDelegate {
public:
    // The list is also the Qt parent, which deletes the delegate; setItemDelegate does not take
    // ownership.
    explicit IconDelegate(CIconListBox* list) : QStyledItemDelegate(list), list_(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!list_->Icon().isNull()) {
            option->icon = list_->Icon();
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

private:
    CIconListBox* list_;
};

}  // namespace

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) { setItemDelegate(new IconDelegate(this)); }

CIconListBox::~CIconListBox() = default;

void CIconListBox::SetIcon(const QPixmap& bitmap, std::optional<COLORREF> transparent) {
    QPixmap pixmap = bitmap;
    if (transparent && !pixmap.isNull()) {
        const QColor key(GetRValue(*transparent), GetGValue(*transparent), GetBValue(*transparent));
        pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    }
    icon_ = QIcon(pixmap);
    // A null pixmap leaves a null icon, so the delegate adds no decoration, and the previous icon
    // size stays.
    if (!pixmap.isNull()) setIconSize(pixmap.size());
    viewport()->update();
}

}  // namespace glemmar
