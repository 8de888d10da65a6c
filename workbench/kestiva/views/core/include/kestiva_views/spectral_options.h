// The drawing-options tree of a spectral-function view, without a widget:
// "Data Table" with the table's name, "Plot Pages" with pages and their
// graphs, "Property" with the eight spectral functions, and "Atom Data",
// which a model result leaves without partial characters.  The user adds
// pages on "Plot Pages", drops a function on a page to add a graph of it,
// and renames or deletes pages and graphs; the builders take the pages back
// through Shape().  The workbenches' shared tree control shows it.
#pragma once

#include <string>
#include <vector>

#include "kestiva_views/spectral_records.h"
#include "wbshared/options_tree.h"

namespace kestiva::views {

using wbshared::ItemTree;
using wbshared::kNoNode;
using wbshared::MenuState;
using wbshared::Node;

// Where an item stands.
enum class Where { nowhere, data_root, data_item, pages_root, page, graph, deeper, property_root, property,
                   atoms_root, atom_info };

class SpectralOptions : public wbshared::OptionsTree {
public:
    explicit SpectralOptions(ResultKind kind) : kind_(kind) {}

    ResultKind kind() const { return kind_; }
    // The set-up's name, put after the data and page prefixes.
    std::string setup_name;

    // Rebuilds the four roots; the user's pages, graphs and renames are lost.
    void BuildOptionsTree();

    const ItemTree& tree() const override { return tree_; }
    bool built() const override { return root_data_ != kNoNode; }
    Node data_root() const { return root_data_; }
    Node pages_root() const { return root_pages_; }
    Node property_root() const { return root_property_; }
    Node atoms_root() const { return root_atoms_; }
    // The function f (0..7, in table order) under "Property".
    Node PropertyItem(int f) const;

    Where Classify(Node node) const;
    MenuState Menu(Node selected) const override;
    Node AddPage(Node selected) override;
    bool CanDrag(Node node) const override;
    bool CanDrop(Node target, Node dragged) const override;
    Node Drop(Node target, Node dragged) override;

    // The table's name and the pages with their graphs' texts, in tree order.
    SpectralTree Shape() const;

private:
    ItemTree& items() override { return tree_; }

    ResultKind kind_;
    ItemTree tree_;
    Node root_data_ = kNoNode, root_pages_ = kNoNode, root_property_ = kNoNode, root_atoms_ = kNoNode;
    std::vector<Node> property_items_;
};

}  // namespace kestiva::views
