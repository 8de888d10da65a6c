/*
 * Builds the drawing-options tree of a spectral view and decides what each of its items allows.
 * BuildOptionsTree makes four roots and keeps their nodes; Classify turns a node into its place
 * under those roots, and the menu, page, drag and drop methods decide by that place. Shape reads
 * the table, page and graph names back as a plain SpectralTree. The kind and setup_name must be
 * set before the build, because the item names are composed from them.
 */
#include "kestiva_views/spectral_options.h"

namespace kestiva::views {

namespace {

const char* axis_name(ResultKind kind) { return kind == ResultKind::imw ? "ImW" : "ReW"; }
const char* function_image(ResultKind kind) { return kind == ResultKind::imw ? "IMW" : "REW"; }

}  // namespace

// Starts from an empty tree, so pages, graphs and names changed since an earlier build are
// dropped.
void SpectralOptions::BuildOptionsTree() {
    tree_.Clear();
    const std::string axis = axis_name(kind_);
    const auto& titles = column_titles(kind_);
    root_data_ = tree_.Append(kNoNode, "Data Table", "Folder");
    tree_.Append(root_data_, axis + " Data of " + setup_name, "Data");
    root_pages_ = tree_.Append(kNoNode, "Plot Pages", "Folder");
    const Node page = tree_.Append(root_pages_, axis + " Page of " + setup_name, "Page");
    // titles[0] is the frequency, so g = 1 and 2 pick Im and Re Gff: "Im[Gff(iw)] 01" and
    // "Re[Gff(iw)] 02" for ImW.
    for (int g = 1; g <= 2; ++g)
        tree_.Append(page, wbshared::NumberedChildName(tree_, page, g, titles[static_cast<std::size_t>(g)]),
                     function_image(kind_));
    root_property_ = tree_.Append(kNoNode, "Property", "Property");
    // Refilled in title order, so entry f belongs to titles[f + 1]: entry 5 is Re Del.
    property_items_.clear();
    for (std::size_t f = 1; f <= 8; ++f)
        property_items_.push_back(tree_.Append(root_property_, titles[f], function_image(kind_)));
    root_atoms_ = tree_.Append(kNoNode, "Atom Data", "Atoms");
    tree_.Append(root_atoms_, "No partial characters available", "Info");
}

Node SpectralOptions::PropertyItem(int f) const {
    if (f < 0 || f >= static_cast<int>(property_items_.size())) return kNoNode;
    return property_items_[static_cast<std::size_t>(f)];
}

// A dead node, or a tree not yet built, is nowhere. Below the pages root the depth decides: 1 is a
// page, 2 a graph, more is deeper.
Where SpectralOptions::Classify(Node node) const {
    if (!built() || !tree_.Alive(node)) return Where::nowhere;
    const auto below = [&](Node root) { return tree_.Alive(root) && tree_.ChildBelow(node, root) != kNoNode; };
    if (node == root_data_) return Where::data_root;
    if (below(root_data_)) return Where::data_item;
    if (node == root_pages_) return Where::pages_root;
    if (below(root_pages_)) {
        const int depth = tree_.Depth(node);
        return depth == 1 ? Where::page : depth == 2 ? Where::graph : Where::deeper;
    }
    if (node == root_property_) return Where::property_root;
    if (below(root_property_)) return Where::property;
    if (node == root_atoms_) return Where::atoms_root;
    if (below(root_atoms_)) return Where::atom_info;
    return Where::nowhere;
}

MenuState SpectralOptions::Menu(Node selected) const {
    const Where w = Classify(selected);
    MenuState m;
    m.add = w == Where::pages_root;
    m.rename = w == Where::data_item || w == Where::page || w == Where::graph || w == Where::deeper;
    m.remove = w == Where::page || w == Where::graph || w == Where::deeper;
    return m;
}

Node SpectralOptions::AddPage(Node selected) {
    if (Classify(selected) != Where::pages_root) return kNoNode;
    // Counts the pages present now, not the highest number used, so a number can come up again
    // after a deletion.
    const int number = static_cast<int>(tree_.Children(root_pages_).size()) + 1;
    const std::string name = wbshared::NumberedChildName(tree_, root_pages_, number,
                                                         std::string(axis_name(kind_)) + " Page", " of " + setup_name);
    return tree_.InsertSorted(root_pages_, name, "Page");
}

bool SpectralOptions::CanDrag(Node node) const { return Classify(node) == Where::property; }

bool SpectralOptions::CanDrop(Node target, Node dragged) const {
    // Only the functions can be dragged, and a graph is made only on a page.
    return CanDrag(dragged) && Classify(target) == Where::page;
}

Node SpectralOptions::Drop(Node target, Node dragged) {
    if (!CanDrop(target, dragged)) return kNoNode;
    // Counts all graphs of the page, whatever they show: Im Gff dropped after two Re Del graphs
    // becomes "Im[Gff(iw)] 03".
    const int number = static_cast<int>(tree_.Children(target).size()) + 1;
    return tree_.Append(target, wbshared::NumberedChildName(tree_, target, number, tree_.Text(dragged)),
                        function_image(kind_));
}

SpectralTree SpectralOptions::Shape() const {
    SpectralTree shape;
    if (!built()) return shape;
    // Renaming the data item changes table_name, by which the curves later refer to their columns.
    if (!tree_.Children(root_data_).empty()) shape.table_name = tree_.Text(tree_.Children(root_data_).front());
    for (Node page : tree_.Children(root_pages_)) {
        SpectralTree::Page p;
        p.name = tree_.Text(page);
        for (Node graph : tree_.Children(page)) p.graphs.push_back(tree_.Text(graph));
        shape.pages.push_back(std::move(p));
    }
    return shape;
}

}  // namespace kestiva::views
