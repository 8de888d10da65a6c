// The tree every result view shows beside its options: "Data Table" with the
// data item, "Plot Pages" with pages, graphs and curves, "Property" with the
// quantities the result offers and "Atom Data" with the orbitals of every
// atom.  The user builds pages by dropping properties on pages and orbitals
// on graphs (or, for the transition kinds, on curves); the views' builders
// read the tree back through the walks at the end.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fenwic/arrays.h"
#include "wbshared/options_tree.h"

namespace nalbora::views {

using wbshared::ItemTree;
using wbshared::kNoNode;
using wbshared::MenuState;
using wbshared::Node;

// Harmonics: 1 cubic, 2 spherical, 3 spinor, 4 relativistic cubic.
inline constexpr int kCubic = 1, kSpherical = 2, kSpinor = 3, kRelativistic = 4;
// The caption of the harmonics button, and the code of a caption (0 for
// none).
std::string harmonics_caption(int harmonics);
int harmonics_of_caption(const std::string& caption);
// One press of the harmonics button: cubic and spherical alternate with
// separate spins, all four cycle with a spinor calculation; any other
// coupling keeps the harmonics.
int next_harmonics(int harmonics, int spin_coupling);
bool is_relativistic(int harmonics);

// The atoms and orbitals of a result file.
struct OrbitalModel {
    int atom_count = -1;  // -1: the result carries no orbital characters
    int sort_count = -1;
    int spin_count = -1;
    int spin_coupling = -1;
    int max_l = 3;
    int harmonics = kCubic;
    std::vector<std::string> atom_names;                     // per atom
    std::vector<std::array<int, 4>> shell_present, shell_number;  // per atom, l = 0..3

    int components_per_spin() const { return (max_l + 1) * (max_l + 1); }
    int spins() const { return spin_count > 0 ? spin_count : 1; }
    int atoms() const { return atom_count > 0 ? atom_count : 0; }
    bool present(int l, int atom) const;
};

// Where an item stands.
enum class Where {
    nowhere,
    data_root, data_item,
    pages_root, page, graph, curve,
    property_root, property,
    atoms_root, info, atom, rotate, rotation, shell, component,
};
struct Placement {
    Where where = Where::nowhere;
    int atom = -1;       // 0-based
    int rotation = -1;   // 1 axis, 2 angle, 3 inversion
    int l = -1, block = -1;
    int component = -1;  // l(l+1)+m+1 within its spin block
};

// The shell or component an orbital label names.
struct OrbitalRef {
    int atom = -1, block = 0, l = -1;
    int component = 0;  // 1..16*spins for a component, 0 for a whole shell
    bool shell() const { return component == 0; }
};

// The orbitals the curves of the tree ask for, as the readers take them.
struct OrbitalSelection {
    std::vector<int> shell_flags;      // ((block-1)*atoms + atom)*(max_l+1) + l
    std::vector<int> component_flags;  // ((block-1)*atoms + atom)*16 + l(l+1)+m
    std::vector<int> component_numbers;
    int components = 0;  // series the reader computes
    int curves = 0;      // partial columns of the table
};

// Transitions of one atom between orbitals (shell or component each side).
struct TransitionSelection {
    struct Pair {
        int atom = -1;
        OrbitalRef from, to;
    };
    std::vector<Pair> pairs;
};

// The atoms and orbitals a result view shows in its drawing-options tree.
class ResultViewTree : public wbshared::OptionsTree {
public:
    explicit ResultViewTree(int kind);

    int kind() const { return kind_; }
    ItemTree& tree() { return tree_; }
    const ItemTree& tree() const override { return tree_; }
    OrbitalModel& model() { return model_; }
    const OrbitalModel& model() const { return model_; }
    // The set-up's name, put after the data and page prefixes.
    std::string setup_name;

    // Rebuilds the tree from the orbital model; the user's pages, graphs,
    // curves and renames are lost.
    void BuildTree();
    bool built() const override { return root_data_ != kNoNode; }
    // The atoms' shells start folded.
    std::vector<Node> FoldedAtFirst() const override;

    Node data_root() const { return root_data_; }
    Node pages_root() const { return root_pages_; }
    Node property_root() const { return root_property_; }
    Node atoms_root() const { return root_atoms_; }
    // The text of the data item: the table's name.
    std::string DataName() const;
    std::vector<Node> Pages() const;
    std::vector<Node> Children(Node node) const;

    Placement Classify(Node node) const;
    MenuState Menu(Node selected) const override;

    // "&Add" on the "Plot Pages" root: a new page; kNoNode elsewhere.
    Node AddPage(Node selected) override;
    // "&Rename" and "&Delete" (the shared commands) take the items the menu
    // allows: the data item, pages, graphs, curves and rotation values, and
    // pages, graphs and curves.

    bool CanDrag(Node node) const override;
    bool CanDrop(Node target, Node dragged) const override;
    // The drop; the new or changed item, kNoNode when refused.
    Node Drop(Node target, Node dragged) override;

    // Labels of the orbital model (empty for absent shells).
    const std::string& ShellLabel(int l, int atom, int block) const;
    const std::string& ComponentLabel(int component, int atom) const;
    Node ShellItem(int l, int atom, int block) const;
    Node ComponentItem(int component, int atom) const;
    // The texts of an atom's "Rotate" children: axis, angle, inversion.
    std::array<std::string, 3> RotationTexts(int atom) const;
    // The components of a shell in the order of the table's columns: m from
    // -l to l, or the doubled projections of the total moment of the block
    // with the relativistic harmonics.
    std::vector<int> ShellComponents(int l, int atom, int block) const;
    // The shell or component whose label is exactly `label`: atom by atom,
    // block by block, shell by shell, the shell's label before its
    // components'.  False when no label is equal.
    bool FindOrbital(const std::string& label, OrbitalRef& found) const;

    // The orbitals the curves name; false (and no selection) when a curve's
    // text is not an orbital label.  `bad` receives that text.
    bool CollectOrbitalSelection(OrbitalSelection& selection, std::string* bad = nullptr) const;
    // The transitions of the curves (kinds 4 and 5); false when a curve is
    // not a whole transition of one atom.
    bool CollectTransitionSelection(TransitionSelection& selection) const;

    // The orbital-name table of the current harmonics (-7..7, 0..3, 1..2).
    const fenwic::CCharArr& notations() const { return *notations_; }

private:
    ItemTree& items() override { return tree_; }
    bool parse_label(const std::string& label, OrbitalRef& ref, int& m, bool& whole) const;
    std::size_t shell_index(int l, int atom, int block) const;
    std::size_t component_index(int component, int atom) const;

    int kind_;
    ItemTree tree_;
    OrbitalModel model_;
    std::unique_ptr<fenwic::CCharArr> notations_;
    Node root_data_ = kNoNode, root_pages_ = kNoNode, root_property_ = kNoNode, root_atoms_ = kNoNode;
    std::vector<Node> property_items_, atom_items_, rotate_items_;
    std::vector<std::array<Node, 3>> rotation_items_;
    std::vector<std::string> shell_labels_, component_labels_;
    std::vector<Node> shell_items_, component_items_;
};

}  // namespace nalbora::views
