/*
 * Reads and changes the items of the explorer tree on behalf of the pages. The tree is fetched
 * anew through the frame on each call, and without a frame or tree the functions do nothing or
 * return an empty result. Items are passed as plain handles that may outlive their item, so
 * deletion first looks the handle up in the tree, while the other functions only check that it is
 * not null.
 */
#include "page_tree.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <string_view>

#include "glemmar/explorer_tree.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

glemmar::CExplorerTree* explorer() {
    CTrevikFrame* frame = GetTrevikFrame();
    return frame != nullptr ? frame->GetExplorer() : nullptr;
}

// Tells a null handle from a real one, but not whether the item still exists.
bool is_item(HTREEITEM item) { return glemmar::ToItem(item) != nullptr; }

// The colour of each named icon; hidden forms are grey.
unsigned IconColour(std::string_view name) {
    // Listed names are looked up first; the suffix test further down applies to names missing
    // here, and whatever is left gets a middle grey.
    static const std::map<std::string_view, unsigned> colours = {
        {"TRV_ICON_Regions", 0x70A070}, {"TRV_ICON_GRAPH", 0x2060C0},   {"TRV_ICON_GRAPHP", 0x2090C0},
        {"TRV_ICON_TEXT", 0xC08020},    {"TRV_ICON_Rect", 0x806040},    {"TRV_ICON_Circle", 0x806060},
        {"TRV_ICON_Line", 0x604080},    {"TRV_ICON_Bezier", 0x406080},  {"TRV_ICON_Bitmap", 0x408060},
        {"TRV_ICON_CLAYER", 0x3050A0},  {"TRV_ICON_PLAYER", 0x3080A0},  {"TRV_ICON_CAXIS", 0x202020},
        {"TRV_ICON_PAXIS", 0x204040},   {"TRV_ICON_RAXIS", 0x402040},   {"TRV_ICON_Curve", 0xC03030},
        {"TRV_ICON_ColumnX", 0x30A030}, {"TRV_ICON_ColumnF", 0x3030A0}, {"TRV_ICON_ColumnE", 0xA03030}};
    const auto found = colours.find(name);
    if (found != colours.end()) return found->second;
    return name.ends_with("_Hidden") || name.ends_with("_HIDDEN") ? 0xB0B0B0 : 0x808080;
}

}  // namespace

int TreeIcon(const char* name) {
    CTrevikFrame* frame = GetTrevikFrame();
    return frame != nullptr ? frame->TreeImage(name, IconColour(name)) : -1;
}

// Returns null when there is no tree or no parent. The same image serves for the normal and the
// selected state.
HTREEITEM InsertTreeItem(const std::string& text, const char* icon, HTREEITEM parent, HTREEITEM after) {
    glemmar::CExplorerTree* tree = explorer();
    if (tree == nullptr || !is_item(parent)) return nullptr;
    const int image = TreeIcon(icon);
    return tree->InsertItem(QString::fromStdString(text), image, image, parent, after);
}

// Walks the whole tree, so the cost grows with the number of items.
bool TreeHasItem(HTREEITEM item) {
    glemmar::CExplorerTree* tree = explorer();
    if (tree == nullptr || !is_item(item)) return false;
    // Compares addresses only: an item deleted with its parent's subtree is
    // never touched.
    for (QTreeWidgetItemIterator it(tree->GetTreeCtrl()); *it != nullptr; ++it)
        if (glemmar::ToHandle(*it) == item) return true;
    return false;
}

void DeleteTreeItem(HTREEITEM item) {
    if (TreeHasItem(item)) explorer()->DeleteItem(item);
}

// The item must still be in the tree, as a stale handle is not caught here; TreeHasItem can tell.
void SetTreeIcon(HTREEITEM item, const char* icon) {
    if (glemmar::CExplorerTree* tree = explorer(); tree != nullptr && is_item(item)) {
        const int image = TreeIcon(icon);
        tree->SetItemImage(item, image, image);
    }
}

void SetTreeText(HTREEITEM item, const std::string& text) {
    if (glemmar::CExplorerTree* tree = explorer(); tree != nullptr && is_item(item))
        tree->SetItemText(item, QString::fromStdString(text));
}

std::string TreeText(HTREEITEM item) {
    glemmar::CExplorerTree* tree = explorer();
    return tree != nullptr && is_item(item) ? tree->GetItemText(item).toStdString() : std::string();
}

HTREEITEM TreeParent(HTREEITEM item) {
    glemmar::CExplorerTree* tree = explorer();
    return tree != nullptr && is_item(item) ? tree->GetParentItem(item) : nullptr;
}

// Climbs from item to the ancestor directly under top. With A above B above C, both C and B give B
// for top A. An item outside top's subtree runs out of parents and gives null, as does top itself.
HTREEITEM ChildBelow(HTREEITEM item, HTREEITEM top) {
    if (!is_item(item) || !is_item(top) || item == top) return nullptr;
    for (HTREEITEM candidate = item; is_item(candidate);) {
        HTREEITEM parent = TreeParent(candidate);
        if (parent == top) return candidate;
        candidate = parent;
    }
    return nullptr;
}

HTREEITEM CaretItem() {
    glemmar::CExplorerTree* tree = explorer();
    return tree != nullptr ? tree->GetSelectedItem() : nullptr;
}

void EditCaretLabel() {
    // explorer() needs no test of its own here, since CaretItem gives an item only when there is a
    // tree.
    if (HTREEITEM item = CaretItem(); is_item(item)) explorer()->EditLabel(item);
}

}  // namespace trevik
