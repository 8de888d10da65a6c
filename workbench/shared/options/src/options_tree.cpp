/*
 * Lets a rename or delete reach the items only where the menu state allows it, and builds numbered
 * child names.
 */
#include "wbshared/options_tree.h"

#include "lorvex/notations.h"

namespace wbshared {

void OptionsTree::Rename(Node node, const std::string& text) {
    if (!CanRename(node) || text.empty()) return;
    items().SetText(node, text);
}

bool OptionsTree::Delete(Node node) {
    if (!Menu(node).remove) return false;
    items().Delete(node);
    return true;
}

std::string NumberedChildName(const ItemTree& tree, Node parent, int number, const std::string& base,
                              const std::string& suffix) {
    std::string name;
    lorvex::GetRegionTitle(name, number, base);
    name += suffix;
    // Children "DOS 02" and "DOS 02x", in this order, turn "DOS 02" into "DOS 02xx".
    for (Node child : tree.Children(parent))
        if (tree.Text(child) == name) name += "x";
    return name;
}

}  // namespace wbshared
