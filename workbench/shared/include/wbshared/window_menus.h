#pragma once
// The menus a workbench's child windows bring to the main window: while one
// of them is the active child, "&Edit" (before "&View") with the table
// commands and entries of "&File" before "P&rint Setup..." ("&Window" is the
// main window's own, always there); and the menu
// of a window's own explorer item ("A&ctivate", "&Minimize", "&Rename",
// "&Delete", "P&roperties..."); and the workbench's "Settings" dialog.

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "fenwic/handles.h"

class CMainFrame;
class QColor;
class QAction;
class QMenu;
class QWidget;

namespace glemmar {
class CExplorerTree;
}

namespace wbshared {

class ChildWindowMenus {
public:
    // One "&File" entry: its text, command and prompt; an empty text is a
    // separator.
    struct FileEntry {
        QString text;
        int id = 0;
        QString prompt;
    };
    explicit ChildWindowMenus(std::vector<FileEntry> file_entries);
    ~ChildWindowMenus();
    ChildWindowMenus(const ChildWindowMenus&) = delete;
    ChildWindowMenus& operator=(const ChildWindowMenus&) = delete;

    // Builds the menus in the main window's menu bar the first time they
    // are to be shown, then shows or hides them.
    void Show(CMainFrame* main, bool shown);
    // Takes the menus and entries out of the main window.
    void Remove();
    QMenu* EditMenu() const { return edit_menu_; }

private:
    void Build(CMainFrame* main);

    std::vector<FileEntry> file_entries_;
    QPointer<QMenu> edit_menu_;
    std::vector<QPointer<QAction>> file_actions_;
};

// The context menu of a child window's explorer item at the cursor: bring
// the window forward, minimise it, rename the item (when it is the
// selected one), close the window (after the menu has gone: the close asks
// first and may delete the window) and its information.
void TrackWindowItemMenu(QWidget* window, glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item,
                         const std::function<void()>& information);

// Brings a child window (or its MDI frame) forward from the explorer: a
// minimised one is restored; `activate` (a double-click or Enter on its
// item) makes it the active window too, a selection leaves the keyboard
// with the explorer.
void BringWindowForward(QWidget* window, bool activate);

// The explorer's image of a name, registered as a plain square of the
// colour the first time it is asked for.
int NamedImage(glemmar::CExplorerTree* explorer, const char* name, const QColor& color);

// The workbench's "Settings" dialog: its working, atomic-data and database
// folders, read-only, and "OK".
void ShowSettingsDialog(QWidget* parent, const std::string& working_dir, const std::string& atomic_data_dir,
                        const std::string& database_dir);

}  // namespace wbshared
