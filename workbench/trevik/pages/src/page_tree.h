#pragma once
// The explorer items of page objects: inserted, relabelled, given their
// named icons (the hidden forms grey), climbed and deleted through the
// workbench's explorer.  Objects without an item (clipboard copies) pass
// null and nothing happens.

#include <string>

#include "fenwic/handles.h"

namespace trevik {

using fenwic::HTREEITEM;

// `after`: a sibling, or one of glemmar's TVI_FIRST, TVI_LAST, TVI_SORT.
HTREEITEM InsertTreeItem(const std::string& text, const char* icon, HTREEITEM parent, HTREEITEM after);
// Deletes the item unless it went already (with its parent's subtree).
void DeleteTreeItem(HTREEITEM item);
bool TreeHasItem(HTREEITEM item);
void SetTreeIcon(HTREEITEM item, const char* icon);
void SetTreeText(HTREEITEM item, const std::string& text);
std::string TreeText(HTREEITEM item);
HTREEITEM TreeParent(HTREEITEM item);
// The item below `top` on the way up from `item` (item itself when its
// parent is `top`); null when `item` is not below `top`.
HTREEITEM ChildBelow(HTREEITEM item, HTREEITEM top);
// The explorer's selected item, and label editing on it.
HTREEITEM CaretItem();
void EditCaretLabel();
// The index of a named icon (made on first use).
int TreeIcon(const char* name);

}  // namespace trevik
