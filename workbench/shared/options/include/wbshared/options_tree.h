// What a drawing-options tree offers its control: the items to show (texts,
// pictures, children), which of them the user may drag, drop, rename or
// delete, and the commands themselves.  The band workbench's result views
// fill it with their atoms and orbitals, the correlated-electron
// workbench's spectral views with their spectral functions; the control
// (ResultTreeCtrl) shows either and never changes an item itself.
#pragma once

#include <string>
#include <vector>

#include "wbshared/item_tree.h"

namespace wbshared {

// Which commands of the context menu apply to an item.
struct MenuState {
    bool add = false, rename = false, remove = false;
};

class OptionsTree {
public:
    virtual ~OptionsTree() = default;

    // The items, with their texts and picture names.
    virtual const ItemTree& tree() const = 0;
    // False while nothing has been loaded: the control shows no item.
    virtual bool built() const = 0;
    // The items folded when the tree is first shown (what the user opens
    // or folds later stays so).
    virtual std::vector<Node> FoldedAtFirst() const { return {}; }

    virtual MenuState Menu(Node selected) const = 0;
    // "&Add": the new item, kNoNode where the menu does not allow it.
    virtual Node AddPage(Node selected) = 0;
    bool CanRename(Node node) const { return Menu(node).rename; }
    // "&Rename" where the menu allows it; an empty text keeps the old one.
    void Rename(Node node, const std::string& text);
    // "&Delete" with everything below; false (nothing deleted) where the
    // menu does not allow it.
    bool Delete(Node node);

    virtual bool CanDrag(Node node) const = 0;
    virtual bool CanDrop(Node target, Node dragged) const = 0;
    // The drop; the new or changed item, kNoNode when refused.
    virtual Node Drop(Node target, Node dragged) = 0;
protected:
    // The items, for the commands to change.
    virtual ItemTree& items() = 0;
};

// The name of the number-th child of `parent`: `base` numbered ("DOS" and 2
// give "DOS 02") and followed by `suffix`, with an "x" appended for every
// child, in order, whose text equals the name so far.
std::string NumberedChildName(const ItemTree& tree, Node parent, int number, const std::string& base,
                              const std::string& suffix = {});

}  // namespace wbshared
