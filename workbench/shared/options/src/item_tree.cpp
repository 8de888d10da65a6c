/*
 * Keeps the items in one vector whose index is the Node handle, with entry 0 standing for the top
 * level. Deleting only marks an entry dead, so other handles stay valid and a number is not given
 * out again until Clear starts the vector afresh. Data are reached through at(), which throws for
 * a dead or unknown handle, and each edit raises the revision.
 */
#include "wbshared/item_tree.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace wbshared {

namespace {

bool less_folded(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // std::tolower is undefined for negative values other than EOF, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

ItemTree::ItemTree() { Clear(); }

void ItemTree::Clear() {
    items_.assign(1, Item{});
    items_[0].alive = true;
    ++revision_;
}

ItemTree::Item& ItemTree::at(Node node) {
    if (node < 0 || node >= static_cast<Node>(items_.size()) || !items_[static_cast<std::size_t>(node)].alive)
        throw std::out_of_range("no tree item " + std::to_string(node));
    return items_[static_cast<std::size_t>(node)];
}

const ItemTree::Item& ItemTree::at(Node node) const { return const_cast<ItemTree*>(this)->at(node); }

Node ItemTree::Append(Node parent, std::string text, std::string image) {
    // A dead or unknown parent throws here, before anything is stored.
    at(parent);
    Item item;
    item.text = std::move(text);
    item.image = std::move(image);
    item.parent = parent;
    item.alive = true;
    items_.push_back(std::move(item));
    const Node node = static_cast<Node>(items_.size()) - 1;
    // Looked up only after push_back, which may have moved the items.
    at(parent).children.push_back(node);
    ++revision_;
    return node;
}

Node ItemTree::InsertSorted(Node parent, std::string text, std::string image) {
    const std::string key = text;
    const Node node = Append(parent, std::move(text), std::move(image));
    std::vector<Node>& children = at(parent).children;
    // Append put the node last; the search must see only its older siblings.
    children.pop_back();
    // Stops at the first greater text, so equal ones keep their order of insertion: "b" goes
    // between "B" and "c".
    const auto place = std::find_if(children.begin(), children.end(),
                                    [&](Node other) { return less_folded(key, Text(other)); });
    children.insert(place, node);
    return node;
}

void ItemTree::Delete(Node node) {
    if (node == kNoNode || !Alive(node)) return;
    // Children first, from a copy: each deletion edits the list.
    const std::vector<Node> children = at(node).children;
    for (Node child : children) Delete(child);
    std::vector<Node>& siblings = at(at(node).parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    Item& item = at(node);
    item.alive = false;
    item.children.clear();
    ++revision_;
}

bool ItemTree::Alive(Node node) const {
    // Unlike at(), this leaves out the top level, entry 0.
    return node > 0 && node < static_cast<Node>(items_.size()) && items_[static_cast<std::size_t>(node)].alive;
}

const std::string& ItemTree::Text(Node node) const { return at(node).text; }

void ItemTree::SetText(Node node, std::string text) {
    at(node).text = std::move(text);
    ++revision_;
}

const std::string& ItemTree::Image(Node node) const { return at(node).image; }
Node ItemTree::Parent(Node node) const { return at(node).parent; }
const std::vector<Node>& ItemTree::Children(Node parent) const { return at(parent).children; }

int ItemTree::Depth(Node node) const {
    int depth = 0;
    for (Node p = Parent(node); p != kNoNode; p = Parent(p)) ++depth;
    return depth;
}

Node ItemTree::ChildBelow(Node node, Node above) const {
    if (!Alive(node)) return kNoNode;
    // With `above` kNoNode the climb ends at the top-level ancestor.
    for (Node n = node; n != kNoNode; n = Parent(n))
        if (Parent(n) == above) return n;
    return kNoNode;
}

}  // namespace wbshared
