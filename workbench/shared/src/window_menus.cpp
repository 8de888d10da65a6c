/*
 * Adds an Edit menu and extra File entries to the main window for a kind of child window, and
 * offers helpers for raising windows, the explorer item's context menu, bitmaps and a settings
 * dialog. ChildWindowMenus builds its menus on the first Show that asks for them; later calls just
 * switch their visibility, until Remove deletes them. The main window's objects are the parents of
 * what is built, so guarded pointers track entries that may be destroyed from that side first.
 */
#include "wbshared/window_menus.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QMetaObject>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/table_ctrl.h"
#include "glemmar/explorer_tree.h"

namespace wbshared {

namespace {

// The whole text must match, ampersand included. A null result is usable by the caller: insertMenu
// then appends the menu at the end of the bar.
QAction* menu_bar_entry(CMainFrame* main, const QString& title) {
    for (QAction* action : main->menuBar()->actions())
        if (action->text() == title) return action;
    return nullptr;
}

}  // namespace

ChildWindowMenus::ChildWindowMenus(std::vector<FileEntry> file_entries) : file_entries_(std::move(file_entries)) {}

ChildWindowMenus::~ChildWindowMenus() { Remove(); }

void ChildWindowMenus::Remove() {
    // The main window may already have destroyed its child menus and actions; the guarded pointers
    // are null then, and deleting null does nothing.
    delete edit_menu_.data();
    for (const QPointer<QAction>& entry : file_actions_) delete entry.data();
    file_actions_.clear();
}

void ChildWindowMenus::Build(CMainFrame* main) {
    platform::ui::CommandRouter& router = main->Router();
    // The edit commands act on the table last worked in (the frame's
    // handlers); the keys are the tables' own, shown here.
    edit_menu_ = new QMenu(QObject::tr("&Edit"), main);
    const auto edit = [&](const char* text, int id, QKeySequence::StandardKey key) {
        QString label = QObject::tr(text);
        if (key != QKeySequence::UnknownKey)
            label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        edit_menu_->addAction(router.CreateAction(label, id, edit_menu_));
    };
    edit("&Undo", ID_EDIT_UNDO, QKeySequence::Undo);
    edit_menu_->addSeparator();
    edit("Cu&t", ID_EDIT_CUT, QKeySequence::Cut);
    edit("&Copy", ID_EDIT_COPY, QKeySequence::Copy);
    edit("&Paste", ID_EDIT_PASTE, QKeySequence::Paste);
    edit("&Delete", ID_TABLE_DELETE, QKeySequence::UnknownKey);
    router.BindMenu(edit_menu_);
    main->menuBar()->insertMenu(menu_bar_entry(main, QStringLiteral("&View")), edit_menu_);

    // The window commands and the list of windows are the main window's
    // own menu, present whatever window is active.

    if (auto* file = main->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"))) {
        QAction* print_setup = nullptr;
        for (QAction* action : file->actions())
            if (platform::ui::CommandRouter::CommandId(action) == ID_FILE_PRINT_SETUP) print_setup = action;
        for (const FileEntry& entry : file_entries_) {
            QAction* action = nullptr;
            if (entry.text.isEmpty()) {
                action = new QAction(file);
                action->setSeparator(true);
            } else {
                action = router.CreateAction(entry.text, entry.id, file, entry.prompt);
            }
            // Inserting each entry before the same action keeps the list's order: entries A and B
            // end up as A, B, print setup. With no print setup action the pointer is null and the
            // entries are appended.
            file->insertAction(print_setup, action);
            file_actions_.emplace_back(action);
        }
    }
}

void ChildWindowMenus::Show(CMainFrame* main, bool shown) {
    if (main == nullptr) return;
    // Hiding does not build anything, so a window kind that was never shown leaves the menu bar
    // untouched.
    if (shown && !edit_menu_) Build(main);
    if (edit_menu_) edit_menu_->menuAction()->setVisible(shown);
    for (const QPointer<QAction>& entry : file_actions_)
        if (entry) entry->setVisible(shown);
}

void BringWindowForward(QWidget* window, bool activate) {
    if (window == nullptr) return;
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    // Inside an MDI area the sub-window carries the minimised state and the stacking order, so it
    // is handled in place of its content widget.
    QWidget* frame = child != nullptr ? static_cast<QWidget*>(child) : window;
    // show() alone would leave a minimised window minimised.
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    frame->raise();
    if (!activate) return;
    // The MDI area decides which sub-window is active; activateWindow serves windows that stand
    // outside an area.
    if (child != nullptr && child->mdiArea() != nullptr) child->mdiArea()->setActiveSubWindow(child);
    else frame->activateWindow();
}

void TrackWindowItemMenu(QWidget* window, glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item,
                         const std::function<void()>& information) {
    QMenu menu(window);
    // As in BringWindowForward, the entries act on the enclosing sub-window if there is one, and
    // on the window itself otherwise.
    QWidget* frame =
        window->parentWidget() != nullptr && window->parentWidget()->inherits("QMdiSubWindow") ? window->parentWidget()
                                                                                               : window;
    QObject::connect(menu.addAction(QObject::tr("A&ctivate")), &QAction::triggered, window, [frame] {
        frame->showNormal();
        frame->raise();
        frame->setFocus();
    });
    QObject::connect(menu.addAction(QObject::tr("&Minimize")), &QAction::triggered, window,
                     [frame] { frame->showMinimized(); });
    menu.addSeparator();
    menu.addAction(QObject::tr("&Select"))->setEnabled(false);
    QObject::connect(menu.addAction(QObject::tr("&Rename")), &QAction::triggered, window, [explorer, window_item] {
        // Only the selected item's label can be edited; the new label comes
        // back through the workbench as a label edit.
        if (explorer != nullptr && explorer->GetSelectedItem() == window_item) explorer->EditLabel(window_item);
    });
    QObject::connect(menu.addAction(QObject::tr("&Delete")), &QAction::triggered, window,
                     [frame] { QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection); });
    menu.addSeparator();
    QObject::connect(menu.addAction(QObject::tr("P&roperties...")), &QAction::triggered, window,
                     [information] { information(); });
    // exec blocks until the menu is dismissed, which is why the menu can live on the stack.
    menu.exec(QCursor::pos());
}

}  // namespace wbshared

namespace wbshared {

// The color matters just when no bitmap has this name yet: a 17 x 17 square is then filled with it
// and added. An existing bitmap is returned unchanged, whatever color is passed. The explorer must
// not be null.
int NamedImage(glemmar::CExplorerTree* explorer, const char* name, const QColor& color) {
    int image = explorer->GetBitmap(name);
    if (image < 0) {
        QPixmap pixmap(17, 17);
        pixmap.fill(color);
        image = explorer->AddBitmap(name, pixmap);
    }
    return image;
}

void ShowSettingsDialog(QWidget* parent, const std::string& working_dir, const std::string& atomic_data_dir,
                        const std::string& database_dir) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SettingsDialog"));
    dialog.setWindowTitle(QObject::tr("Settings"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    for (const auto& [label, value] : {std::pair{QObject::tr("Working Directory:"), working_dir},
                                       std::pair{QObject::tr("Location of Atomic Data Files:"), atomic_data_dir},
                                       std::pair{QObject::tr("Location of Database Files:"), database_dir}}) {
        auto* edit = new QLineEdit(QString::fromStdString(value), &dialog);
        // Read-only instead of disabled, so a path can still be selected and copied.
        edit->setReadOnly(true);
        // Wide enough for the folder, up to a reasonable size.
        edit->setMinimumWidth(std::min(640, edit->fontMetrics().horizontalAdvance(edit->text()) + 16));
        form->addRow(label, edit);
    }
    layout->addLayout(form);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(ok, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(ok);
    dialog.exec();
}

}  // namespace wbshared
