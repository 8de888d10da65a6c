// The items of a result view's drawing-options tree without a widget: texts
// and image names in tree order.  The dialog's tree control shows it and
// sends the user's commands back to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wbshared {

// An item; 0 is no item (and, as a parent, the top level).
using Node = int;
inline constexpr Node kNoNode = 0;

class ItemTree {
public:
    ItemTree();

    // Appends an item under `parent` (kNoNode: the top level).
    Node Append(Node parent, std::string text, std::string image);
    // Inserts it among the children in the order of their texts, letter case
    // not counting.
    Node InsertSorted(Node parent, std::string text, std::string image);
    // Deletes the item with everything below it.
    void Delete(Node node);
    void Clear();

    bool Alive(Node node) const;
    const std::string& Text(Node node) const;
    void SetText(Node node, std::string text);
    const std::string& Image(Node node) const;
    Node Parent(Node node) const;
    const std::vector<Node>& Children(Node parent) const;
    // 0 for a top-level item.
    int Depth(Node node) const;
    // The ancestor of `node` right below `above` (node itself when its parent
    // is `above`); kNoNode when `node` is not below `above`.
    Node ChildBelow(Node node, Node above) const;
    // Changes with every edit, so a control knows when to show the tree anew.
    std::uint64_t revision() const { return revision_; }

private:
    struct Item {
        std::string text, image;
        Node parent = kNoNode;
        std::vector<Node> children;
        bool alive = false;
    };
    Item& at(Node node);
    const Item& at(Node node) const;
    std::vector<Item> items_;  // items_[0]: the top level
    std::uint64_t revision_ = 0;
};

}  // namespace wbshared
