#include "platform/ui/label_mnemonics.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>

namespace platform::ui {

namespace {

bool HasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

bool IsRichText(const QLabel& label) {
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

bool TakesFocus(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) == nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The widget itself when it takes the focus, else its first descendant that
// does.
QWidget* FocusTarget(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    if (TakesFocus(widget)) return widget;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (TakesFocus(child)) return child;
    return nullptr;
}

QWidget* FocusTarget(QLayoutItem* item) {
    if (item == nullptr) return nullptr;
    if (QWidget* widget = item->widget()) return FocusTarget(widget);
    if (QLayout* layout = item->layout())
        for (int k = 0; k < layout->count(); ++k)
            if (QWidget* found = FocusTarget(layout->itemAt(k))) return found;
    return nullptr;
}

bool IsLabel(QLayoutItem* item) { return item != nullptr && qobject_cast<QLabel*>(item->widget()) != nullptr; }

QLayout* LayoutHolding(QLayout* layout, QWidget* widget, int& index) {
    if (layout == nullptr) return nullptr;
    if (const int at = layout->indexOf(widget); at >= 0) {
        index = at;
        return layout;
    }
    for (int k = 0; k < layout->count(); ++k)
        if (QLayout* found = LayoutHolding(layout->itemAt(k)->layout(), widget, index)) return found;
    return nullptr;
}

QWidget* BuddyInGrid(QGridLayout& grid, int index) {
    int row = 0, column = 0, rows = 1, columns = 1;
    grid.getItemPosition(index, &row, &column, &rows, &columns);
    // The rest of the row up to the next label, then the cell below.
    for (int c = column + columns; c < grid.columnCount(); ++c) {
        QLayoutItem* item = grid.itemAtPosition(row, c);
        if (item == nullptr) continue;
        if (IsLabel(item)) break;
        if (QWidget* found = FocusTarget(item)) return found;
    }
    // A heading names the first field of the row below it ("X= [..]").
    if (row + rows < grid.rowCount())
        for (int c = column; c < grid.columnCount(); ++c)
            if (QWidget* found = FocusTarget(grid.itemAtPosition(row + rows, c))) return found;
    return nullptr;
}

QWidget* BuddyInLayout(QLabel& label) {
    QWidget* parent = label.parentWidget();
    if (parent == nullptr) return nullptr;
    int index = -1;
    QLayout* layout = LayoutHolding(parent->layout(), &label, index);
    if (layout == nullptr) {
        // A label placed by hand names the next control it was made before,
        // as the tab order of such a dialog runs.
        const QObjectList& siblings = parent->children();
        for (qsizetype k = siblings.indexOf(&label) + 1; k < siblings.size(); ++k) {
            auto* widget = qobject_cast<QWidget*>(siblings[k]);
            if (widget == nullptr || widget->isWindow()) continue;
            if (qobject_cast<QLabel*>(widget) != nullptr) return nullptr;
            if (QWidget* found = FocusTarget(widget)) return found;
        }
        return nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) return BuddyInGrid(*grid, index);
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getWidgetPosition(&label, &row, &role);
        if (row >= 0 && role == QFormLayout::LabelRole) return FocusTarget(form->itemAt(row, QFormLayout::FieldRole));
        return nullptr;
    }
    for (int k = index + 1; k < layout->count(); ++k) {
        QLayoutItem* item = layout->itemAt(k);
        if (IsLabel(item)) return nullptr;
        if (QWidget* found = FocusTarget(item)) return found;
    }
    return nullptr;
}

void Bind(QLabel& label) {
    if (label.buddy() != nullptr || IsRichText(label) || !HasMnemonic(label.text())) return;
    if (QWidget* buddy = BuddyInLayout(label)) label.setBuddy(buddy);
    else label.setText(WithoutMnemonic(label.text()));
}

class MnemonicBinder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->windowType() == Qt::ToolTip) return false;
        if (!widget->isWindow() && qobject_cast<QStackedWidget*>(widget->parentWidget()) == nullptr) return false;
        BindLabelMnemonics(widget);
        // Pages and dialogs that build their controls when first shown do
        // it after this event reaches them.
        QTimer::singleShot(0, widget, [widget] { BindLabelMnemonics(widget); });
        return false;
    }
};

}  // namespace

QString WithoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

bool ShowsMnemonicAmpersand(const QLabel& label) {
    return label.buddy() == nullptr && !IsRichText(label) && HasMnemonic(label.text());
}

void BindLabelMnemonics(QWidget* root) {
    if (root == nullptr) return;
    if (auto* label = qobject_cast<QLabel*>(root)) Bind(*label);
    for (QLabel* label : root->findChildren<QLabel*>()) Bind(*label);
}

void InstallLabelMnemonics() {
    static QPointer<MnemonicBinder> binder;
    if (binder != nullptr || QCoreApplication::instance() == nullptr) return;
    binder = new MnemonicBinder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(binder);
}

}  // namespace platform::ui
