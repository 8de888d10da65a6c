#pragma once
// The common ground of the frame's variables and special-functions tables.
// Both are grids whose rows define named entries: column 1 holds the name,
// the other columns texts of the entry.  Two names are the same entry when
// they are equal in lower case with every blank, carriage return and line
// feed removed; several rows with one name make one entry carrying the texts
// of the lowest of them.  After every change of the rows the table rebuilds
// its entry list and mirrors each entry in the object explorer: one node per
// entry under the table's root node, in sorted position, with one child node
// per further column.
//
// An entry is kept in three parallel lists with one 0-based index: its entry
// window (CNamedRowWnd, never shown; it holds the texts and explorer nodes),
// its listed name (the name cell as it read in the row that created the
// entry) and its explorer node.

#include "frame/command_menu.h"
#include "frame/table_ctrl.h"
#include "glemmar/tree_handles.h"

using glemmar::HTREEITEM;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glemmar {
class CExplorerTree;
}
class QPixmap;

// A 17 x 17 image for an explorer node kind, drawn from its name (the
// frame's node images are drawn, not loaded).
QPixmap DrawTreeBitmap(const std::string& name);

class CNamedRowsTable;

// One entry of a named-rows table.
class CNamedRowWnd {
public:
    CNamedRowWnd(CNamedRowsTable* owner, glemmar::CExplorerTree* tree);
    virtual ~CNamedRowWnd();
    CNamedRowWnd(const CNamedRowWnd&) = delete;
    CNamedRowWnd& operator=(const CNamedRowWnd&) = delete;

    // Inserts the child nodes (empty labels) under Node(), in column order.
    virtual void CreateNodes(int);
    // Texts of columns 1..N (index 0 unused); relabels the node and the children.
    virtual void SetTexts(const std::vector<std::string>& texts);
    // Deletes the child nodes, last column first.
    virtual void DeleteNodes(int);
    // Forgets the node and the child nodes: the caller deletes the node
    // with its subtree.
    void ReleaseNodes();
    // Commands of the child-node menu; true when handled.
    virtual bool OnCommand(int id);
    // The description shown for a child node (its properties command).
    virtual void ShowChildDescription(HTREEITEM item);
    // A child node's label was edited: the new label goes into its cell.
    void OnTreeLabelEdit(HTREEITEM item);

    const std::string& Name() const noexcept { return name_; }
    const std::string& Text(int column) const;  // column 1..N
    HTREEITEM Node() const noexcept { return node_; }
    void SetNode(HTREEITEM node) noexcept { node_ = node; }
    // The child node showing a column (2..N), or null.
    HTREEITEM ChildNode(int column) const;
    // The column (1..N) a node of this entry shows, or -1.
    int ColumnOfNode(HTREEITEM item) const;

protected:
    CNamedRowsTable* owner_;
    glemmar::CExplorerTree* tree_;
    std::string name_;
    std::vector<std::string> texts_;
    HTREEITEM node_ = nullptr;
    std::vector<HTREEITEM> children_;  // index = column; 0 and 1 unused
};

// A context menu of the explorer: entries with their command ids (a null
// text: separator).
using TreeMenuEntry = CommandMenuEntry;

// What differs between the two tables.
struct NamedRowsLayout {
    std::vector<std::string> titles;       // column titles, column 1..N at index 0..N-1
    std::string nodeImage;                 // image name of an entry node
    std::vector<std::string> childImages;  // image names of the child nodes, column 2..N
    std::vector<std::string> childDescriptions;  // texts of the child properties, column 2..N
    std::vector<TreeMenuEntry> rootMenu, entryMenu, childMenu;
    int rootInfoCommand;       // the count message (on the root node)
    int entryPropertiesCommand;
    int childPropertiesCommand;
    int childRenameCommand;
    int childDeleteCommand;
};

class CNamedRowsTable : public CTableCtrl {
public:
    CNamedRowsTable(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer, NamedRowsLayout layout);
    ~CNamedRowsTable() override;

    // The explorer whose tree mirrors the entries (none: no mirror).
    void SetExplorer(glemmar::CExplorerTree* explorer) noexcept { explorer_ = explorer; }
    glemmar::CExplorerTree* Explorer() const noexcept { return explorer_; }
    HTREEITEM RootItem() const noexcept { return root_; }
    const NamedRowsLayout& Layout() const noexcept { return layout_; }
    int TextColumns() const noexcept { return static_cast<int>(layout_.titles.size()); }

    // The name key: lower case, without blanks, carriage returns, line feeds.
    static std::string NameKey(std::string name);

    // Entries.
    int EntryCount() const noexcept { return static_cast<int>(windows_.size()); }
    CNamedRowWnd* EntryWnd(int index) const;
    const std::string& ListedName(int index) const;
    HTREEITEM EntryNode(int index) const;
    int CurrentEntry() const noexcept { return current_; }
    void SetCurrentEntry(int index) noexcept { current_ = index; }
    // The entry whose listed name equals the text exactly, or -1.
    int FindEntry(const std::string& listedName) const;

    // Rows to entries, then OnEntriesUpdated.
    void UpdateEntries();
    // Deletes the entries no row names any more, then OnEntriesRemoved.
    void RemoveUnusedEntries();
    // Deletes one entry, or all with -1.
    void DeleteEntries(int index);
    // The first row whose text cells equal exactly the entry's listed name
    // and its other texts, or -1.
    int FindEntryRow(int entry) const;
    // Maps a node of an entry to the grid cell that shows it (-1s when none).
    void FindTreeItemCell(HTREEITEM item, int* entry, int* row, int* column) const;
    // The entry an item of the subtree belongs to (-1 for the root or none).
    int EntryOfItem(HTREEITEM item) const;

    // Writes the texts into the first row whose text cells are all empty, or
    // a new row after the last; then updates the entries.
    void AddRow(const std::vector<std::string>& texts);

    // Explorer events on the table's subtree.
    void OnTreeContextMenu(HTREEITEM item);
    void OnTreeSelect(HTREEITEM item);
    void OnTreeLabelEdit(HTREEITEM item);

    // Context menus pop up here; a host or a test may take them over: the
    // hook receives the menu's entries and returns the chosen id (0: none).
    using MenuHook = std::function<int(const std::vector<TreeMenuEntry>&)>;
    void SetMenuHook(MenuHook hook) { menuHook_ = std::move(hook); }
    void PopupTreeMenu(const std::vector<TreeMenuEntry>& entries);

    // The image index of a registered name, registering a drawn bitmap first.
    int TreeImage(const std::string& name) const;

    // ---- overrides of CTableCtrl ------------------------------------------------
    void Load(platform::Archive& ar) override;
    void ResetTable() override;
    int InsertColumn(int index, int id, int width, std::string title) override;
    void EndCellEdit() override;
    void CutCells() override;
    void PasteCells() override;
    void DeleteCells() override;
    void UndoCells() override;
    void ShowContextMenu() override;
    bool OnCommand(int id) override;

    // Creates the text columns (ids = positions), then locks the column set.
    virtual void InitializeColumns(int);

protected:
    virtual std::unique_ptr<CNamedRowWnd> CreateEntryWnd() = 0;
    // The table's own commands (after the current entry's window had its
    // turn); true when handled.
    virtual bool HandleOwnCommand(int) { return false; }
    // After UpdateEntries and after RemoveUnusedEntries (the variables tell
    // their users; the functions do not).
    virtual void OnEntriesUpdated() {}
    virtual void OnEntriesRemoved() {}
    // The texts of a row, columns 1..N at index 1..N.
    std::vector<std::string> RowTexts(int row) const;
    void SetRoot(HTREEITEM root) noexcept { root_ = root; }
    // Commands shared by both tables.
    void RenameSelectedItem();
    void DeleteSelectedEntry();
    void ShowEntryCount(const std::string& suffix);

    bool columnsLocked_ = false;

private:
    // Deletes the entries marked (by index), with their nodes.
    void RemoveEntries(const std::vector<bool>& doomed);
    // New entries, listed under the names, with the texts of their rows.
    void AddEntries(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& texts);

    NamedRowsLayout layout_;
    glemmar::CExplorerTree* explorer_ = nullptr;
    HTREEITEM root_ = nullptr;
    std::vector<std::unique_ptr<CNamedRowWnd>> windows_;
    std::vector<std::string> listedNames_;
    std::vector<HTREEITEM> nodes_;
    int current_ = -1;
    MenuHook menuHook_;
};
